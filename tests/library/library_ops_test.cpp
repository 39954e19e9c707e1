/*
 * Exercises the operations that create, rename, move and trash notebooks and their folders,
 * together with the messages and questions that go with them. Most tests use one fixture, which
 * supplies a temporary folder, a trash inside it, and helpers that write and read a folder's
 * metadata. A typical test lays out files and entries, calls one operation, then checks the
 * LibraryResult, the notebook's bytes and the entries left in voskel-folder.json. For a refusal,
 * what stayed as it was matters as much as the message. The last two tests work on values alone
 * and need no folder.
 */
#include "library/library_ops.h"

#include "core/constants.h"
#include "platform/platform.h"
#include "platform/posix_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "support/files.h"
#include "support/qstring_print.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>

using namespace voskel;
using voskel::testing::get;
using voskel::testing::put;

namespace {

// A private trash: XDG_DATA_HOME points into the test's own folder, which
// lies on the same file system as the files it trashes.
class Library : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // The optional keeps "not set" apart from "set but empty", so that TearDown can restore
        // either one.
        _old_data = qEnvironmentVariableIsSet("XDG_DATA_HOME") ? std::optional(qgetenv("XDG_DATA_HOME")) : std::nullopt;
        qputenv("XDG_DATA_HOME", QFile::encodeName(path("data")));
        ASSERT_TRUE(QDir().mkpath(path("data")));
    }
    // Runs even when an assertion ended the test body early, so the tests that follow see the
    // environment as it was.
    void TearDown() override
    {
        if (_old_data)
            qputenv("XDG_DATA_HOME", *_old_data);
        else
            qunsetenv("XDG_DATA_HOME");
    }

    // Only joins the names; nothing is made on disk. Use folder() for a place that must exist.
    QString path(const QString& rel) const { return tmp.path() + u'/' + rel; }
    // Makes the folder and its missing parents. It uses EXPECT because the ASSERT macros return
    // without a value and so fit only functions that return void.
    QString folder(const QString& rel) const
    {
        EXPECT_TRUE(QDir().mkpath(path(rel)));
        return path(rel);
    }
    // The trash starts empty in each test, so an item keeps its own name there and can be looked
    // up by it.
    QString trashed(const QString& name) const { return path("data/Trash/files/") + name; }
    QString trash_info(const QString& name) const { return get(path("data/Trash/info/") + name + ".trashinfo"); }
    // Saves entries without regard to whether their files exist, which lets a test place
    // neighbours such as first.vsk just to check the order.
    static void write_meta(const QString& folder, std::vector<CabinetEntry> files, const QString& colour = "teal")
    {
        CabinetMeta meta;
        meta.name = cabinet_name(folder);
        meta.color = colour;
        meta.files = std::move(files);
        ASSERT_TRUE(save_cabinet(folder, meta));
    }
    // Reads the stored entries rather than the folder's listing, so doubles and entries of missing
    // files show up as well.
    static std::vector<CabinetEntry> entries(const QString& folder) { return load_cabinet(folder).files; }

    QTemporaryDir tmp;

private:
    std::optional<QByteArray> _old_data;
};

}  // namespace

TEST_F(Library, NewFolderTakesTheFirstFreeNameAndItsColour)
{
    const QString root = path("Documents/Voskel");  // made on first use, with its parents
    const LibraryResult first = create_cabinet(root, "purple");
    ASSERT_TRUE(first.ok()) << first.message().toStdString();
    EXPECT_EQ(first.path, root + "/New folder");
    const CabinetMeta meta = load_cabinet(first.path);
    EXPECT_EQ(meta.color, "purple");
    EXPECT_TRUE(meta.files.empty());
    // The bytes on disk are just what the loaded metadata would be written as: the new folder is
    // complete from the start.
    EXPECT_EQ(get(first.path + "/voskel-folder.json"), cabinet_document(meta));

    // A file of the name and a dangling link both take a name.
    put(root + "/New folder 2", "a file");
    // An existence check that follows links would report this one as absent, although its name
    // cannot be used for a new folder.
    ASSERT_TRUE(QFile::link(root + "/nowhere", root + "/New folder 3"));
    const LibraryResult next = create_cabinet(root, "no such colour");
    ASSERT_TRUE(next.ok());
    // "New folder" was made above, 2 is the plain file and 3 is the link, so 4 is the first free
    // number.
    EXPECT_EQ(next.path, root + "/New folder 4");
    // An unknown colour does not stop the folder from being made; it is stored as teal.
    EXPECT_EQ(load_cabinet(next.path).color, "teal");
}

