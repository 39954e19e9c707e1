// Text that does not come from plain keys: composed through an input method,
// and the cursor and selection placed with the mouse.

#include "editor/note_editor.h"
#include "support/qstring_print.h"
#include "support/wait_until.h"
#include "tabs/fake_host.h"
#include "tabs/tab_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QScrollBar>
#include <QTest>
#include <QTextCharFormat>

#include <memory>

namespace voskel {
namespace {

using testing::FakeHost;
using testing::wait_until;

// An anchor and a cursor position.
std::pair<qsizetype, qsizetype> span(qsizetype anchor, qsizetype position)
{
    return {anchor, position};
}

class EditorInput : public ::testing::Test {
protected:
    void open(const QString& text, int width = 400, int height = 300)
    {
        page = std::make_unique<TabPage>(nullptr, &host, QStringLiteral("n"), text);
        page->resize(width, height);
        editor = page->text();
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    }

    void place(qsizetype anchor, qsizetype position)
    {
        TextCursor cursor(&editor->buffer(), anchor);
        cursor.set_position(position, QTextCursor::KeepAnchor);
        editor->set_text_cursor(cursor);
    }
    std::pair<qsizetype, qsizetype> selection() const
    {
        const TextCursor cursor = editor->text_cursor();
        return {cursor.anchor(), cursor.position()};
    }

    // What an input method sends: text being composed, or text committed
    // in place of the units [cursor + from, cursor + from + length).
    void compose(const QString& preedit)
    {
        QInputMethodEvent event(preedit, {});
        QApplication::sendEvent(editor, &event);
    }
    void commit(const QString& text, int from = 0, int length = 0)
    {
        QInputMethodEvent event;
        event.setCommitString(text, from, length);
        QApplication::sendEvent(editor, &event);
    }
    QVariant query(Qt::InputMethodQuery what) const { return static_cast<QWidget*>(editor)->inputMethodQuery(what); }

    QWidget* view() const { return editor->viewport(); }
    QPoint point_of(qsizetype offset) const { return editor->cursor_rect(offset).center(); }
    void undo() { QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier); }

    FakeHost host;
    std::unique_ptr<TabPage> page;
    NoteEditor* editor = nullptr;
};

// ---- input methods ----------------------------------------------------------

TEST_F(EditorInput, ComposedTextEntersTheTextOnlyWhenCommittedAsOneUndoStep)
{
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("ab")));
    place(2, 2);
    const QRectF before = query(Qt::ImCursorRectangle).toRectF();
    ASSERT_FALSE(before.isEmpty());

    compose(QStringLiteral("n"));
    compose(QStringLiteral("ni"));
    const QRectF during_ni = query(Qt::ImCursorRectangle).toRectF();
    compose(QStringLiteral("nih"));
    EXPECT_EQ(editor->content(), QStringLiteral("ab"));
    EXPECT_FALSE(page->dirty());
    EXPECT_FALSE(editor->is_undo_available());
    // The input method is told the text without its own composition, and
    // sees the caret after what it composes.
    EXPECT_EQ(query(Qt::ImSurroundingText).toString(), QStringLiteral("ab"));
    EXPECT_EQ(query(Qt::ImCursorPosition).toInt(), 2);
    const QRectF during_nih = query(Qt::ImCursorRectangle).toRectF();
    EXPECT_GT(during_ni.x(), before.x());
    EXPECT_GT(during_nih.x(), during_ni.x());
    EXPECT_EQ(during_nih.y(), before.y());
    EXPECT_EQ(during_nih.toRect(), editor->cursor_rect().translated(view()->pos()));

    commit(QStringLiteral("你"));
    EXPECT_EQ(editor->content(), QStringLiteral("ab你"));
    EXPECT_EQ(editor->text_cursor().position(), 3);
    EXPECT_TRUE(page->dirty());
    EXPECT_EQ(query(Qt::ImSurroundingText).toString(), QStringLiteral("ab你"));
    EXPECT_EQ(query(Qt::ImCursorPosition).toInt(), 3);
    EXPECT_EQ(query(Qt::ImCursorRectangle).toRectF().toRect(), editor->cursor_rect().translated(view()->pos()));

    undo();
    EXPECT_EQ(editor->content(), QStringLiteral("ab"));
    EXPECT_FALSE(editor->is_undo_available());
    EXPECT_EQ(editor->text_cursor().position(), 2);
}

