#include "core/text.h"

#include "core_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace voskel;
using voskel::test::py_str;
using voskel::test::run_python;

namespace {

// One code point as text (QString::fromUcs4 would drop a byte-order mark).
QString cp(char32_t c)
{
    if (c < 0x10000)
        return QString(QChar(char16_t(c)));
    const QChar pair[2] = {QChar(QChar::highSurrogate(c)), QChar(QChar::lowSurrogate(c))};
    return QString(pair, 2);
}

}  // namespace

TEST(IsWhite, AgreesWithPythonIsspaceOnEveryCodePoint)
{
    const QByteArray out =
        run_python(QStringLiteral("import sys\n"
                                  "print(' '.join(str(c) for c in range(0x110000) if chr(c).isspace()))"));
    std::vector<bool> expected(0x110000, false);
    for (const QByteArray& n : out.trimmed().split(' '))
        expected[n.toUInt()] = true;
    ASSERT_GT(std::count(expected.begin(), expected.end(), true), 20);
    for (char32_t c = 0; c < 0x110000; ++c)
        ASSERT_EQ(is_white(c), expected[c]) << "U+" << std::hex << unsigned(c);
}

TEST(Strip, RemovesUnicodeWhiteSpaceAtTheChosenEnds)
{
    struct Row {
        QString in, both, left, right;
    };
    const QString nbsp = cp(0xa0), ideo = cp(0x3000), zwsp = cp(0x200b), bom = cp(0xfeff);
    const std::vector<Row> rows = {
        {"", "", "", ""},
        {" \t\n\r\v\f", "", "", ""},
        {"  a b  ", "a b", "a b  ", "  a b"},
        {nbsp + "x" + ideo, "x", "x" + ideo, nbsp + "x"},
        {cp(0x1c) + cp(0x1f) + "x" + cp(0x85) + cp(0x2029), "x", "x" + cp(0x85) + cp(0x2029),
         cp(0x1c) + cp(0x1f) + "x"},
        // Zero-width space and the byte-order mark are not white space.
        {zwsp + "x" + bom, zwsp + "x" + bom, zwsp + "x" + bom, zwsp + "x" + bom},
        {" " + cp(0x1f600) + " ", cp(0x1f600), cp(0x1f600) + " ", " " + cp(0x1f600)},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(strip(r.in), r.both) << r.in.toStdString();
        EXPECT_EQ(lstrip(r.in), r.left) << r.in.toStdString();
        EXPECT_EQ(rstrip(r.in), r.right) << r.in.toStdString();
    }
}

TEST(SplitLines, CutsAtEveryLineBoundaryLikePython)
{
    struct Row {
        QString in;
        QStringList lines;
    };
    std::vector<Row> rows = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"\n", {""}},
        {"a\n\n", {"a", ""}},
        {"a\r\nb", {"a", "b"}},
        {"a\rb", {"a", "b"}},
        {"a\r\rb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\r\n\nb", {"a", "", "b"}},
        {"a\r\n", {"a"}},
        {"a\r", {"a"}},
        {"\r\n\r\n", {"", ""}},
        // The unit separator and a tab are no line boundaries.
        {"a" + cp(0x1f) + "b\tc", {"a" + cp(0x1f) + "b\tc"}},
        {"  x  \n", {"  x  "}},
        {cp(0x1f600) + "\n" + cp(0x1f600), {cp(0x1f600), cp(0x1f600)}},
    };
    for (char32_t c : {0x0bu, 0x0cu, 0x1cu, 0x1du, 0x1eu, 0x85u, 0x2028u, 0x2029u}) {
        rows.push_back({"a" + cp(c) + "b", {"a", "b"}});
        rows.push_back({cp(c) + cp(c), {"", ""}});
    }
    QStringList py_inputs;
    for (const Row& r : rows) {
        EXPECT_EQ(split_lines(r.in), r.lines) << r.in.toStdString();
        py_inputs << py_str(r.in);
    }
    // The expectations above are Python's str.splitlines(); check the table
    // itself against it so that no row is a guess.
    const QByteArray out =
        run_python(QStringLiteral("for s in [%1]:\n"
                                  "    ls = s.splitlines()\n"
                                  "    print(str(len(ls)) + ':' + ','.join(l.encode().hex() for l in ls))")
                       .arg(py_inputs.join(u',')));
    const QList<QByteArray> got = out.split('\n');
    ASSERT_EQ(got.size(), qsizetype(rows.size() + 1));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        QStringList hex;
        for (const QString& l : rows[i].lines)
            hex << QString::fromLatin1(l.toUtf8().toHex());
        EXPECT_EQ(QString::fromLatin1(got[qsizetype(i)]), QString::number(hex.size()) + u':' + hex.join(u','))
            << "row " << i;
    }
}