TEST_F(Library, NewFolderInAPlaceThatIsAFileSaysWhy)
{
    put(path("plain"), "x");
    const LibraryResult r = create_cabinet(path("plain"), "teal");
    EXPECT_EQ(r.failure, LibraryFailure::CreateCabinet);
    // The system's reason is shown with its Linux number, and the path is that of the folder to be
    // made, not of the place that was given.
    EXPECT_EQ(r.message(),
              "Could not create the folder:\n[Errno 20] Not a directory: '" + path("plain/New folder") + "'");
    EXPECT_EQ(get(path("plain")), "x");
}

TEST_F(Library, NewNotebookHoldsOneEmptyTabAndTakesTheFirstFreeName)
{
    const QString f = path("Work/Deep");  // missing: made first
    const LibraryResult r = create_notebook_file(f);
    ASSERT_TRUE(r.ok()) << r.message().toStdString();
    EXPECT_EQ(r.path, f + "/New notebook.vsk");
    // The whole file is compared: a new notebook has one tab with empty content, and that tab is
    // the active one, index 0.
    EXPECT_EQ(get(r.path),
              "{\n  \"format\": \"Voskel\",\n  \"version\": 2,\n  \"active\": 0,\n  \"categories\": [],\n"
              "  \"tabs\": [\n    {\n      \"name\": \"Note1\",\n      \"content\": \"\"\n    }\n  ]\n}");
    // The first notebook bears no number, so counting starts at 2.
    EXPECT_EQ(create_notebook_file(f).path, f + "/New notebook 2.vsk");

    put(path("file"), "x");
    const LibraryResult bad = create_notebook_file(path("file/sub"));
    // Here the path shown is the folder itself, since making it is what failed.
    EXPECT_EQ(bad.message(), "Could not use that folder:\n[Errno 20] Not a directory: '" + path("file/sub") + "'");

    // A folder in the way of the temporary file: the write fails even for root.
    const QString g = folder("Blocked");
    ASSERT_TRUE(QDir().mkpath(g + "/New notebook.vsk.tmp/x"));
    const LibraryResult unsaved = create_notebook_file(g);
    EXPECT_EQ(unsaved.failure, LibraryFailure::SaveNotebook);
    // Only the start is fixed: what the test cares about is the reason, not the path named after
    // it.
    EXPECT_TRUE(unsaved.message().startsWith("Could not save file:\n[Errno 21] Is a directory: "))
        << unsaved.message().toStdString();
    // A failed write must not leave a partial notebook under the final name.
    EXPECT_FALSE(QFileInfo::exists(g + "/New notebook.vsk"));
}

