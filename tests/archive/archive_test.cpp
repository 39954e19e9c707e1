/*
 * Exercises the writing, inspecting and unpacking of notebook archives against real files in
 * temporary folders. Archives to be read come either from write_archive or, where headers must be
 * wrong or unusual, byte by byte from raw_zip. The usual path is to put input files, call one
 * archive function, then compare its result, its error text and a full listing of the folder, so
 * that stray temporary files fail a test too. Colours and order are checked through load_cabinet,
 * which reads the metadata that unpacking writes. The later tests add cancelling through
 * ArchiveProgress, and killing a forked child to leave real leftovers behind.
 */
#include "archive/archive.h"
#include "core/folder_work.h"
#include "library/cabinet.h"
#include "raw_zip.h"
#include "support/files.h"
#include "support/qstring_print.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace voskel;

namespace {

using voskel::testing::put;
using voskel::testing::get;

// Runs a program and gives its standard output; fails the test on a bad exit.
QByteArray run(const QString& program, const QStringList& args, int* exit_code = nullptr)
{
    // Each call starts its own process and waits for it, so the output is complete when it is
    // returned. Standard error appears only in the failure message of the branch without
    // exit_code.
    QProcess p;
    p.start(program, args);
    // The limit is 60 seconds. EXPECT rather than ASSERT is needed here, because ASSERT can't be
    // used in a function that returns a value.
    EXPECT_TRUE(p.waitForFinished(60000));
    // A caller that passes exit_code takes over the check of the exit status; without it a
    // non-zero status fails the test here.
    if (exit_code)
        *exit_code = p.exitCode();
    else
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

// Lists everything in a folder, hidden names, links and pipes included, so an exact comparison
// also catches temporary files left behind.
QStringList folder_entries(const QString& folder)
{
    // The name order is case-sensitive: "Mid.VSK" comes before "alpha.qlm". Expected lists have to
    // be written, or sorted, in that same order.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A small manifest that is accepted as it stands. The refused cases below that wrap or damage it
// therefore fail for that one change and not for its content.
const QString MANIFEST_OK = QStringLiteral(R"({"format": "VoskelArchive", "version": 1, "name": "x", "members": []})");

}  // namespace

// The archive is checked with Python's zipfile and with unzip, not with extract_archive, so a
// misreading of the format shared by the writer and the reader here would still show. Both python3
// and unzip must be on the path.
TEST(WriteArchive, AnIndependentReaderAgreesWithWhatWasWritten)
{
    // The folder and all that is in it are removed when tmp goes out of scope, also when an ASSERT
    // returns early.
    QTemporaryDir tmp;
    const QString src = tmp.path() + "/src";
    ASSERT_TRUE(QDir().mkpath(src));
    const QString a = src + "/Plans.vsk", b = src + QString::fromUtf8("/Über Pläne.vsk");
    put(a, "{\"plans\": 1}");
    put(b, QByteArray(200000, 'z') + "end");
    // The seconds are even on purpose of the format: the classic ZIP time field counts in steps of
    // two seconds, so 05:06:08 comes back exactly while 05:06:07 could not.
    const QDateTime when(QDate(2021, 3, 4), QTime(5, 6, 8));
    {
        // The inner block closes the file before write_archive reads it and its time.
        QFile f(a);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.setFileTime(when, QFileDevice::FileModificationTime));
    }

    const QString target = tmp.path() + "/Out.vsx";
    QString error;
    // The paths go in as b, a, against the alphabet, so the result shows that the given order is
    // kept. The empty name makes the manifest take "Out" from the target, and the colour map
    // leaves out the second notebook, which then gets teal.
    const auto manifest = write_archive(target, {b, a}, QString(), {{"Plans.vsk", "purple"}}, &error);
    ASSERT_TRUE(manifest) << error.toStdString();
    EXPECT_EQ(manifest->name(), "Out");
    EXPECT_FALSE(QFile::exists(target + ".tmp"));

    // Compared byte for byte: key order, two-space indent, unescaped umlauts and the lack of a
    // final newline all count. A change to dump_json's layout has to be repeated here.
    const QByteArray expected_manifest = "{\n"
                                         "  \"format\": \"VoskelArchive\",\n"
                                         "  \"version\": 1,\n"
                                         "  \"name\": \"Out\",\n"
                                         "  \"members\": [\n"
                                         "    {\n"
                                         "      \"file\": \"Über Pläne.vsk\",\n"
                                         "      \"color\": \"teal\"\n"
                                         "    },\n"
                                         "    {\n"
                                         "      \"file\": \"Plans.vsk\",\n"
                                         "      \"color\": \"purple\"\n"
                                         "    }\n"
                                         "  ]\n"
                                         "}";
    EXPECT_EQ(dump_json(manifest->document), expected_manifest);

    // With -c, sys.argv[1] is the archive, [2] the expected manifest and [3] the name with
    // umlauts. The script prints one line for each member and then two lines of checks; a failed
    // assert gives a non-zero exit, which run reports.
    const QString script = QStringLiteral(R"(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
for i in z.infolist():
    print(i.filename, i.compress_type, bool(i.flag_bits & 0x800), '%04d-%02d-%02d %02d:%02d:%02d' % i.date_time, sep='|')
print(z.comment == b'', z.read('voskel.json').decode('utf-8') == sys.argv[2], sep='|')
print(z.read('Plans.vsk').decode(), len(z.read(sys.argv[3])), sep='|')
)");
    const QStringList lines = QString::fromUtf8(run("python3",
                                                    {"-c", script, target, QString::fromUtf8(expected_manifest),
                                                     QString::fromUtf8("Über Pläne.vsk")}))
                                  .split(u'\n', Qt::SkipEmptyParts);
    // Three members and two lines of checks make five. ASSERT is needed because the lines are
    // indexed next.
    ASSERT_EQ(lines.size(), 5) << lines.join("\n").toStdString();
    // Compression type 8 is deflate, and flag 0x800 marks a UTF-8 name, which a plain ASCII name
    // goes without. The manifest is the first member; its time is left unchecked since it is not
    // fixed.
    EXPECT_TRUE(lines[0].startsWith("voskel.json|8|False|"));
    // Fields 0 to 2 leave out the time, because only Plans.vsk was given a known one.
    EXPECT_EQ(lines[1].section(u'|', 0, 2), QString::fromUtf8("Über Pläne.vsk|8|True"));
    EXPECT_EQ(lines[2], "Plans.vsk|8|False|2021-03-04 05:06:08");
    EXPECT_EQ(lines[3], "True|True");
    // 200000 times 'z' plus the three letters of "end" make 200003 bytes.
    EXPECT_EQ(lines[4], "{\"plans\": 1}|200003");

    int code = -1;
    // The -t switch tests the members' checksums without unpacking them to disk, and -q keeps the
    // output short.
    run("unzip", {"-tq", target}, &code);
    EXPECT_EQ(code, 0);
}

// A failed export must not cost the user the archive that was there before. The first notebook is
// readable and the second does not exist, so the failure comes from one bad path among good ones.
TEST(WriteArchive, FailureLeavesTheTargetAlone)
{
    QTemporaryDir tmp;
    const QString target = tmp.path() + "/Keep.vsx";
    put(target, "earlier archive");
    put(tmp.path() + "/a.vsk", "a");
    QString error;
    EXPECT_FALSE(write_archive(target, {tmp.path() + "/a.vsk", tmp.path() + "/missing.vsk"}, "n", {}, &error));
    EXPECT_TRUE(error.contains("missing.vsk")) << error.toStdString();
    EXPECT_EQ(get(target), "earlier archive");

    // Emptied first, or the message of the failure above would satisfy the check below.
    error.clear();
    EXPECT_FALSE(write_archive(tmp.path() + "/no/such/dir/x.vsx", {tmp.path() + "/a.vsk"}, "n", {}, &error));
    EXPECT_FALSE(error.isEmpty());

    // The same target and notebook without the bad path succeed, which shows that the refusal came
    // from the path and that an existing archive is replaced on success.
    ASSERT_TRUE(write_archive(target, {tmp.path() + "/a.vsk"}, "n", {}, &error));
    EXPECT_NE(get(target), "earlier archive");
}

// The archive is written under a temporary name beside the target, and the
// ZIP library adds its own suffix to that: names up to the longest allowed
// still give an archive, and leave nothing else behind.
TEST(WriteArchive, NamesUpToTheLongestAllowedAreWritten)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(QDir().mkpath(tmp.path() + "/out"));
    put(tmp.path() + "/a.vsk", "a");
    // With ".tmp" and a further suffix of seven characters, as in "Out.vsx.tmp.Ab12Cd", a name of
    // 244 reaches 244 + 4 + 7 = 255, the usual limit for a file name on Linux, and 245 goes past
    // it. A name of 251 reaches 255 with ".tmp" alone, and 255 leaves no room for any addition.
    for (const int length : {244, 245, 251, 255}) {
        SCOPED_TRACE(length);
        // The four characters of ".vsx" bring the name to exactly the wanted length; all are
        // ASCII, so characters and bytes agree.
        const QString name = QString(length - 4, u'z') + ".vsx";
        const QString target = tmp.path() + "/out/" + name;
        QString error;
        EXPECT_TRUE(write_archive(target, {tmp.path() + "/a.vsk"}, "n", {}, &error)) << error.toStdString();
        EXPECT_EQ(QDir(tmp.path() + "/out").entryList(QDir::Files | QDir::Hidden), QStringList {name});
        // Each round must start with an empty folder, as the listing above expects a single name.
        QFile::remove(target);
    }
}