TEST(Repr, QuotesLikeALiteral)
{
    const std::vector<std::pair<QString, QString>> rows = {
        {"Note1", "'Note1'"},
        {"", "''"},
        {"it's", "\"it's\""},
        {"say \"hi\"", "'say \"hi\"'"},
        {"a'b\"c", "'a\\'b\"c'"},
        {"x\\y\tz\n\r", "'x\\\\y\\tz\\n\\r'"},
        {"\\'", "\"\\\\'\""},
        {"Ärger " + cp(0x1f600), "'Ärger " + cp(0x1f600) + "'"},
        // Every other character that prints nothing is a hexadecimal escape.
        {"a" + cp(0xa0) + "b", "'a\\xa0b'"},
        {cp(0x200b) + cp(0x2028) + cp(0x2029) + cp(0x3000), "'\\u200b\\u2028\\u2029\\u3000'"},
        {cp(0x07) + cp(0x1b) + cp(0x7f) + cp(0x85), "'\\x07\\x1b\\x7f\\x85'"},
        {cp(0xe000) + cp(0x0378) + cp(0xfeff), "'\\ue000\\u0378\\ufeff'"},
        {cp(0xe0001) + cp(0x10ffff), "'\\U000e0001\\U0010ffff'"},
        {QString(QChar(0xd800)) + "x" + QString(QChar(0xdc00)), "'\\ud800x\\udc00'"},
        {"a b" + cp(0x300) + cp(0x20ac), "'a b" + cp(0x300) + cp(0x20ac) + "'"},
    };
    for (const auto& [in, out] : rows)
        EXPECT_EQ(repr(in), out) << in.toStdString();
}

TEST(FileNames, StemAndLowerExtensionTreatLeadingDotsAsPartOfTheName)
{
    struct Row {
        QString path, name, stem, ext;
    };
    const std::vector<Row> rows = {
        {"notes.vsk", "notes.vsk", "notes", ".vsk"},
        {"/home/u/todo.txt", "todo.txt", "todo", ".txt"},
        {"/home/u/Notes.MD", "Notes.MD", "Notes", ".md"},
        {"/a/b.d/file", "file", "file", ""},
        {"archive.tar.GZ", "archive.tar.GZ", "archive.tar", ".gz"},
        {".bashrc", ".bashrc", ".bashrc", ""},
        {"/x/..vsk", "..vsk", "..vsk", ""},
        {"/x/.hidden.TXT", ".hidden.TXT", ".hidden", ".txt"},
        {"/x/..a.b", "..a.b", "..a", ".b"},
        {"name.", "name.", "name", "."},
        {"/x/Ärger.ÄÖ", "Ärger.ÄÖ", "Ärger", ".äö"},
        {"/x/dir/", "", "", ""},
        {"", "", "", ""},
    };
    QStringList py;
    for (const Row& r : rows) {
        EXPECT_EQ(file_name(r.path), r.name) << r.path.toStdString();
        EXPECT_EQ(file_stem(r.path), r.stem) << r.path.toStdString();
        EXPECT_EQ(lower_ext(r.path), r.ext) << r.path.toStdString();
        py << py_str(r.path);
    }
    // Same table through os.path.splitext, the reference for these rules.
    const QByteArray out =
        run_python(QStringLiteral("import os,sys\n"
                                  "for p in [%1]:\n"
                                  "    r, e = os.path.splitext(os.path.basename(p))\n"
                                  "    sys.stdout.buffer.write((r + '\\0' + e.lower() + '\\0').encode())")
                       .arg(py.join(u',')));
    const QStringList parts = QString::fromUtf8(out).split(QChar(0));
    ASSERT_EQ(parts.size(), qsizetype(2 * rows.size() + 1));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(parts[qsizetype(2 * i)], rows[i].stem) << rows[i].path.toStdString();
        EXPECT_EQ(parts[qsizetype(2 * i + 1)], rows[i].ext) << rows[i].path.toStdString();
    }
}