// Composed text is drawn as the input method asks (an underline here), not
// as text already typed, with the caret where it says.
TEST_F(EditorInput, ComposedTextIsDrawnWithTheInputMethodsFormatsAndCaret)
{
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("ab")));
    place(2, 2);
    editor->setFocus();
    const auto shown = [this] {
        QApplication::processEvents();
        return view()->grab().toImage();
    };
    QInputMethodEvent bare(QStringLiteral("nih"), {{QInputMethodEvent::Cursor, 1, 1, {}}});
    QApplication::sendEvent(editor, &bare);
    const QImage plain = shown();

    QTextCharFormat underline;
    underline.setFontUnderline(true);
    QInputMethodEvent underlined(
        QStringLiteral("nih"),
        {{QInputMethodEvent::TextFormat, 0, 3, underline}, {QInputMethodEvent::Cursor, 1, 1, {}}});
    QApplication::sendEvent(editor, &underlined);
    EXPECT_NE(shown(), plain) << "the underline is drawn";
    const QRect caret = editor->cursor_rect();
    commit(QString());
    compose(QStringLiteral("n"));
    EXPECT_EQ(editor->cursor_rect().x(), caret.x()) << "the caret after the first composed letter";
}

TEST_F(EditorInput, CompositionAbandonedLeavesTheTextAsItWas)
{
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("one\ntwo")));
    place(5, 5);
    const QRect caret = editor->cursor_rect();
    compose(QStringLiteral("ka"));
    compose(QString());
    EXPECT_EQ(editor->content(), QStringLiteral("one\ntwo"));
    EXPECT_EQ(editor->cursor_rect(), caret);
    EXPECT_FALSE(editor->is_undo_available());
    // Keys type where the caret was.
    QTest::keyClicks(editor, QStringLiteral("x"));
    EXPECT_EQ(editor->content(), QStringLiteral("one\ntxwo"));
}

TEST_F(EditorInput, ClickWhileComposingEndsTheComposition)
{
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("first line\nsecond line")));
    place(10, 10);
    const QPoint in_second = point_of(14);
    const QPoint later_in_second = point_of(19);
    compose(QStringLiteral("nihao"));
    QTest::mouseClick(view(), Qt::LeftButton, {}, in_second);
    EXPECT_EQ(selection(), span(14, 14));
    // The caret is drawn where the click put it, not a composition's width
    // further on, and the next click lands where it is made.
    EXPECT_EQ(editor->cursor_rect().center(), in_second);
    QTest::mouseClick(view(), Qt::LeftButton, {}, later_in_second);
    EXPECT_EQ(selection(), span(19, 19));
    EXPECT_EQ(editor->content(), QStringLiteral("first line\nsecond line"));
    EXPECT_EQ(query(Qt::ImCursorRectangle).toRectF().toRect(), editor->cursor_rect().translated(view()->pos()));
    // Typing goes on at the caret.
    QTest::keyClicks(editor, QStringLiteral("x"));
    EXPECT_EQ(editor->content(), QStringLiteral("first line\nsecond lxine"));
}