TEST_F(Library, FolderRenameRefusesBadNamesAndKeepsEverything)
{
    const QString parent = folder("Lib");
    const QString work = folder("Lib/Work");
    folder("Lib/Taken");
    put(work + "/a.vsk", "notes");
    write_meta(work, {{"a.vsk", "pink"}}, "coral");

    struct Case {
        const char* typed;
        LibraryFailure failure;
        const char* message;
    };
    // Quiet means refused with nothing to show. The name is cleaned before it is judged: "../"
    // loses its slash and is refused as "..", and " Taken " loses its blanks and meets the folder
    // already there. The folder's own name "Work" counts as success, not as taken.
    const Case cases[] = {
        {"", LibraryFailure::Quiet, ""},
        {"   ", LibraryFailure::Quiet, ""},
        {".", LibraryFailure::Quiet, ""},
        {"../", LibraryFailure::Quiet, ""},
        {"a/b", LibraryFailure::CabinetNameChars, "A folder name cannot contain \\ / : * ? \" < > |"},
        {"a\\b", LibraryFailure::CabinetNameChars, "A folder name cannot contain \\ / : * ? \" < > |"},
        {"why?", LibraryFailure::CabinetNameChars, "A folder name cannot contain \\ / : * ? \" < > |"},
        {" Taken ", LibraryFailure::CabinetNameTaken, "A folder called 'Taken' is already there."},
        {"Work", LibraryFailure::None, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const LibraryResult r = rename_cabinet_on_disk(work, QString::fromUtf8(c.typed));
        EXPECT_EQ(r.failure, c.failure);
        EXPECT_EQ(r.message(), QString::fromUtf8(c.message));
        EXPECT_EQ(get(work + "/a.vsk"), "notes");
    }
    // A NUL would cut the name short on the way to the system.
    EXPECT_EQ(rename_cabinet_on_disk(work, QStringLiteral("Ab") + QChar(0) + "c").failure,
              LibraryFailure::CabinetNameChars);
    // "Ab" is the folder that a name cut off at the NUL would have produced.
    EXPECT_FALSE(QFileInfo::exists(parent + "/Ab"));
    // Nothing was added beside the two folders, and neither of them was renamed.
    EXPECT_EQ(QDir(parent).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), (QStringList {"Taken", "Work"}));
}

TEST_F(Library, FolderRenameCarriesItsFilesAndMetadata)
{
    const QString work = folder("Lib/Work");
    put(work + "/a.vsk", "notes");
    write_meta(work, {{"a.vsk", "pink"}}, "coral");
    // The blanks go first, then the slash and backslash at the end, which leaves "Plans". Within a
    // name, as in "a/b", the same characters are refused.
    const LibraryResult r = rename_cabinet_on_disk(work, "  Plans\\/ ");
    ASSERT_TRUE(r.ok()) << r.message().toStdString();
    EXPECT_EQ(r.path, path("Lib/Plans"));
    EXPECT_FALSE(QFileInfo::exists(work));
    EXPECT_EQ(get(r.path + "/a.vsk"), "notes");
    // The metadata lies inside the folder and moves along with it; the entries name files without
    // a path, so they stay right.
    EXPECT_EQ(load_cabinet(r.path).color, "coral");
    EXPECT_EQ(entries(r.path), (std::vector<CabinetEntry> {{"a.vsk", "pink"}}));

    // A folder removed from under the sidebar: the system's reason is shown.
    const LibraryResult gone = rename_cabinet_on_disk(path("Lib/Vanished"), "Other");
    EXPECT_EQ(gone.message(),
              "Could not rename the folder:\n[Errno 2] No such file or directory: '" + path("Lib/Vanished") + "'");
}

TEST_F(Library, RenameNeverReplacesWhatAppearedAtTheTarget)
{
    // The check before the rename cannot see a file that appears after it;
    // the rename itself must refuse to replace it.
    put(path("a.vsk"), "mine");
    put(path("b.vsk"), "theirs");
    // The result is the error number itself. A plain POSIX rename would replace b.vsk here without
    // a word.
    EXPECT_EQ(platform::rename_no_replace(QFile::encodeName(path("a.vsk")), QFile::encodeName(path("b.vsk"))), EEXIST);
    EXPECT_EQ(get(path("a.vsk")), "mine");
    EXPECT_EQ(get(path("b.vsk")), "theirs");
}