TEST(DecodeUserText, MatchesPythonReplaceDecodingWithLineEndsNormalised)
{
    const std::vector<QByteArray> rows = {
        "",
        "plain",
        "a\r\nb\rc\nd",
        "\r",
        "\r\r\n\n",
        "\xEF\xBB\xBFhi",
        "\xEF\xBB\xBF",
        "caf\xC3\xA9 \xF0\x9F\x98\x80",
        "\xFF",
        "a\x80\x80z",
        "a\xC3",
        "\xC0\x80",
        "\xED\xA0\x80",
        "\xF4\x90\x80\x80",
        "\xF8\x88\x80\x80\x80",
        QByteArray("nul\0byte", 8),
        "x\xFE\r\ny",
    };
    QStringList py;
    for (const QByteArray& b : rows)
        py << QStringLiteral("bytes.fromhex('%1')").arg(QString::fromLatin1(b.toHex()));
    const QByteArray out = run_python(
        QStringLiteral("import sys\n"
                       "for b in [%1]:\n"
                       "    t = b.decode('utf-8', 'replace').replace('\\r\\n', '\\n').replace('\\r', '\\n')\n"
                       "    sys.stdout.buffer.write(t.encode('utf-8').hex().encode() + b'\\n')")
            .arg(py.join(u',')));
    const QList<QByteArray> expected = out.split('\n');
    ASSERT_EQ(expected.size(), qsizetype(rows.size() + 1));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(decode_user_text(rows[i]).toUtf8().toHex(), expected[qsizetype(i)])
            << "input " << rows[i].toHex().toStdString();
    }
}

TEST(DecodeUserText, KeepsTheByteOrderMarkAndNeverLosesAnInvalidTail)
{
    EXPECT_EQ(decode_user_text("\xEF\xBB\xBFx"), cp(0xfeff) + "x");
    // A file cut inside a multi-byte character still shows that something
    // was there. How many replacement characters a broken sequence gives is
    // the decoder's business (Python merges a cut sequence into one, Qt gives
    // one per byte); that it gives some, and keeps what follows, is not.
    for (const QByteArray& tail : {QByteArray("\xE2\x82"), QByteArray("\xF0\x9F\x98"), QByteArray("\xC3")}) {
        for (const QByteArray& after : {QByteArray(), QByteArray("z")}) {
            const QString text = decode_user_text("end" + tail + after);
            ASSERT_TRUE(text.startsWith(QStringLiteral("end")) && text.endsWith(QString::fromLatin1(after)))
                << tail.toHex().toStdString();
            const QString middle = text.mid(3, text.size() - 3 - after.size());
            EXPECT_FALSE(middle.isEmpty()) << tail.toHex().toStdString();
            EXPECT_EQ(middle, QString(middle.size(), QChar::ReplacementCharacter)) << tail.toHex().toStdString();
        }
    }
}

// A file read a chunk at a time decodes to what the whole decodes to,
// wherever the chunks are cut: inside a sequence, a broken one, a BOM, a CR LF.
TEST(TextDecoder, PiecesCutAnywhereDecodeAsTheWhole)
{
    std::vector<QByteArray> rows = {
        "caf\xC3\xA9 \xF0\x9F\x98\x80 \xE2\x82\xAC",
        "\xEF\xBB\xBFhi\r\nthere\r",
        "a\x80\x80z\xC3",
        "\xE2\x82z\xF0\x9F\x98\xF0\x9F\x98\x80\x80",
        "\xED\xA0\x80\xF4\x90\x80\x80\xF8\x88\x80\x80\x80",
        QByteArray("nul\0\xFE\r\n\r\r\n", 11),
    };
    // And random bytes biased towards UTF-8 lead and continuation bytes.
    std::uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int r = 0; r < 30; ++r) {
        QByteArray bytes;
        for (int i = 0; i < 40; ++i) {
            static const char pool[] = {'a', ' ', '\r', '\n', '\x80', '\xBF', '\xC3', '\xE2', '\xF0', '\xF4', '\xFF'};
            bytes += pool[next() % sizeof(pool)];
        }
        rows.push_back(bytes);
    }
    for (const QByteArray& bytes : rows) {
        const QString whole = decode_user_text(bytes);
        for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
            for (qsizetype second = cut; second <= bytes.size(); second += 3) {
                TextDecoder decoder(bytes.size(), true);
                decoder.feed(QByteArrayView(bytes).first(cut));
                decoder.feed(QByteArrayView(bytes).sliced(cut, second - cut));
                decoder.feed(QByteArrayView(bytes).sliced(second));
                ASSERT_EQ(decoder.finish(), whole)
                    << bytes.toHex().toStdString() << " cut at " << cut << ", " << second;
                // Counted as it came, unless its line ends were changed after.
                if (bytes.contains('\r'))
                    ASSERT_EQ(decoder.tally(), std::nullopt);
                else
                    ASSERT_EQ(decoder.tally(), tally_text(whole)) << bytes.toHex().toStdString();
            }
        }
        // One byte at a time, the most cuts there can be.
        TextDecoder bytewise;
        for (const char b : bytes)
            bytewise.feed(QByteArrayView(&b, 1));
        EXPECT_EQ(bytewise.finish(), whole) << bytes.toHex().toStdString();
    }
}