TEST(WriteArchive, NotebooksSharingAFileNameAreAllKept)
{
    // Notebooks from two folders may share a name; the archive lies flat, so
    // the later one takes a distinct name that no other notebook has.
    QTemporaryDir tmp;
    for (const char* dir : {"/a", "/b", "/c"})
        ASSERT_TRUE(QDir().mkpath(tmp.path() + dir));
    // The third notebook already holds the name that a simple count would give to the second, so
    // the choice has to look at the names still to come and not only at those already used.
    put(tmp.path() + "/a/Plans.vsk", "plans a");
    put(tmp.path() + "/b/Plans.vsk", "plans b");
    put(tmp.path() + "/c/Plans (2).vsk", "plans c");
    put(tmp.path() + "/c/Plans.vsk", "plans c2");
    const QString target = tmp.path() + "/Out.vsx";
    QString error;
    const auto manifest = write_archive(target,
                                        {tmp.path() + "/a/Plans.vsk", tmp.path() + "/b/Plans.vsk",
                                         tmp.path() + "/c/Plans (2).vsk", tmp.path() + "/c/Plans.vsk"},
                                        "n", {{"Plans.vsk", "blue"}}, &error);
    ASSERT_TRUE(manifest) << error.toStdString();
    // The first Plans.vsk keeps its name. The one from /b finds "Plans (2).vsk" taken by a later
    // notebook and becomes (3); the last finds (2) and (3) taken and becomes (4). Colours are
    // looked up by the original name, so the renamed ones are blue too, while "Plans (2).vsk" has
    // no entry and is teal.
    const std::vector<CabinetEntry> expected {
        {"Plans.vsk", "blue"}, {"Plans (3).vsk", "blue"}, {"Plans (2).vsk", "teal"}, {"Plans (4).vsk", "blue"}};
    EXPECT_EQ(cabinet_entries(manifest->document["members"]), expected);

    const QString out = tmp.path() + "/out";
    ASSERT_TRUE(QDir().mkpath(out));
    const auto written = extract_archive(target, out, &error);
    ASSERT_TRUE(written) << error.toStdString();
    // Unpacking goes by the distinct names in the archive, so no content overwrites another and
    // the manifest's order and colours still match.
    EXPECT_EQ(written->size(), 4);
    EXPECT_EQ(get(out + "/Plans.vsk"), "plans a");
    EXPECT_EQ(get(out + "/Plans (3).vsk"), "plans b");
    EXPECT_EQ(get(out + "/Plans (2).vsk"), "plans c");
    EXPECT_EQ(get(out + "/Plans (4).vsk"), "plans c2");
    EXPECT_EQ(load_cabinet(out).files, expected);
}