TEST_F(Library, NotebookRenameKeepsOrGivesTheNotebookExtension)
{
    const QString f = folder("Lib");
    struct Case {
        const char* typed;
        const char* result;  // file name after the rename
    };
    // An extension that is already a notebook's is kept as typed, in upper case too. Another one
    // is treated as part of the name, so "Plans.txt" becomes "Plans.txt.vsk" rather than losing
    // its ending.
    const Case cases[] = {
        {"Plans", "Plans.vsk"},
        {"  Plans.QLM ", "Plans.QLM"},
        {"Plans.txt", "Plans.txt.vsk"},
        {"Notes.vsk", "Notes.vsk"},  // its own name: nothing to do
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each round needs the same start: one notebook with known bytes and fresh metadata with
        // two entries for it.
        QFile::remove(f + "/Notes.vsk");
        put(f + "/Notes.vsk", "keep me");
        write_meta(f, {{"first.vsk", "blue"}, {"Notes.vsk", "pink"}, {"last.vsk", "grey"}, {"Notes.vsk", "green"}});
        const LibraryResult r = rename_notebook_on_disk(f + "/Notes.vsk", QString::fromUtf8(c.typed));
        ASSERT_TRUE(r.ok()) << r.message().toStdString();
        const QString name = QString::fromUtf8(c.result);
        EXPECT_EQ(r.path, f + u'/' + name);
        EXPECT_EQ(get(r.path), "keep me");
        // Every entry of the old name takes the new one, in its place and colour.
        EXPECT_EQ(
            entries(f),
            (std::vector<CabinetEntry> {{"first.vsk", "blue"}, {name, "pink"}, {"last.vsk", "grey"}, {name, "green"}}));
        // Moves the file back so that "Plans.vsk" and its like do not pile up in the folder. For
        // its own name there is nothing to move.
        if (name != "Notes.vsk")
            QFile::rename(r.path, f + "/Notes.vsk");
    }
}

