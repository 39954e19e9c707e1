// Output written a part at a time must be byte for byte what the whole
// would give, wherever the parts are cut.

#include "core/chunked_output.h"
#include "core/json_text.h"
#include "core/markdown.h"
#include "core/notebook_format.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace voskel;

namespace {

// The text cut into parts of `size` units, starting with one of `first`.
std::vector<QStringView> cut(QStringView text, qsizetype first, qsizetype size)
{
    // Sizes count UTF-16 units, so a cut may fall between the two halves of a surrogate pair.
    // `size` has to be positive, or the loop would never reach the end; an empty text gives no
    // parts.
    std::vector<QStringView> parts;
    // `at += n` runs before `n = size`, so the first step still uses `first`. Five units with
    // first 2 and size 2 give parts of 2, 2 and 1, the last one shortened by std::min.
    for (qsizetype at = 0, n = first; at < text.size(); at += n, n = size)
        parts.push_back(text.sliced(at, std::min(n, text.size() - at)));
    return parts;
}

// The last text mixes both cases: its first two units have no partner, while the last two form one
// pair, so a high surrogate must be judged by the unit that follows it.
const QString TEXTS[] = {
    QString::fromUtf16(u"plain ascii"),
    QString::fromUtf16(u"caf\u00e9 \U0001F600\U0001F4A9 \u4e2d\u6587"),
    QStringLiteral("quote \" back \\ tab \t nul ") + QChar(0) + QStringLiteral(" bell \a del \x7f\n\r\n"),
    // Surrogates without a partner, at the ends and inside.
    QString(QChar(0xd83d)) + QStringLiteral("x") + QChar(0xde00) + QStringLiteral("y") + QChar(0xd83d),
    QString(QChar(0xde00)) + QChar(0xd83d) + QChar(0xd83d) + QChar(0xde00),
};

}  // namespace

TEST(ChunkedOutput, TextCutAnywhereIsWrittenAsTheWhole)
{
    for (const QString& text : TEXTS) {
        QByteArray json;
        append_json_string(json, text);
        // Moving `first` through the whole length puts the first cut at every position, and the
        // last value leaves the text in one part. Size 1 then also splits every pair that is still
        // ahead.
        for (qsizetype first = 1; first <= text.size(); ++first) {
            for (qsizetype size : {qsizetype(1), qsizetype(2), text.size()}) {
                const auto parts = cut(text, first, size);
                const QByteArray plain = collect_output([&](ChunkedOutput& out) {
                    for (QStringView part : parts)
                        out.text(part);
                    // The fourth text ends in a high surrogate. Nothing in the parts tells whether
                    // its other half is still to come, so the end has to be announced.
                    out.end_text();
                });
                EXPECT_EQ(plain, text.toUtf8()) << first << " " << size;
                const QByteArray quoted = collect_output([&](ChunkedOutput& out) {
                    out << "\"";
                    for (QStringView part : parts)
                        out.json_text(part);
                    // The text must be ended before the closing quote is written, so that whatever
                    // a trailing high surrogate turns into lands inside the quotes.
                    out.end_text();
                    out << "\"";
                });
                EXPECT_EQ(quoted, json) << first << " " << size;
            }
        }
    }
}

TEST(ChunkedOutput, ABigTextGoesToTheSinkInBoundedChunksAndStopsAtItsFirstError)
{
    QString text;
    // One round is 8 UTF-16 units but 10 bytes of UTF-8, so the text has 3200000 units and gives
    // 4000000 bytes.
    for (int i = 0; i < 400000; ++i)
        text += QString::fromUtf16(u"line \U0001F600 ");
    QByteArray all;
    qsizetype most = 0;
    int calls = 0;
    // The sink answers 0 for success or an errno value, and finish() hands that value on.
    ChunkedOutput out([&](QByteArrayView bytes) {
        all += bytes;
        most = std::max(most, bytes.size());
        ++calls;
        return 0;
    });
    for (QStringView part : cut(text, 3, 1 << 20))
        out.text(part);
    out.end_text();
    EXPECT_EQ(out.finish(), 0);
    EXPECT_EQ(all, text.toUtf8());
    EXPECT_GT(calls, 2);
    EXPECT_LT(most, 2 * ChunkedOutput::FLUSH_AT);

    // The counter is shared with the first sink, so it has to start again from zero.
    calls = 0;
    ChunkedOutput failing([&](QByteArrayView) {
        ++calls;
        return ENOSPC;
    });
    for (QStringView part : cut(text, 3, 1 << 20))
        failing.text(part);
    // Another FLUSH_AT bytes after the failure give the output a reason to flush again; the count
    // of 1 shows that the sink is left alone after its first error.
    failing << QByteArray(ChunkedOutput::FLUSH_AT, 'x');
    EXPECT_EQ(failing.finish(), ENOSPC);
    EXPECT_EQ(calls, 1);
}

// A notebook and its Markdown written from tabs handed over in pieces equal
// the ones written from whole strings; the line feeds Markdown drops at a
// tab's end may come in pieces of their own.
TEST(ChunkedOutput, NotebookAndMarkdownFromPiecesEqualThemFromWholeTexts)
{
    const TabRecords records = {
        {QStringLiteral("First"), TEXTS[1] + TEXTS[2] + TEXTS[3], QStringLiteral("1.2"), QStringLiteral("Work")},
        {QStringLiteral("Feeds"), QStringLiteral("lead\n\n\n") + QChar(0xd83d) + QStringLiteral("\n\n\n"), std::nullopt,
         std::nullopt},
        {QStringLiteral("Empty"), QString(), std::nullopt, QString()},
    };
    const CategoryRecords categories = {{QStringLiteral("Work"), QStringLiteral("coral"), false}};
    for (qsizetype size : {1, 2, 3, 1000}) {
        TabsToWrite pieces;
        for (const TabRecord& r : records) {
            TabToWrite tab = TabToWrite::of(r);
            // `r` is held by reference and points into `records`, which outlives `pieces`; `size`
            // is copied. Each call cuts the content anew, so the text can be asked for more than
            // once.
            tab.text = [&r, size](const auto& part) {
                for (QStringView piece : cut(r.content, 1, size))
                    part(piece);
            };
            pieces.push_back(tab);
        }
        EXPECT_EQ(collect_output([&](ChunkedOutput& out) { write_notebook_document(out, pieces, categories, 1); }),
                  notebook_document(records, categories, 1))
            << size;
        const QByteArray markdown = collect_output([&](ChunkedOutput& out) { write_markdown(out, pieces); });
        QByteArray expected;
        for (const TabRecord& r : records) {
            // Feeds are chopped from the end only. The second tab keeps its first three, because a
            // lone surrogate follows them, and loses the last three.
            QString content = r.content;
            while (content.endsWith(u'\n'))
                content.chop(1);
            expected += (expected.isEmpty() ? QString() : QStringLiteral("\n")).toUtf8() +
                (MD_MARKER_OPEN + r.name + (r.category && !r.category->isEmpty() ? " | " + *r.category : QString()) +
                 MD_MARKER_CLOSE + "\n\n" + content + "\n")
                    .toUtf8();
        }
        EXPECT_EQ(markdown, expected) << size;
    }
}