// The result is the last part of the path, or nullopt for a name that is refused. Both kinds of
// slash separate parts, whatever the platform.
TEST(SafeMemberName, FlattensOrRefuses)
{
    // A ".." part refuses the whole name even where the rest would do, as in "a/../b.vsk"; "..."
    // is an ordinary name. A leading slash or a drive letter is refused, not stripped. A name that
    // ends in a separator or in "." has no file part left, while a leading "./" is simply dropped.
    const std::vector<std::pair<QString, std::optional<QString>>> cases = {
        {"Plans.vsk", "Plans.vsk"},
        {"notes/Plans.vsk", "Plans.vsk"},
        {"a\\b\\Plans.vsk", "Plans.vsk"},
        {"./Plans.vsk", "Plans.vsk"},
        {"a//Plans.vsk", "Plans.vsk"},
        {"../../evil.vsk", std::nullopt},
        {"a/../b.vsk", std::nullopt},
        {"a\\..\\b.vsk", std::nullopt},
        {"/abs.vsk", std::nullopt},
        {"\\abs.vsk", std::nullopt},
        {"C:\\x.vsk", std::nullopt},
        {"D:x.vsk", std::nullopt},
        {"dir/", std::nullopt},
        {"dir\\", std::nullopt},
        {"", std::nullopt},
        {"a/.", std::nullopt},
        {"..", std::nullopt},
        {"...", "..."},
        {".vsk", ".vsk"},
    };
    for (const auto& [member, flat] : cases)
        EXPECT_EQ(safe_member_name(member), flat) << member.toStdString();
}

