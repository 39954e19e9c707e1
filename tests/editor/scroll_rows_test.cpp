// The scroll bar counts rows as they are on screen under word wrap: counted
// for what was laid out, estimated for the rest, and kept right through edits
// without counting the whole text again.

#include "editor/note_editor.h"
#include "editor/paragraph_layouts.h"
#include "editor/text_buffer.h"
#include "support/qstring_print.h"
#include "tabs/fake_host.h"
#include "tabs/tab_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTest>

namespace voskel {
namespace {

using testing::FakeHost;

// Lines of every kind: empty, short, a few rows, and longer than a piece.
QString mixed_text(int lines, quint32 seed)
{
    QRandomGenerator random(seed);
    QString text;
    for (int i = 0; i < lines; ++i) {
        const int kind = int(random.bounded(10));
        const int words = kind < 2 ? 0 : kind < 6 ? 3 : kind < 9 ? 40 : 900;
        for (int w = 0; w < words; ++w)
            text += QStringLiteral("word%1 ").arg(w % 13);
        text += u'\n';
    }
    return text;
}

qsizetype laid_out_rows(ParagraphLayouts& layouts)
{
    qsizetype rows = 0;
    Paragraph p;
    do {
        rows += layouts.layout(p)->lineCount();
    } while (layouts.next(p));
    return rows;
}

ParagraphLayouts& formatted(ParagraphLayouts& layouts)
{
    layouts.set_format(QFontDatabase::systemFont(QFontDatabase::FixedFont), 40, true, 300);
    return layouts;
}

TEST(ScrollRows, AreEstimatedThenCountedAndFindEachParagraphAgain)
{
    TextBuffer buffer(mixed_text(3000, 7));
    ParagraphLayouts layouts(buffer);
    formatted(layouts);
    const qsizetype estimate = layouts.total_rows();
    const qsizetype rows = laid_out_rows(layouts);
    EXPECT_GT(rows, layouts.total());  // wrapped rows, not paragraphs
    EXPECT_NEAR(double(estimate), double(rows), rows * 0.25);
    // Once everything was seen the count is exact, and each paragraph's
    // first row leads back to it.
    EXPECT_EQ(layouts.total_rows(), rows);
    Paragraph p;
    do {
        const auto [found, row] = layouts.at_row(layouts.rows_before(p));
        if (p.piece == 0) {
            ASSERT_EQ(found, p) << p.line;
            EXPECT_EQ(row, 0);
        } else {
            ASSERT_EQ(found.line, p.line);
        }
    } while (layouts.next(p));
    EXPECT_EQ(layouts.at_row(rows + 50).first, layouts.last());
}

TEST(ScrollRows, FollowEditsAsACountFromScratchWould)
{
    // Edits that add and remove lines within a block, across blocks, and
    // enough at once to split one: after each, the kept count agrees with a
    // fresh count of the same text (estimates only, nothing laid out).
    TextBuffer buffer(mixed_text(2500, 11));
    ParagraphLayouts layouts(buffer);
    buffer.on_change = [&](const TextBuffer::Change& change) { layouts.on_change(change); };
    formatted(layouts);
    QRandomGenerator random(5);
    for (int step = 0; step < 60; ++step) {
        const qsizetype from = random.bounded(int(buffer.size()) + 1);
        const qsizetype to = std::min(buffer.size(), from + qsizetype(random.bounded(step % 5 == 0 ? 60000 : 40)));
        const QString inserted = step % 7 == 0 ? mixed_text(1500, quint32(step)) : QStringLiteral("ab\ncd ");
        buffer.replace(from, to, inserted);
        TextBuffer copy(buffer.to_string());
        ParagraphLayouts fresh(copy);
        formatted(fresh);
        ASSERT_EQ(layouts.total_rows(), fresh.total_rows()) << "step " << step;
        const qsizetype line = buffer.line_of(from);
        ASSERT_EQ(layouts.rows_before({line, 0}), fresh.rows_before({line, 0})) << "step " << step;
    }
}

TEST(ScrollRows, TheBarMovesTheViewByRowsOnScreen)
{
    // The first half wraps to many rows a line, the second half to one: the
    // middle of the bar is inside the first half, where the middle row is.
    const QString words = QStringLiteral("xxxxxxxxx ").repeated(40);
    QString text;
    for (int i = 0; i < 150; ++i)
        text += QStringLiteral("%1 %2\n").arg(i).arg(words);
    for (int i = 150; i < 300; ++i)
        text += QStringLiteral("%1\n").arg(i);
    FakeHost host;
    TabPage page(nullptr, &host, QStringLiteral("n"), text, QStringLiteral("word"),
                 QFontDatabase::systemFont(QFontDatabase::FixedFont));
    page.resize(500, 300);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    NoteEditor* editor = page.text();
    QScrollBar* bar = editor->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 600);

    bar->setValue(bar->maximum() / 2);
    QApplication::processEvents();
    const qsizetype top_line = editor->buffer().line_of(editor->offset_at(QPoint(1, 1)));
    EXPECT_GT(top_line, 60);
    EXPECT_LT(top_line, 130);

    // The end of the text brings the bar to its end, and the start to 0.
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    EXPECT_GE(bar->value(), bar->maximum() - 1);
    EXPECT_TRUE(editor->cursor_rect().isValid());
    QTest::keyClick(editor, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(bar->value(), 0);
}

}  // namespace
}  // namespace voskel