// The one-pass tally agrees with the separate counts, also when the text is
// cut in parts counted at once: a part cut in a word or before a low surrogate.
TEST(Counting, TallyAgreesWithTheCountsWhereverThePartsAreCut)
{
    const QString astral = QString::fromUtf16(u"\U0001F600");
    const qsizetype n = 4'500'000;
    const std::vector<QString> texts = {
        QString(),
        QStringLiteral("one two\nthree "),
        QStringLiteral("\n\n") + astral + QStringLiteral(" x") + astral,
        QString(n - 1, u'x') + astral + QString(n - 1, u'y'),  // the middle is a low surrogate in a word
        QString(n, u'a') + QStringLiteral(" ") + QString(n, u'b') + QStringLiteral("\nlast ") + astral,
        QString(n, u'a') + QStringLiteral("\n") + QString(n, u'\n'),
    };
    for (const QString& text : texts) {
        const qsizetype line_start = text.lastIndexOf(u'\n') + 1;
        const TextTally expected {code_point_count(text), word_count(text), text.count(u'\n'),
                                  code_point_count(QStringView(text).mid(line_start))};
        EXPECT_EQ(tally_text(text), expected) << text.size();
        EXPECT_EQ(tally_text(text, 2), expected) << text.size();
        EXPECT_EQ(tally_text(text, 3), expected) << text.size();
    }
}

// Random texts mixing what is counted sixteen units at a time (letters,
// the white space below U+0080, line feeds) with what is not (astral pairs,
// lone surrogates, NEL, NBSP, U+2029), so that blocks of both kinds meet.
TEST(Counting, TallyOfMixedTextsAgreesWithTheCounts)
{
    // Units below U+0080, white or not, and units counted one at a time.
    const QString plain = QStringLiteral("ab \t\n\x1c\x1f\x0b\x0c!\x08\x0e\x7f");
    const std::vector<QString> other = {QString::fromUtf16(u"\U0001F600"),
                                        QString(QChar(0xd800)),
                                        QString(QChar(0xdc00)),
                                        QString(QChar(0x85)),
                                        QString(QChar(0xa0)),
                                        QString(QChar(0x2029)),
                                        QString(QChar(0x3000)),
                                        QString(QChar(0xe9))};
    std::uint32_t seed = 99;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    auto any_of = [&](const QString& units) { return QString(units[qsizetype(next() % quint32(units.size()))]); };
    for (int r = 0; r < 300; ++r) {
        QString text;
        const int length = int(next() % 200);
        // Mostly texts of plain units only, or with one other unit among
        // them, so that whole blocks of plain units come up.
        const quint32 kind = next() % 4;
        for (int i = 0; i < length; ++i)
            text += kind == 0 && next() % 2 ? other[next() % other.size()] : any_of(plain);
        if (kind == 1 && !text.isEmpty())
            text.insert(qsizetype(next() % quint32(text.size())), other[next() % other.size()]);
        const qsizetype line_start = text.lastIndexOf(u'\n') + 1;
        const TextTally expected {code_point_count(text), word_count(text), text.count(u'\n'),
                                  code_point_count(QStringView(text).mid(line_start))};
        ASSERT_EQ(tally_text(text), expected) << text.size();
        // Decoded in two pieces, each counted as it comes.
        const qsizetype cut = text.isEmpty() ? 0 : qsizetype(next() % quint32(text.size()));
        TextDecoder decoder(0, true);
        decoder.feed(text.first(cut).toUtf8());
        decoder.feed(text.sliced(cut).toUtf8());
        if (!text.contains(QChar(0xd800)) && !text.contains(QChar(0xdc00))) {
            ASSERT_EQ(decoder.finish(), text);
            ASSERT_EQ(decoder.tally(), expected);
        }
    }
}

TEST(Counting, CodePointsAndWordsTreatAstralCharactersAsOne)
{
    const QString face = cp(0x1f600);
    const QString high = QString(QChar(0xd800)), low = QString(QChar(0xdc00));
    struct Row {
        QString in;
        qsizetype points, words;
    };
    const std::vector<Row> rows = {
        {"", 0, 0},
        {"   ", 3, 0},
        {"abc", 3, 1},
        {face, 1, 1},
        {"a" + face + "b", 3, 1},
        {face + " " + face, 3, 2},
        {high, 1, 1},
        {high + high, 2, 1},
        {low + high, 2, 1},
        {"a" + cp(0x3000) + "b" + cp(0xa0) + "c", 5, 3},
        {"a" + cp(0x200b) + "b", 3, 1},
        {cp(0x2028) + "x" + cp(0x2029) + "y\t\nz ", 8, 3},
        {"one  two\n\nthree", 15, 3},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(code_point_count(r.in), r.points) << r.in.toStdString();
        EXPECT_EQ(word_count(r.in), r.words) << r.in.toStdString();
    }
}