// Each case is written over the same a.vsx and read back; a refused manifest shows as an empty
// result.
TEST(ReadArchiveManifest, OnlyAnObjectOfOurFormatCounts)
{
    QTemporaryDir tmp;
    // The label goes into the trace of a failing case, since all cases share the same assertions.
    struct Case {
        const char* label;
        std::vector<RawMember> members;
        bool accepted;
    };
    // The positional values after a member's content are, as the labels show, deflated, flagged as
    // UTF-8, encrypted, symbolic link, declared size and a change to the checksum; -1 stands where
    // no false size is wanted. The second case shows that an unfamiliar version, extra keys and an
    // absent member list do not refuse a manifest. Its name, by contrast, must match exactly, in
    // case and without a folder.
    const std::vector<Case> cases = {
        {"plain", {{"voskel.json", MANIFEST_OK.toUtf8()}}, true},
        {"deflated, version 7, extra keys",
         {{"voskel.json", R"({"format": "VoskelArchive", "version": 7, "x": [1]})", true}},
         true},
        {"list", {{"voskel.json", "[1, 2]"}}, false},
        {"byte-order mark", {{"voskel.json", "\xEF\xBB\xBF" + MANIFEST_OK.toUtf8()}}, false},
        {"other format", {{"voskel.json", R"({"format": "VoskelArchiv"})"}}, false},
        {"not UTF-8", {{"voskel.json", "{\"format\": \"VoskelArchive\", \"name\": \"\xC3\"}"}}, false},
        {"inside a folder", {{"sub/voskel.json", MANIFEST_OK.toUtf8()}}, false},
        {"other case", {{"Voskel.json", MANIFEST_OK.toUtf8()}}, false},
        {"wrong checksum", {{"voskel.json", MANIFEST_OK.toUtf8(), false, false, false, false, -1, 1}}, false},
        {"size lies", {{"voskel.json", MANIFEST_OK.toUtf8(), true, false, false, false, 10}}, false},
        {"encrypted", {{"voskel.json", MANIFEST_OK.toUtf8(), false, false, true}}, false},
        {"missing", {{"a.vsk", "x"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        put(tmp.path() + "/a.vsx", raw_zip(c.members));
        const auto manifest = read_archive_manifest(tmp.path() + "/a.vsx");
        EXPECT_EQ(manifest.has_value(), c.accepted);
    }
    // Three paths that hold no ZIP at all: plain text, nothing, and a folder. Each has to end in
    // an empty result.
    put(tmp.path() + "/text.vsx", "not a zip at all");
    EXPECT_FALSE(read_archive_manifest(tmp.path() + "/text.vsx"));
    EXPECT_FALSE(read_archive_manifest(tmp.path() + "/absent.vsx"));
    EXPECT_FALSE(read_archive_manifest(tmp.path()));
}

TEST(ReadArchiveManifest, DeepOrOversizedManifestIsNoneOfOurs)
{
    // A few kilobytes of compressed brackets used to take gigabytes to parse.
    QTemporaryDir tmp;
    const QByteArray ours = R"({"format": "VoskelArchive", "members": [{"file": "a.vsk", "color": "pink"}], "x": )";
    // The outer object is itself one level, so the brackets inside it bring the nesting to
    // MAX_JSON_DEPTH + 1. They are closed properly, which leaves the depth as the only reason to
    // refuse.
    const QByteArray too_deep = ours + QByteArray(MAX_JSON_DEPTH, '[') + QByteArray(MAX_JSON_DEPTH, ']') + "}";
    QByteArray too_long = ours + "0}";
    // Trailing spaces are legal JSON, so the padding changes only the size: here one byte over the
    // limit, in just_fits exactly at it. That pins the limit as inclusive.
    too_long += QByteArray(MAX_MANIFEST_SIZE + 1 - too_long.size(), ' ');
    QByteArray just_fits = ours + "0}";
    just_fits += QByteArray(MAX_MANIFEST_SIZE - just_fits.size(), ' ');
    struct Case {
        const char* label;
        QByteArray manifest;
        bool accepted;
    };
    for (const Case& c : {Case {"too deep", too_deep, false}, Case {"too long", too_long, false},
                          Case {"just fits", just_fits, true}}) {
        SCOPED_TRACE(c.label);
        const QString archive = tmp.path() + "/a.vsx";
        put(archive, raw_zip({{"voskel.json", c.manifest, true}, {"a.vsk", "a"}}));
        // The manifest is refused alike when read from an archive and when parsed from bytes, so
        // both entry points keep the same limits.
        EXPECT_EQ(read_archive_manifest(archive).has_value(), c.accepted);
        EXPECT_EQ(parse_archive_manifest(c.manifest).has_value(), c.accepted);
        // Its notebooks still unpack, without the manifest's colours.
        const QString out = tmp.path() + "/" + c.label;
        // Every case unpacks into a folder named after its label, so metadata from an earlier case
        // can't affect the colours.
        ASSERT_TRUE(QDir().mkpath(out));
        ASSERT_TRUE(extract_archive(archive, out));
        // Pink can come only from the manifest; teal shows that a refused manifest was ignored
        // without stopping the unpacking.
        EXPECT_EQ(load_cabinet(out).files, (std::vector<CabinetEntry> {{"a.vsk", c.accepted ? "pink" : "teal"}}));
    }
}

// Writes with write_archive, unpacks with extract_archive, and compares with a folder that already
// holds files.
TEST(ExtractArchive, RoundTripKeepsBytesOrderAndColours)
{
    QTemporaryDir tmp;
    const QString src = tmp.path() + "/src", out = tmp.path() + "/out";
    ASSERT_TRUE(QDir().mkpath(src) && QDir().mkpath(out));
    QStringList paths;
    // The names are out of alphabetical order and differ in ending and in the case of the ending,
    // so sorting or a case-sensitive filter would show in the results.
    for (const char* name : {"Zeta.vsk", "alpha.qlm", "Mid.VSK"}) {
        paths.append(src + u'/' + QString::fromUtf8(name));
        put(paths.back(), QByteArray("content of ") + name);
    }
    // One file shares its name with a member and must be replaced; the other is in no archive and
    // must stay.
    put(out + "/alpha.qlm", "older alpha");
    put(out + "/Resident.vsk", "stays");
    QString error;
    ASSERT_TRUE(
        write_archive(tmp.path() + "/x.vsx", paths, "Trip", {{"Zeta.vsk", "amber"}, {"Mid.VSK", "magenta"}}, &error));
    const auto written = extract_archive(tmp.path() + "/x.vsx", out, &error);
    ASSERT_TRUE(written) << error.toStdString();
    // The returned list holds full paths in the order of the archive, not of the folder.
    EXPECT_EQ(*written, (QStringList {out + "/Zeta.vsk", out + "/alpha.qlm", out + "/Mid.VSK"}));
    EXPECT_EQ(get(out + "/alpha.qlm"), "content of alpha.qlm");
    EXPECT_EQ(get(out + "/Resident.vsk"), "stays");
    const CabinetMeta meta = load_cabinet(out);
    // The colour written for Mid.VSK is not a colour name, so it comes back teal.
    EXPECT_EQ(meta.files,
              (std::vector<CabinetEntry> {{"Zeta.vsk", "amber"}, {"alpha.qlm", "teal"}, {"Mid.VSK", "teal"}}));
    // Resident.vsk has no entry in the metadata, so it follows the listed files.
    EXPECT_EQ(cabinet_files(out, meta), (QStringList {"Zeta.vsk", "alpha.qlm", "Mid.VSK", "Resident.vsk"}));
    EXPECT_EQ(folder_entries(out),
              (QStringList {"Mid.VSK", "Resident.vsk", "Zeta.vsk", "alpha.qlm", "voskel-folder.json"}));
}

TEST(ExtractArchive, HostileNamesNeverLeaveTheFolder)
{
    QTemporaryDir tmp;
    // Two levels down, so "../../evil.vsk" would land directly in tmp, where the listing below
    // would show it.
    const QString out = tmp.path() + "/deep/out";
    ASSERT_TRUE(QDir().mkpath(out));
    // 0x81 is u-umlaut in code page 437 (and no valid UTF-8 on its own).
    const std::vector<RawMember> members = {
        {"voskel.json", R"({"format": "VoskelArchive", "members": [{"file": "Plans.vsk", "color": "blue"},
            "junk", {"file": 4}, {"file": "Plans.vsk", "color": "green"}]})"},
        {"../../evil.vsk", "evil"},
        {"/abs.vsk", "abs"},
        {"C:\\x.vsk", "drive"},
        {"a/../b.vsk", "climb"},
        {"a\\b\\Plans.vsk", "plans", true},
        {".vsk", "dot"},
        {"readme.txt", "text"},
        {"sub/voskel.json", "{}"},
        {"Gr\x81n.vsk", "cp437"},
        {"Gr\xC3\xBCn-utf8.vsk", "flagged", false, true},
        {"link.vsk", "/etc/passwd", false, false, false, true},
        {"Notes.VSK", "upper"},
    };
    put(tmp.path() + "/h.zip", raw_zip(members));
    QString error;
    // Unusable names and files that are no notebooks are passed over; they do not make the whole
    // unpacking fail.
    const auto written = extract_archive(tmp.path() + "/h.zip", out, &error);
    ASSERT_TRUE(written) << error.toStdString();
    // Both names hold the same letter from different bytes: the unflagged 0x81 is read as code
    // page 437, the flagged C3 BC as UTF-8.
    const QString gruen = QString::fromUtf8("Grün.vsk"), gruen8 = QString::fromUtf8("Grün-utf8.vsk");
    // Nested Plans.vsk arrives under its last part alone. The bare ".vsk" is left out, although
    // safe_member_name accepts it, as are readme.txt and the nested voskel.json.
    EXPECT_EQ(*written,
              (QStringList {out + "/Plans.vsk", out + u'/' + gruen, out + u'/' + gruen8, out + "/link.vsk",
                            out + "/Notes.VSK"}));
    // The two folders above the output are listed as well, since a name that climbed would show
    // there and not in out.
    EXPECT_EQ(folder_entries(tmp.path()), (QStringList {"deep", "h.zip"}));
    EXPECT_EQ(folder_entries(tmp.path() + "/deep"), (QStringList {"out"}));
    // '-' sorts before '.', which puts the flagged name ahead of the other.
    EXPECT_EQ(folder_entries(out),
              (QStringList {gruen8, gruen, "Notes.VSK", "Plans.vsk", "link.vsk", "voskel-folder.json"}));
    // A symbolic-link member becomes a plain file holding the link's text.
    EXPECT_FALSE(QFileInfo(out + "/link.vsk").isSymLink());
    EXPECT_EQ(get(out + "/link.vsk"), "/etc/passwd");
    // The manifest's junk entries are ignored, and of its two entries for Plans.vsk the later one,
    // green, wins. The entry is matched to the flattened name.
    EXPECT_EQ(
        load_cabinet(out).files,
        (std::vector<CabinetEntry> {
            {"Plans.vsk", "green"}, {gruen, "teal"}, {gruen8, "teal"}, {"link.vsk", "teal"}, {"Notes.VSK", "teal"}}));
}

// Opening the destination for writing would go through the link and overwrite the file it points
// to. The link itself has to be replaced, which leaves victim.txt as it was.
TEST(ExtractArchive, ReplacesAPlantedLinkInsteadOfFollowingIt)
{
    QTemporaryDir tmp;
    const QString out = tmp.path() + "/out";
    ASSERT_TRUE(QDir().mkpath(out));
    put(tmp.path() + "/victim.txt", "precious");
    ASSERT_TRUE(QFile::link(tmp.path() + "/victim.txt", out + "/Plans.vsk"));
    put(tmp.path() + "/a.zip", raw_zip({{"Plans.vsk", "from the archive", true}}));
    QString error;
    ASSERT_TRUE(extract_archive(tmp.path() + "/a.zip", out, &error)) << error.toStdString();
    EXPECT_EQ(get(tmp.path() + "/victim.txt"), "precious");
    EXPECT_FALSE(QFileInfo(out + "/Plans.vsk").isSymLink());
    EXPECT_EQ(get(out + "/Plans.vsk"), "from the archive");
}

TEST(ExtractArchive, DuplicateFlatNamesAreAllKept)
{
    // Archives from elsewhere may hold one name twice, or in two folders.
    // The first takes the name (replacing a file of the folder, as any
    // member does); the others take names that no file has yet.
    QTemporaryDir tmp;
    put(tmp.path() + "/N.vsk", "before");
    put(tmp.path() + "/N (2).vsk", "the user's own");
    put(tmp.path() + "/a.zip",
        raw_zip({{"one/N.vsk", "first"}, {"two/N.vsk", "second"}, {"N.vsk", "third"}, {"N (3).vsk", "fourth"}}));
    QString error;
    const auto written = extract_archive(tmp.path() + "/a.zip", tmp.path(), &error);
    ASSERT_TRUE(written) << error.toStdString();
    // "first" replaces N.vsk. For "second", (2) is on disk and (3) belongs to a later member, so
    // it becomes (4), and "third" becomes (5). "fourth" keeps its own (3). The list stays in the
    // order of the archive.
    EXPECT_EQ(*written,
              (QStringList {tmp.path() + "/N.vsk", tmp.path() + "/N (4).vsk", tmp.path() + "/N (5).vsk",
                            tmp.path() + "/N (3).vsk"}));
    EXPECT_EQ(get(tmp.path() + "/N.vsk"), "first");
    EXPECT_EQ(get(tmp.path() + "/N (2).vsk"), "the user's own");
    EXPECT_EQ(get(tmp.path() + "/N (3).vsk"), "fourth");
    EXPECT_EQ(get(tmp.path() + "/N (4).vsk"), "second");
    EXPECT_EQ(get(tmp.path() + "/N (5).vsk"), "third");
    // Only unpacked notebooks are filed; the user's own "N (2).vsk" gets no entry.
    EXPECT_EQ(load_cabinet(tmp.path()).files,
              (std::vector<CabinetEntry> {
                  {"N.vsk", "teal"}, {"N (4).vsk", "teal"}, {"N (5).vsk", "teal"}, {"N (3).vsk", "teal"}}));
}

// The metadata file is written under the same rule as the notebooks: a link in its place is
// replaced and the file it points to keeps its content.
TEST(ExtractArchive, ReplacesALinkAtTheFolderMetadataFile)
{
    QTemporaryDir tmp;
    const QString out = tmp.path() + "/out";
    ASSERT_TRUE(QDir().mkpath(out));
    put(tmp.path() + "/victim.txt", "precious");
    // A relative link is resolved from the folder it lies in, so from out this one leads to
    // victim.txt in tmp.
    ASSERT_TRUE(QFile::link("../victim.txt", out + "/voskel-folder.json"));
    put(tmp.path() + "/a.zip", raw_zip({{"Plans.vsk", "x"}}));
    QString error;
    ASSERT_TRUE(extract_archive(tmp.path() + "/a.zip", out, &error)) << error.toStdString();
    EXPECT_EQ(get(tmp.path() + "/victim.txt"), "precious");
    EXPECT_FALSE(QFileInfo(out + "/voskel-folder.json").isSymLink());
    EXPECT_EQ(load_cabinet(out).files, (std::vector<CabinetEntry> {{"Plans.vsk", "teal"}}));
}

// The damaged member stands between two good ones. What came before it stays, its own destination
// keeps the old bytes, and what comes after is not unpacked. New content may therefore take the
// final name only once it has been read and checked in full.
TEST(ExtractArchive, DamagedMembersStopTheUnpackingAndSpareExistingFiles)
{
    // 10 << 20 is 10485760 zero bytes, which deflate to very little. The case below declares them
    // as 1000, so unpacking has to watch the real output and not just the header.
    const QByteArray ten_mb(10 << 20, '\0');
    struct Case {
        const char* label;
        RawMember bad;
    };
    const std::vector<Case> cases = {
        {"wrong checksum, stored", {"Bad.vsk", "new bytes", false, false, false, false, -1, 0x10}},
        {"wrong checksum, deflated", {"Bad.vsk", QByteArray(300000, 'q'), true, false, false, false, -1, 0x10}},
        {"encrypted", {"Bad.vsk", "secret", false, false, true}},
        {"inflates past its declared size", {"Bad.vsk", ten_mb, true, false, false, false, 1000}},
        {"shorter than declared", {"Bad.vsk", "short", true, false, false, false, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh folder for every case, so that the listing at the end holds the files of this
        // case alone.
        QTemporaryDir tmp;
        const QString out = tmp.path() + "/out";
        ASSERT_TRUE(QDir().mkpath(out));
        put(out + "/Bad.vsk", "old bad");
        // Compared byte for byte further down: after a failure the metadata is not rewritten, not
        // even to file Good.vsk.
        put(out + "/voskel-folder.json", R"({"format": "VoskelCabinet", "color": "pink", "files": []})");
        put(tmp.path() + "/a.zip", raw_zip({{"Good.vsk", "good"}, c.bad, {"Later.vsk", "later"}}));
        QString error;
        EXPECT_FALSE(extract_archive(tmp.path() + "/a.zip", out, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(get(out + "/Good.vsk"), "good");
        EXPECT_EQ(get(out + "/Bad.vsk"), "old bad");
        EXPECT_FALSE(QFile::exists(out + "/Later.vsk"));
        EXPECT_EQ(get(out + "/voskel-folder.json"), R"({"format": "VoskelCabinet", "color": "pink", "files": []})");
        EXPECT_EQ(folder_entries(out), (QStringList {"Bad.vsk", "Good.vsk", "voskel-folder.json"}));
    }
}

// Sizes are judged from the headers before the first member is unpacked. Unlike with a damaged
// member, the good a.vsk at the front is not written either.
TEST(ExtractArchive, BombsAreRefusedBeforeAnythingIsWritten)
{
    struct Case {
        const char* label;
        std::vector<RawMember> members;
    };
    // Builds a member of four real bytes whose header claims the given size, so the tests need no
    // large files.
    const auto declaring = [](const char* name, int64_t size) {
        RawMember m {name, "tiny"};
        m.declared_size = size;
        return m;
    };
    // The first case is a single byte over 1 GiB. In the second every member is below that, and
    // only the sum, 4400000001 with the one byte of a.vsk, passes 4 GiB (4294967296); without
    // b5.vsk it would be 4000000001 and fit.
    const std::vector<Case> cases = {
        {"one member over 1 GiB", {{"a.vsk", "a"}, declaring("big.vsk", (int64_t(1) << 30) + 1)}},
        {"members together over 4 GiB",
         {{"a.vsk", "a"},
          declaring("b1.vsk", 1000000000),
          declaring("b2.vsk", 1000000000),
          declaring("b3.vsk", 1000000000),
          declaring("b4.vsk", 1000000000),
          declaring("b5.vsk", 400000000)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir tmp;
        put(tmp.path() + "/bomb.zip", raw_zip(c.members));
        ASSERT_TRUE(QDir().mkpath(tmp.path() + "/out"));
        QString error;
        EXPECT_FALSE(extract_archive(tmp.path() + "/bomb.zip", tmp.path() + "/out", &error));
        EXPECT_TRUE(error.contains("too large")) << error.toStdString();
        EXPECT_TRUE(folder_entries(tmp.path() + "/out").isEmpty());
    }
    // Large members that are not notebooks are never read, so they do not count.
    QTemporaryDir tmp;
    // 3 GiB would break the limit for a single notebook, but the name ends in .bin. The int64_t
    // cast is needed because 3 << 30 overflows an int.
    put(tmp.path() + "/a.zip", raw_zip({declaring("big.bin", int64_t(3) << 30), {"a.vsk", "a"}}));
    QString error;
    EXPECT_TRUE(extract_archive(tmp.path() + "/a.zip", tmp.path(), &error)) << error.toStdString();
}

// Each archive unpacks into a folder of its own, o1 to o4, so that no metadata carries over from
// one check to the next.
TEST(ExtractArchive, ForeignAndDamagedArchives)
{
    QTemporaryDir tmp;
    // No manifest: not ours, yet its notebooks unpack, all teal.
    put(tmp.path() + "/plain.zip", raw_zip({{"x.vsk", "x"}, {"y.qlm", "y"}}));
    ASSERT_TRUE(QDir().mkpath(tmp.path() + "/o1"));
    // An archive without a manifest is not recognised as ours, but that does not stop
    // extract_archive.
    EXPECT_FALSE(read_archive_manifest(tmp.path() + "/plain.zip"));
    QString error;
    ASSERT_TRUE(extract_archive(tmp.path() + "/plain.zip", tmp.path() + "/o1", &error));
    EXPECT_EQ(load_cabinet(tmp.path() + "/o1").files,
              (std::vector<CabinetEntry> {{"x.vsk", "teal"}, {"y.qlm", "teal"}}));

    // A manifest that is a list colours nothing.
    put(tmp.path() + "/list.zip",
        raw_zip({{"voskel.json", "[{\"file\": \"x.vsk\", \"color\": \"blue\"}]"}, {"x.vsk", "x"}}));
    ASSERT_TRUE(QDir().mkpath(tmp.path() + "/o2"));
    ASSERT_TRUE(extract_archive(tmp.path() + "/list.zip", tmp.path() + "/o2", &error));
    EXPECT_EQ(load_cabinet(tmp.path() + "/o2").files, (std::vector<CabinetEntry> {{"x.vsk", "teal"}}));

    // The metadata file is written even when no notebook was.
    put(tmp.path() + "/none.zip", raw_zip({{"voskel.json", MANIFEST_OK.toUtf8()}}));
    ASSERT_TRUE(QDir().mkpath(tmp.path() + "/o3"));
    ASSERT_TRUE(extract_archive(tmp.path() + "/none.zip", tmp.path() + "/o3", &error));
    EXPECT_EQ(folder_entries(tmp.path() + "/o3"), QStringList {"voskel-folder.json"});

    // A ZIP keeps its directory and end record at the end of the file, so all three cuts, down to
    // the loss of the last 5 bytes, damage what a reader needs first. Hence the failure comes
    // before any member is written, and o4 stays empty and can serve every round.
    const QByteArray whole = raw_zip({{"x.vsk", QByteArray(5000, 'x'), true}});
    for (qsizetype cut : {qsizetype(10), whole.size() / 2, whole.size() - 5}) {
        SCOPED_TRACE(cut);
        put(tmp.path() + "/cut.zip", whole.left(cut));
        ASSERT_TRUE(QDir().mkpath(tmp.path() + "/o4"));
        error.clear();
        EXPECT_FALSE(extract_archive(tmp.path() + "/cut.zip", tmp.path() + "/o4", &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(folder_entries(tmp.path() + "/o4").isEmpty());
    }
    error.clear();
    EXPECT_FALSE(extract_archive(tmp.path() + "/absent.zip", tmp.path() + "/o4", &error));
    EXPECT_FALSE(error.isEmpty());
}

// The member's data is sound here; it is the final step that fails, because a folder can't be
// replaced by a file.
TEST(ExtractArchive, AFolderInTheWayStopsTheUnpacking)
{
    QTemporaryDir tmp;
    const QString out = tmp.path() + "/out";
    // The folder has something in it, so the last check can tell that it was neither emptied nor
    // swapped.
    ASSERT_TRUE(QDir().mkpath(out + "/Bad.vsk/inside"));
    put(tmp.path() + "/a.zip", raw_zip({{"Good.vsk", "good"}, {"Bad.vsk", "bad"}, {"Later.vsk", "later"}}));
    QString error;
    EXPECT_FALSE(extract_archive(tmp.path() + "/a.zip", out, &error));
    EXPECT_TRUE(error.contains("Bad.vsk")) << error.toStdString();
    EXPECT_EQ(get(out + "/Good.vsk"), "good");
    // Nothing after the failure, no metadata, no temporary file left.
    EXPECT_EQ(folder_entries(out), (QStringList {"Bad.vsk", "Good.vsk"}));
    EXPECT_EQ(folder_entries(out + "/Bad.vsk"), QStringList {"inside"});
}

// The same ArchiveProgress type reports figures and takes the request to stop, for writing and for
// unpacking.
TEST(ArchiveProgress, FiguresReachTheTotalsAndCancelStopsBothWays)
{
    QTemporaryDir tmp;
    QStringList notebooks;
    for (int i = 0; i < 4; ++i) {
        notebooks.append(tmp.path() + QStringLiteral("/n%1.vsk").arg(i));
        // Sizes of 300000 to 300003 differ by notebook, so a notebook counted twice or left out
        // shows in the sum: 4 * 300000 + (0 + 1 + 2 + 3) = 1200006.
        put(notebooks.back(), QByteArray(300000 + i, char('a' + i)));
    }
    const QString target = tmp.path() + "/out.vsx";
    ArchiveProgress done;
    // The error pointer may be null, and an empty name and colour map are accepted.
    ASSERT_TRUE(write_archive(target, notebooks, {}, {}, nullptr, &done));
    EXPECT_EQ(done.files_done.load(), 4);
    EXPECT_EQ(done.bytes_done.load(), done.bytes_total.load());
    EXPECT_EQ(done.bytes_total.load(), 4 * 300000 + 6);

    // Cancelled after the first notebook: the old archive stays, no part of
    // the new one is left behind.
    const QByteArray old = get(target);
    ArchiveProgress stopped;
    // after_member runs within the call, between two notebooks, so the request takes effect at a
    // known point. The lambda holds a reference, so stopped must outlive the call.
    stopped.after_member = [&stopped] { stopped.cancel = true; };
    QString error;
    // Two notebooks are given, which leaves one still to do when the cancel arrives after the
    // first.
    EXPECT_FALSE(write_archive(target, notebooks.mid(0, 2), {}, {}, &error, &stopped));
    // A cancelled call returns false like a failed one; the empty error text is what tells them
    // apart.
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(get(target), old);
    EXPECT_EQ(folder_entries(tmp.path()), (QStringList {"n0.vsk", "n1.vsk", "n2.vsk", "n3.vsk", "out.vsx"}));

    // Unpacking cancelled after the second: those two stay, filed.
    const QString out = tmp.path() + "/unpacked";
    ASSERT_TRUE(QDir().mkpath(out));
    ArchiveProgress half;
    // files_done already includes the notebook just finished when this runs, so 2 means that n0
    // and n1 are done.
    half.after_member = [&half] {
        if (half.files_done == 2)
            half.cancel = true;
    };
    // The target still holds the four notebooks of the first export, so two remain when this
    // stops.
    EXPECT_FALSE(extract_archive(target, out, &error, &half));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(folder_entries(out), (QStringList {"n0.vsk", "n1.vsk", "voskel-folder.json"}));
    // Unlike a failure, a cancel still writes the metadata, with entries for just the notebooks
    // that were unpacked.
    EXPECT_EQ(load_cabinet(out).files, (std::vector<CabinetEntry> {{"n0.vsk", "teal"}, {"n1.vsk", "teal"}}));
    EXPECT_EQ(get(out + "/n1.vsk"), get(notebooks[1]));
}

namespace {

// Runs `work` in a child process that is killed the moment the work has
// finished `members` notebooks, as a user's kill or a power cut would stop it.
void killed_after(int members, const std::function<void(ArchiveProgress&)>& work)
{
    // The child gets a copy of the parent's memory, so its progress figures never reach the
    // parent; only the files it leaves on disk do.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ArchiveProgress progress;
        // SIGKILL can't be caught, so no destructor or cleanup code runs in the child and its
        // temporary files stay as they are.
        progress.after_member = [&progress, members] {
            if (progress.files_done >= members)
                ::raise(SIGKILL);
        };
        // If the work ends before the count is reached, _exit leaves at once, without unwinding
        // into the caller's QTemporaryDir or the test runner. The parent then sees a normal exit
        // and fails the check.
        work(progress);
        ::_exit(0);
    }
    int status = 0;
    // Waiting also makes sure that the child is gone before the caller looks at its files.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

// The start is escaped because names such as ".voskel-unpack-" contain dots, which would otherwise
// match any character.
QStringList names_starting(const QString& folder, const QString& start)
{
    return folder_entries(folder).filter(QRegularExpression("^" + QRegularExpression::escape(start)));
}

}  // namespace

// An unpacking killed half way leaves its unfinished notebooks under hidden
// names; the next unpacking into that folder removes them, and only them.
TEST(ExtractArchive, LeftoversOfAKilledUnpackingGoWithTheNextOne)
{
    QTemporaryDir tmp;
    const QString out = tmp.path() + "/out";
    ASSERT_TRUE(QDir().mkpath(out));
    // Six members and a kill after the third leave work undone, so the child can't reach the end
    // of the unpacking.
    std::vector<RawMember> many;
    for (int i = 0; i < 6; ++i)
        many.push_back({QStringLiteral("n%1.vsk").arg(i).toUtf8(), QByteArray(1000, 'n')});
    put(tmp.path() + "/many.zip", raw_zip(many));
    killed_after(
        3, [&](ArchiveProgress& progress) { extract_archive(tmp.path() + "/many.zip", out, nullptr, &progress); });
    // Even the three finished notebooks still have hidden names at this point. No n0.vsk to n2.vsk
    // appears in the final listing either, so the final names are given later than after_member.
    ASSERT_EQ(names_starting(out, ".voskel-unpack-").size(), 3);

    // The user's files, however alike in name, and whatever is no plain file.
    const QStringList users = {".voskel-unpack-notes.part", "voskel-unpack-1a.part", ".voskel-unpack-1a.part.bak",
                               ".voskel-unpack-.part", "Notes.vsk"};
    // Each of the first four names misses the pattern in one way: "notes" in the middle part, no
    // leading dot, something after ".part", or an empty middle part.
    for (const QString& name : users)
        put(out + u'/' + name, "the user's");
    // These two names do fit the pattern, but one is a link and the other a folder, so they must
    // stay.
    ASSERT_TRUE(QFile::link(out + "/Notes.vsk", out + "/.voskel-unpack-ab.part"));
    ASSERT_TRUE(QDir().mkpath(out + "/.voskel-unpack-cd.part"));

    put(tmp.path() + "/one.zip", raw_zip({{"One.vsk", "one"}}));
    QString error;
    ASSERT_TRUE(extract_archive(tmp.path() + "/one.zip", out, &error)) << error.toStdString();
    QStringList expected =
        users + QStringList {".voskel-unpack-ab.part", ".voskel-unpack-cd.part", "One.vsk", "voskel-folder.json"};
    // Sorted to match the order that folder_entries gives.
    expected.sort();
    EXPECT_EQ(folder_entries(out), expected);
    for (const QString& name : users)
        EXPECT_EQ(get(out + u'/' + name), "the user's");
}

// The unfinished notebooks of an unpacking that still runs, in this process
// or another, are not leftovers.
TEST(ExtractArchive, PartsOfAnUnpackingStillRunningStay)
{
    QTemporaryDir tmp;
    put(tmp.path() + "/one.zip", raw_zip({{"One.vsk", "one"}}));
    const QString part = tmp.path() + "/.voskel-unpack-5e.part";
    QString error;
    {
        // Plays the part of another unpacking in the same folder. While this object lives, part
        // files there count as in use; the end of the block ends that.
        const FolderWork running(tmp.path(), is_unpack_part_name);
        put(part, "half a notebook");
        // A complete second unpacking runs here, and it must spare the other one's part while it
        // still files its own notebook.
        ASSERT_TRUE(extract_archive(tmp.path() + "/one.zip", tmp.path(), &error)) << error.toStdString();
        EXPECT_TRUE(QFile::exists(part));
        // Asking for the removal directly gives the same answer: nothing is removed while the work
        // goes on.
        EXPECT_EQ(remove_folder_leftovers(tmp.path()), 0);
        EXPECT_TRUE(QFile::exists(part));
    }
    // Once it has ended, what it left is a leftover.
    ASSERT_TRUE(extract_archive(tmp.path() + "/one.zip", tmp.path(), &error)) << error.toStdString();
    // The part file is gone now; one.zip is listed because it lies in the folder it was unpacked
    // into.
    EXPECT_EQ(folder_entries(tmp.path()), (QStringList {"One.vsk", "one.zip", "voskel-folder.json"}));
}

// An export killed while the ZIP library writes leaves its temporary files
// beside the target; the next export to the same target removes them.
TEST(WriteArchive, LeftoversOfAKilledExportGoWithTheNextOne)
{
    QTemporaryDir tmp;
    // Notebooks and target lie in separate folders, so the listing of out shows only what the
    // export and the test put there.
    const QString src = tmp.path() + "/src", out = tmp.path() + "/out";
    ASSERT_TRUE(QDir().mkpath(src) && QDir().mkpath(out));
    QStringList notebooks;
    for (int i = 0; i < 3; ++i) {
        notebooks.append(src + QStringLiteral("/n%1.vsk").arg(i));
        put(notebooks.back(), QByteArray(200000, char('a' + i)));
    }
    const QString target = out + "/Out.vsx";
    // Killed after the first of three notebooks, so the archive is still under its temporary name
    // and the target does not exist yet.
    killed_after(1, [&](ArchiveProgress& progress) { write_archive(target, notebooks, {}, {}, nullptr, &progress); });
    ASSERT_EQ(names_starting(out, "Out.vsx.tmp").size(), 1);
    // Adds the other state a killed export can leave: the bare ".tmp" name, with no further
    // suffix. Both have to be gone after the next export.
    put(out + "/Out.vsx.tmp", "renamed by the library, not yet over the target");

    // Close to a leftover, but none of them: a suffix unlike "Ab12Cd", an extra ending, another
    // target's name, and no dot after ".tmp".
    const QStringList users = {"Out.vsx.tmp.notes", "Out.vsx.tmp.Ab12Cd.bak", "Other.vsx.tmp.Ab12Cd",
                               "Out.vsx.tmpAb12Cd"};
    for (const QString& name : users)
        put(out + u'/' + name, "the user's");
    QString error;
    ASSERT_TRUE(write_archive(target, notebooks, {}, {}, &error)) << error.toStdString();
    QStringList expected = users + QStringList {"Out.vsx"};
    expected.sort();
    // Of all names starting with "Out.vsx.tmp", just the user's own are left beside the finished
    // archive.
    EXPECT_EQ(folder_entries(out), expected);
}

// A pipe or a folder where the archive should go is refused by name, and
// stays what it was.
TEST(WriteArchive, ATargetThatIsNoRegularFileIsRefusedAndKept)
{
    QTemporaryDir tmp;
    put(tmp.path() + "/a.vsk", "a");
    const QString fifo = tmp.path() + "/pipe.vsx", folder = tmp.path() + "/folder.vsx";
    // mkfifo takes bytes, hence encodeName. Opening a pipe can block until its other end is
    // opened, so the refusal has to come from looking at the file's type first.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString& target : {fifo, folder}) {
        SCOPED_TRACE(target.toStdString());
        QString error;
        EXPECT_FALSE(write_archive(target, {tmp.path() + "/a.vsk"}, "n", {}, &error));
        // The full text is compared, so the message has to name the target exactly as it was
        // given.
        EXPECT_EQ(error, "Not a regular file: '" + target + "'");
    }
    struct stat st {};
    // lstat describes the entry itself without opening it, so the check can't hang on the pipe.
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // The listing also shows that no temporary file was left beside the refused targets.
    EXPECT_EQ(folder_entries(tmp.path()), (QStringList {"a.vsk", "folder.vsx", "pipe.vsx"}));
}