TEST_F(Library, NotebookRenameRefusalsLoseNothing)
{
    const QString f = folder("Lib");
    folder("Lib/sub");
    put(f + "/Notes.vsk", "keep me");
    put(f + "/Other.vsk", "other");
    write_meta(f, {{"Notes.vsk", "pink"}});
    struct Case {
        QString typed;
        LibraryFailure failure;
        QString message;
    };
    // "Other" clashes only after .vsk has been added. The long name comes to 304 characters, more
    // than Linux file systems usually take, so the refusal is the system's own.
    const Case cases[] = {
        {"", LibraryFailure::Quiet, ""},
        {"Other", LibraryFailure::NotebookNameTaken, "'Other.vsk' already exists in that cabinet."},
        // With a folder "sub" there, this would be a move out of the folder.
        {"sub/x", LibraryFailure::RenameNotebook,
         "Could not rename the notebook:\n[Errno 22] Invalid argument: 'sub/x.vsk'"},
        {QString(300, u'n'), LibraryFailure::RenameNotebook,
         "Could not rename the notebook:\n[Errno 36] File name too long: '" + f + "/Notes.vsk'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const LibraryResult r = rename_notebook_on_disk(f + "/Notes.vsk", c.typed);
        EXPECT_EQ(r.failure, c.failure);
        // The messages differ in the path they quote: the typed name for "sub/x", the notebook's
        // present path for the long one.
        EXPECT_EQ(r.message(), c.message);
        EXPECT_EQ(get(f + "/Notes.vsk"), "keep me");
        EXPECT_EQ(get(f + "/Other.vsk"), "other");
        // A refused rename must leave the entry as well, or the notebook would lose its colour and
        // place.
        EXPECT_EQ(entries(f), (std::vector<CabinetEntry> {{"Notes.vsk", "pink"}}));
    }
    EXPECT_TRUE(QDir(f + "/sub").isEmpty());
}

TEST_F(Library, MoveCarriesTheColourAndPutsTheNotebookLast)
{
    const QString from = folder("From"), to = folder("To");
    put(from + "/Plan.vsk", "plan");
    // The notebook has two entries, amber before pink. The first one decides the colour that
    // travels, both vanish from this folder, and the other folder gets a single entry.
    write_meta(from, {{"Plan.vsk", "amber"}, {"Keep.vsk", "blue"}, {"Plan.vsk", "pink"}});
    write_meta(to, {{"There.vsk", "grey"}});
    bool asked = false;
    // The callback is asked before the move and its true lets the move go on; the assignment
    // records that it ran. The slash after the target must not show up doubled in the resulting
    // path.
    const LibraryResult r = move_notebook_on_disk(from + "/Plan.vsk", to + "/", [&asked] { return asked = true; });
    ASSERT_TRUE(r.ok()) << r.message().toStdString();
    EXPECT_TRUE(asked);
    EXPECT_EQ(r.path, to + "/Plan.vsk");
    EXPECT_EQ(get(r.path), "plan");
    EXPECT_FALSE(QFileInfo::exists(from + "/Plan.vsk"));
    EXPECT_EQ(entries(from), (std::vector<CabinetEntry> {{"Keep.vsk", "blue"}}));
    EXPECT_EQ(entries(to), (std::vector<CabinetEntry> {{"There.vsk", "grey"}, {"Plan.vsk", "amber"}}));
}

TEST_F(Library, RefusedMovesLeaveBothFoldersAsTheyWere)
{
    const QString from = folder("From"), to = folder("To");
    put(from + "/Plan.vsk", "plan");
    put(to + "/Plan.vsk", "other plan");
    write_meta(from, {{"Plan.vsk", "amber"}});
    write_meta(to, {});
    // Kept as bytes, so that even rewriting the metadata in another form would count as a change.
    const QByteArray from_meta = get(from + "/voskel-folder.json"), to_meta = get(to + "/voskel-folder.json");
    auto unchanged = [&] {
        EXPECT_EQ(get(from + "/Plan.vsk"), "plan");
        EXPECT_EQ(get(to + "/Plan.vsk"), "other plan");
        EXPECT_EQ(get(from + "/voskel-folder.json"), from_meta);
        EXPECT_EQ(get(to + "/voskel-folder.json"), to_meta);
    };

    // The clash is found before the callback runs. Asking first would save a notebook for a move
    // that is then refused.
    const LibraryResult taken = move_notebook_on_disk(from + "/Plan.vsk", to, [] {
        ADD_FAILURE() << "no save before a move that cannot happen";
        return true;
    });
    EXPECT_EQ(taken.message(), "'Plan.vsk' is already in that folder.");
    unchanged();

    // The same folder spelled another way: it must be recognised as the notebook's own, not
    // reported as a name already taken.
    EXPECT_EQ(move_notebook_on_disk(from + "/Plan.vsk", from + "/.").failure, LibraryFailure::Quiet);
    unchanged();

    const QString other = folder("Other");
    // A callback that returns false calls the move off without a message.
    EXPECT_EQ(move_notebook_on_disk(from + "/Plan.vsk", other, [] { return false; }).failure, LibraryFailure::Quiet);
    unchanged();
    // Not even a metadata file may appear in the target of a move that was called off.
    EXPECT_TRUE(QDir(other).isEmpty());

    // Without a callback the move is tried at once. It is the target that is missing, but the
    // message quotes the notebook's path.
    const LibraryResult gone = move_notebook_on_disk(from + "/Plan.vsk", path("Missing"));
    EXPECT_EQ(gone.message(),
              "Could not move the notebook:\n[Errno 2] No such file or directory: '" + from + "/Plan.vsk'");
    unchanged();
}

TEST_F(Library, MoveAcrossFileSystemsIsRefusedNotCopied)
{
    // The move must cross into another file system to fail as wanted, so this folder cannot lie
    // inside the fixture's own. Where it cannot be made, the test is skipped.
    QTemporaryDir shm(QStringLiteral("/dev/shm/voskel-test-XXXXXX"));
    if (!shm.isValid())
        GTEST_SKIP() << "no second file system at /dev/shm";
    const QString from = folder("From");
    put(from + "/Plan.vsk", "plan");
    const LibraryResult r = move_notebook_on_disk(from + "/Plan.vsk", shm.path());
    // A rename cannot cross file systems. Passing that refusal on keeps the notebook whole in one
    // place, where copying and deleting could stop halfway.
    EXPECT_EQ(r.message(),
              "Could not move the notebook:\n[Errno 18] Invalid cross-device link: '" + from + "/Plan.vsk'");
    EXPECT_EQ(get(from + "/Plan.vsk"), "plan");
    EXPECT_TRUE(QDir(shm.path()).isEmpty());
}

TEST_F(Library, MoveWhoseMetadataWriteFailsKeepsTheNotebookListedInItsNewFolder)
{
    const QString from = folder("From"), to = folder("To");
    put(from + "/Plan.vsk", "plan");
    write_meta(from, {{"Plan.vsk", "amber"}, {"Keep.vsk", "blue"}});
    // A folder in the way of the destination's temporary metadata file.
    ASSERT_TRUE(QDir().mkpath(to + "/voskel-folder.json.tmp/x"));
    const LibraryResult r = move_notebook_on_disk(from + "/Plan.vsk", to);
    // The file has moved by the time the metadata is written, so the result is a success with the
    // new path; a failure would point the caller to a place where the notebook no longer is.
    ASSERT_TRUE(r.ok()) << r.message().toStdString();
    EXPECT_EQ(get(to + "/Plan.vsk"), "plan");
    // The old folder's entry goes even though the new folder could not take one.
    EXPECT_EQ(entries(from), (std::vector<CabinetEntry> {{"Keep.vsk", "blue"}}));
    // No entry, but the folder still lists it, after any ordered ones.
    EXPECT_EQ(cabinet_files(to, load_cabinet(to)), QStringList {"Plan.vsk"});
}

TEST_F(Library, DeletedNotebookLiesInTheTrashWithItsInfo)
{
    const QString f = folder("Lib");
    put(f + "/Old.vsk", "old bytes");
    write_meta(f, {{"Old.vsk", "pink"}, {"New.vsk", "blue"}, {"Old.vsk", "grey"}});
    const LibraryResult r = trash_notebook(f + "/Old.vsk");
    ASSERT_TRUE(r.ok()) << r.message().toStdString();
    EXPECT_FALSE(QFileInfo::exists(f + "/Old.vsk"));
    EXPECT_EQ(get(trashed("Old.vsk")), "old bytes");
    // The newlines on both sides make this match a whole line. The path in it is percent-encoded,
    // which is why a blank is looked for as %20.
    EXPECT_TRUE(trash_info("Old.vsk").contains("\nPath=" + QFile::encodeName(f).replace(" ", "%20") + "/Old.vsk\n"))
        << trash_info("Old.vsk").toStdString();
    // Both entries of the deleted name go, not just the first.
    EXPECT_EQ(entries(f), (std::vector<CabinetEntry> {{"New.vsk", "blue"}}));
}

TEST_F(Library, NotebookIsNotMovedIntoTheWorkingFolderWhenNoTrashCanBeMade)
{
    // Qt, without a home trash, moves the file into "files" of the working
    // folder and calls that a success.
    const QString f = folder("Lib");
    // The working folder belongs to the whole process, so it is remembered here and set back at
    // the end.
    const QString cwd = QDir::currentPath();
    // An empty folder of its own makes a stray "files" folder easy to spot afterwards.
    ASSERT_TRUE(QDir::setCurrent(folder("cwd")));
    put(f + "/Old.vsk", "old bytes");
    write_meta(f, {{"Old.vsk", "pink"}});
    // No trash can be made where a plain file stands.
    ASSERT_TRUE(QDir(path("data")).removeRecursively());
    // XDG_DATA_HOME still names this path, which is now a file and cannot hold a trash.
    put(path("data"), "not a folder");
    const LibraryResult r = trash_notebook(f + "/Old.vsk");
    EXPECT_EQ(r.failure, LibraryFailure::DeleteNotebook);
    EXPECT_TRUE(r.message().startsWith("Could not delete the notebook:\n")) << r.message().toStdString();
    // The reason in the middle is left open; only the introduction before it and the path after it
    // are fixed.
    EXPECT_TRUE(r.message().endsWith(": '" + f + "/Old.vsk'")) << r.message().toStdString();
    EXPECT_EQ(get(f + "/Old.vsk"), "old bytes");
    // The entry may go only once the file is gone, so a failed delete keeps both.
    EXPECT_EQ(entries(f), (std::vector<CabinetEntry> {{"Old.vsk", "pink"}}));
    EXPECT_TRUE(QDir(path("cwd")).isEmpty());
    QDir::setCurrent(cwd);
}

TEST_F(Library, DeleteQuestionCountsTheTabsWhenItCan)
{
    struct Case {
        const char* label;
        const char* file;
        QByteArray bytes;  // null: no such file
        const char* sentence;
    };
    // An object whose "tabs" is not a list counts as 0 tabs, while contents that are no object, or
    // no file at all, drop the sentence instead of giving a number. One tab takes the singular.
    const Case cases[] = {
        {"three tabs", "a.vsk", R"({"tabs": [{}, {}, {}]})", " It holds 3 tabs."},
        {"one tab", "a.vsk", R"({"tabs": [{}]})", " It holds 1 tab."},
        {"no tabs list", "a.vsk", R"({"tabs": 5})", " It holds 0 tabs."},
        {"a list, not an object", "a.vsk", "[1, 2]", ""},
        {"not JSON", "a.vsk", "# Markdown", ""},
        {"gone", "a.vsk", {}, ""},
        {"a quote in the name", "Bob's.vsk", R"({"tabs": []})", " It holds 0 tabs."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString file = path(QString::fromUtf8(c.file));
        // Several cases share a.vsk; without this the "gone" case would find the file of the case
        // before.
        QFile::remove(file);
        if (!c.bytes.isNull())
            put(file, c.bytes);
        // A name with an apostrophe is put in double quotes, so that the quoting stays readable.
        const QString shown = QString::fromUtf8(c.file).contains(u'\'') ? "\"Bob's.vsk\"" : "'a.vsk'";
        EXPECT_EQ(delete_notebook_question(file),
                  "Delete the notebook " + shown + "?" + QString::fromUtf8(c.sentence) +
                      "\n\nIt goes to the Recycle Bin, so it can be put back from there.");
    }
}

TEST_F(Library, FolderIsDeletedOnlyWhenEmptyAndGoesToTheTrashWhole)
{
    const QString f = folder("Lib/Old stuff");
    // Writes voskel-folder.json. Neither this nor cabinet.json below counts as content, so the
    // folder is still empty in the sense that matters for deleting.
    write_meta(f, {});
    put(f + "/cabinet.json", "{}");
    // What an unpacking that was killed left behind does not count, and goes.
    put(f + "/.voskel-unpack-9f3a.part", "half a notebook");
    put(f + "/.voskel-work.lock", "");
    EXPECT_TRUE(cabinet_leftovers(f).ok());
    // Hidden files are listed too, which shows that the check itself removed the two dot files and
    // kept both metadata files.
    EXPECT_EQ(QDir(f).entryList(QDir::Files | QDir::Hidden), (QStringList {"cabinet.json", "voskel-folder.json"}));
    EXPECT_EQ(delete_cabinet_question(f), "Delete the empty folder 'Old stuff'?");

    // Unlike the unpacking remains, a leftover temporary metadata file does count as an item.
    put(f + "/voskel-folder.json.tmp", "left over");
    const LibraryResult one = cabinet_leftovers(f);
    EXPECT_TRUE(one.is_notice());
    EXPECT_EQ(one.message(),
              "'Old stuff' still holds 1 item. Delete or move them first, then the folder can go.\n\n"
              "To take it off the sidebar without deleting anything, use Remove from sidebar.");
    // Hidden folders count as well, which makes two items and switches the message to the plural.
    folder("Lib/Old stuff/.hidden");
    EXPECT_EQ(cabinet_leftovers(f).count, 2);
    EXPECT_TRUE(cabinet_leftovers(f).message().startsWith("'Old stuff' still holds 2 items."));

    // A folder that cannot be read is reported as an error and must not pass for an empty one.
    EXPECT_EQ(cabinet_leftovers(path("Lib/Missing")).message(),
              "Could not read that folder:\n[Errno 2] No such file or directory: '" + path("Lib/Missing") + "'");

    // Both items have to go before the folder counts as empty again.
    QFile::remove(f + "/voskel-folder.json.tmp");
    QDir(f + "/.hidden").removeRecursively();
    const LibraryResult r = trash_cabinet(f);
    ASSERT_TRUE(r.ok()) << r.message().toStdString();
    EXPECT_FALSE(QFileInfo::exists(f));
    // The folder is trashed as one item with its metadata inside, so putting it back restores
    // name, colour and order together.
    EXPECT_TRUE(QFileInfo::exists(trashed("Old stuff/voskel-folder.json")));
    EXPECT_EQ(get(trashed("Old stuff/cabinet.json")), "{}");
    EXPECT_TRUE(trash_info("Old stuff").contains("Path="));
}

TEST(LibraryColours, SettersKeepTheOrderAndTheEightNames)
{
    CabinetMeta meta;
    // a.vsk stands here twice. The setter changes the first entry and leaves the grey one; an
    // unknown name is added at the end, and a bad colour turns b.vsk to teal instead of leaving it
    // blue.
    meta.files = {{"a.vsk", "teal"}, {"b.vsk", "blue"}, {"a.vsk", "grey"}};
    set_meta_file_color(meta, "a.vsk", "coral");
    set_meta_file_color(meta, "new.vsk", "pink");
    set_meta_file_color(meta, "b.vsk", "magenta");
    EXPECT_EQ(
        meta.files,
        (std::vector<CabinetEntry> {{"a.vsk", "coral"}, {"b.vsk", "teal"}, {"a.vsk", "grey"}, {"new.vsk", "pink"}}));
    // The lookup reads the first entry of a name, the same one that the setter changes.
    EXPECT_EQ(meta_file_color(meta, "a.vsk"), "coral");
    EXPECT_EQ(meta_file_color(meta, "none.vsk"), "teal");
    set_meta_color(meta, "green");
    EXPECT_EQ(meta.color, "green");
    // Colour names are matched with regard to case, so "Green" is unknown and replaces green with
    // teal.
    set_meta_color(meta, "Green");
    EXPECT_EQ(meta.color, "teal");
}

TEST(MovedPath, FollowsAFolderOrAFileToItsNewPlace)
{
    struct Case {
        const char* path;
        const char* from;
        const char* to;
        // No value means that the move does not concern this path, and the caller keeps what it
        // has.
        std::optional<QString> result;
    };
    // A folder matches only up to a whole part of the path: "/a/Workshop" begins with the letters
    // of "/a/Work" but is another folder. A slash after the old folder changes nothing, and what
    // lies below it is kept, so "sub/n.vsk" ends up under "/a/Plans".
    const Case cases[] = {
        {"/a/Work/n.vsk", "/a/Work/n.vsk", "/a/Work/m.vsk", "/a/Work/m.vsk"},
        {"/a/Work/n.vsk", "/a/Work", "/a/Plans", "/a/Plans/n.vsk"},
        {"/a/Work/sub/n.vsk", "/a/Work/", "/a/Plans", "/a/Plans/sub/n.vsk"},
        {"/a/Workshop/n.vsk", "/a/Work", "/a/Plans", std::nullopt},
        {"/a/Work", "/a/Work", "/a/Plans", "/a/Plans"},
        {"/b/n.vsk", "/a/Work", "/a/Plans", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(moved_path(c.path, c.from, c.to), c.result);
    }
}