TEST_F(EditorInput, QueriesDescribeTheCaretsLine)
{
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("first\nsecond line\nthird")));
    place(2, 9);  // from "first" into "second line"
    EXPECT_EQ(query(Qt::ImSurroundingText).toString(), QStringLiteral("second line"));
    EXPECT_EQ(query(Qt::ImCursorPosition).toInt(), 3);
    // The anchor is on another line: the input method sees the line's start.
    EXPECT_EQ(query(Qt::ImAnchorPosition).toInt(), 0);
    EXPECT_EQ(query(Qt::ImCurrentSelection).toString(), QStringLiteral("rst\nsec"));
    EXPECT_EQ(query(Qt::ImAbsolutePosition).toLongLong(), 9);
    EXPECT_EQ(query(Qt::ImTextBeforeCursor).toString(), QStringLiteral("sec"));
    EXPECT_EQ(query(Qt::ImTextAfterCursor).toString(), QStringLiteral("ond line"));
    EXPECT_EQ(query(Qt::ImCursorRectangle).toRectF().toRect(), editor->cursor_rect().translated(view()->pos()));
    EXPECT_TRUE(query(Qt::ImEnabled).toBool());
}

TEST_F(EditorInput, ReplacementCommitsReplaceUnitsAroundTheCursor)
{
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("abc")));
    place(3, 3);
    // A correction of the letter before the cursor.
    commit(QStringLiteral("X"), -1, 1);
    EXPECT_EQ(editor->content(), QStringLiteral("abX"));
    EXPECT_EQ(editor->text_cursor().position(), 3);
    undo();
    EXPECT_EQ(editor->content(), QStringLiteral("abc"));

    // Two letters before the cursor replaced by three; one after, removed.
    place(2, 2);
    commit(QStringLiteral("xyz"), -2, 2);
    EXPECT_EQ(editor->content(), QStringLiteral("xyzc"));
    EXPECT_EQ(editor->text_cursor().position(), 3);
    commit(QString(), 0, 1);
    EXPECT_EQ(editor->content(), QStringLiteral("xyz"));
    undo();
    EXPECT_EQ(editor->content(), QStringLiteral("xyzc"));
    undo();
    EXPECT_EQ(editor->content(), QStringLiteral("abc"));
}

// ---- mouse ------------------------------------------------------------------

TEST_F(EditorInput, ClickPlacesTheCursor)
{
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("alpha beta\ngamma delta\n\nend")));
    for (const qsizetype offset : {0, 3, 6, 10, 11, 16, 22, 23, 26}) {
        place(1, 2);
        QTest::mouseClick(view(), Qt::LeftButton, {}, point_of(offset));
        EXPECT_EQ(selection(), span(offset, offset)) << offset;
    }
    // Past the end of a line: the line's end.
    QTest::mouseClick(view(), Qt::LeftButton, {}, QPoint(view()->width() - 5, point_of(13).y()));
    EXPECT_EQ(selection(), span(22, 22));
}

TEST_F(EditorInput, DoubleClickSelectsAWordAndTripleClickALine)
{
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("alpha beta\ngamma delta")));
    const QPoint in_beta = point_of(8);
    QTest::mouseClick(view(), Qt::LeftButton, {}, in_beta);
    QTest::mouseDClick(view(), Qt::LeftButton, {}, in_beta);
    EXPECT_EQ(editor->text_cursor().selected_text(), QStringLiteral("beta"));
    QTest::mouseRelease(view(), Qt::LeftButton, {}, in_beta);
    EXPECT_EQ(editor->text_cursor().selected_text(), QStringLiteral("beta"));

    // A line is selected with its line feed, as it is copied or moved whole.
    QTest::mouseClick(view(), Qt::LeftButton, {}, in_beta);
    EXPECT_EQ(editor->text_cursor().selected_text(), QStringLiteral("alpha beta\n"));

    // A double click held and dragged selects whole words.
    QTest::mouseClick(view(), Qt::LeftButton, {}, point_of(13));
    QTest::mouseDClick(view(), Qt::LeftButton, {}, point_of(13));
    EXPECT_EQ(editor->text_cursor().selected_text(), QStringLiteral("gamma"));
    QTest::mouseMove(view(), point_of(19));
    EXPECT_EQ(editor->text_cursor().selected_text(), QStringLiteral("gamma delta"));
    QTest::mouseMove(view(), point_of(2));
    EXPECT_EQ(editor->text_cursor().selected_text(), QStringLiteral("alpha beta\ngamma"));
    QTest::mouseRelease(view(), Qt::LeftButton, {}, point_of(2));
    EXPECT_EQ(selection(), span(16, 0));
}

TEST_F(EditorInput, ShiftClickMovesTheCursorAndKeepsTheAnchor)
{
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("alpha beta\ngamma delta")));
    QTest::mouseClick(view(), Qt::LeftButton, {}, point_of(2));
    QTest::mouseClick(view(), Qt::LeftButton, Qt::ShiftModifier, point_of(14));
    EXPECT_EQ(selection(), span(2, 14));
    QTest::mouseClick(view(), Qt::LeftButton, Qt::ShiftModifier, point_of(1));
    EXPECT_EQ(selection(), span(2, 1));
    // A selection made with the keyboard extends the same way.
    place(6, 8);
    QTest::mouseClick(view(), Qt::LeftButton, Qt::ShiftModifier, point_of(20));
    EXPECT_EQ(selection(), span(6, 20));
}

TEST_F(EditorInput, DragWithTheButtonHeldSelects)
{
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("alpha beta\ngamma delta")));
    QTest::mousePress(view(), Qt::LeftButton, {}, point_of(1));
    QTest::mouseMove(view(), point_of(4));
    EXPECT_EQ(selection(), span(1, 4));
    QTest::mouseMove(view(), point_of(15));
    EXPECT_EQ(selection(), span(1, 15));
    QTest::mouseMove(view(), point_of(0));
    EXPECT_EQ(selection(), span(1, 0));
    QTest::mouseRelease(view(), Qt::LeftButton, {}, point_of(3));
    EXPECT_EQ(selection(), span(1, 0));
    // Moving without the button selects nothing more.
    QTest::mouseMove(view(), point_of(8));
    EXPECT_EQ(selection(), span(1, 0));
}

TEST_F(EditorInput, DragPastTheBottomScrollsAndSelectsOn)
{
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    ASSERT_NO_FATAL_FAILURE(open(text, 300, 200));
    place(0, 0);
    QTest::mousePress(view(), Qt::LeftButton, {}, point_of(2));
    QTest::mouseMove(view(), QPoint(20, view()->height() + 30));
    ASSERT_TRUE(wait_until([&] { return editor->verticalScrollBar()->value() > 20; }));
    QTest::mouseRelease(view(), Qt::LeftButton, {}, QPoint(20, view()->height() + 30));
    const auto [anchor, position] = selection();
    EXPECT_EQ(anchor, 2);
    EXPECT_GT(editor->cursor_line(), 20);
    // The cursor is in view, at the bottom of it.
    EXPECT_FALSE(editor->cursor_rect().isEmpty());
    EXPECT_EQ(position, editor->text_cursor().position());
}

TEST_F(EditorInput, APressInsideTheSelectionKeepsItForDraggingAndAClickThereMovesTheCaret)
{
    // The drag itself needs a platform that drags (tried under X); what the
    // press and the pointer do around it is the same everywhere.
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("alpha beta\ngamma delta")));
    place(0, 5);  // "alpha"
    QTest::mousePress(view(), Qt::LeftButton, {}, point_of(2));
    QTest::mouseMove(view(), point_of(2) + QPoint(QApplication::startDragDistance() + 4, 0));
    QTest::mouseMove(view(), point_of(16));
    QTest::mouseRelease(view(), Qt::LeftButton, {}, point_of(16));
    EXPECT_EQ(selection(), span(0, 5));  // not selected anew by the pointer
    EXPECT_EQ(editor->content(), QStringLiteral("alpha beta\ngamma delta"));

    QTest::mouseClick(view(), Qt::LeftButton, {}, point_of(2));
    EXPECT_EQ(selection(), span(2, 2));
}

}  // namespace
}  // namespace voskel
