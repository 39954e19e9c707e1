// What the user sees of the editor through the event loop: sideways
// scrolling, rows that wrap, text read right to left, the margins, the
// context menu from the keyboard and what a change paints again.

#include "editor/note_editor.h"
#include "support/qstring_print.h"
#include "tabs/fake_host.h"
#include "tabs/tab_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QLineEdit>
#include <QMenu>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <iterator>
#include <memory>

namespace voskel {
namespace {

using testing::FakeHost;

// A page on screen, in a monospaced font, with the given wrap.
struct ShownPage {
    // The default size is narrow enough for long lines to wrap; a test that needs a particular
    // width passes its own.
    explicit ShownPage(const QString& text, const QString& wrap = QStringLiteral("word"), QSize size = {400, 300})
        : page(nullptr, &host, QStringLiteral("n"), text, wrap, QFontDatabase::systemFont(QFontDatabase::FixedFont))
    {
        page.resize(size);
        page.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&page));
        editor = page.text();
        editor->setFocus();
        put_cursor(0);
        QApplication::processEvents();
    }
    void put_cursor(qsizetype at) { editor->set_text_cursor(TextCursor(&editor->buffer(), at)); }
    qsizetype position() const { return editor->text_cursor().position(); }

    // The page is given the host's address, so the host is declared first and destroyed last.
    FakeHost host;
    TabPage page;
    NoteEditor* editor = nullptr;
};

// The rectangles the view paints.
class PaintSpy : public QObject {
public:
    // Grows with each paint event until a test clears it, so several small paints count the same
    // as one large one.
    QRegion painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Checking the type first makes the cast valid. Returning false lets the event go on to
        // the viewport, which still paints as usual.
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

TEST(EditorView, NoWrapScrollsSidewaysToTheCaretAndByTheWheel)
{
    // 310 characters, far more than a page 400 pixels wide can show, so there is something to
    // scroll to.
    const QString line = QStringLiteral("start ") + QString(300, u'x') + QStringLiteral(" end");
    ShownPage shown(line + QStringLiteral("\nshort"), QStringLiteral("none"));
    QScrollBar* bar = shown.editor->horizontalScrollBar();
    EXPECT_GT(bar->maximum(), 0) << "the bar has a handle as soon as the long row is shown";

    QTest::keyClick(shown.editor, Qt::Key_End);
    EXPECT_EQ(shown.position(), line.size());
    EXPECT_GT(bar->value(), 0);
    // The rectangle is in the viewport's coordinates, so it can be tested against the viewport's
    // own rect without mapping.
    const QRect caret = shown.editor->cursor_rect();
    EXPECT_TRUE(shown.editor->viewport()->rect().contains(caret.center())) << "the caret is in view";

    QTest::keyClick(shown.editor, Qt::Key_Home);
    EXPECT_EQ(bar->value(), 0);

    // The wheel with Shift, and a tilt, scroll sideways.
    const QPointF middle = shown.editor->viewport()->rect().center();
    const QPointF global = shown.editor->viewport()->mapToGlobal(middle);
    // 120 is one notch of an ordinary wheel, and the negative sign means down, or to the right
    // when the movement is sideways. sendEvent handles the event before it returns, so the bar can
    // be read on the next line.
    QWheelEvent shifted(middle, global, {}, {0, -120}, Qt::NoButton, Qt::ShiftModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(shown.editor->viewport(), &shifted);
    const int after_shift = bar->value();
    EXPECT_GT(after_shift, 0);
    // The tilt carries its movement in x and needs no modifier. It starts from where the shifted
    // wheel stopped, so the bar has to go beyond `after_shift`.
    QWheelEvent tilt(middle, global, {}, {-120, 0}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(shown.editor->viewport(), &tilt);
    EXPECT_GT(bar->value(), after_shift);
}

// A long line without wrapping is one row, however long: Home and End go to
// its edges and keep the caret in view, Down leaves it for the next line, a
// press finds the character under it, and so it stays after wrapping was on
// and off again.
TEST(EditorView, ALongLineWithoutWrapIsOneRow)
{
    QString words;
    for (int i = 0; words.size() < 40000; ++i)
        words += QStringLiteral("w%1 ").arg(i % 1000);
    // Two lines offer no place to break and the third has a space every few characters, so neither
    // length nor spaces may split the row.
    for (const QString& line : {QString(10000, u'x'), QString(40000, u'x'), words}) {
        ShownPage shown(line + QStringLiteral("\nnext"), QStringLiteral("none"));
        QScrollBar* bar = shown.editor->horizontalScrollBar();
        for (int pass = 0; pass < 2; ++pass) {
            // The top of the line's only row, taken with the caret at the start; later places on
            // the line are compared with it, so a line split into rows would show as a different
            // top.
            const int row = shown.editor->cursor_rect().top();
            QTest::keyClick(shown.editor, Qt::Key_End);
            QApplication::processEvents();
            EXPECT_EQ(shown.position(), line.size());
            const QRect end = shown.editor->cursor_rect();
            EXPECT_EQ(end.top(), row) << line.size();
            EXPECT_TRUE(shown.editor->viewport()->rect().contains(end.center())) << line.size();
            EXPECT_GE(bar->maximum(), bar->value());
            // One pixel to the right of the caret is past the last character, and the nearest
            // offset there is still the line's end, not the start of "next".
            EXPECT_EQ(shown.editor->offset_at(end.center() + QPoint(1, 0)), line.size());
            QTest::keyClick(shown.editor, Qt::Key_Left);
            EXPECT_EQ(shown.position(), line.size() - 1);
            // A press a third of the way along finds the character there.
            shown.put_cursor(line.size() / 3);
            // The caret moved far along the line, so pending events are handled before its
            // rectangle is used as the place to look up.
            QApplication::processEvents();
            const QRect third = shown.editor->cursor_rect();
            EXPECT_EQ(third.top(), row);
            // One pixel right of the caret is within the left part of the next character, so the
            // nearest offset is the caret's own: 3333 in the line of 10000.
            EXPECT_EQ(shown.editor->offset_at(third.topLeft() + QPoint(1, 2)), line.size() / 3);
            QTest::keyClick(shown.editor, Qt::Key_Home);
            EXPECT_EQ(shown.position(), 0);
            EXPECT_EQ(bar->value(), 0);
            QTest::keyClick(shown.editor, Qt::Key_Down);
            EXPECT_EQ(shown.editor->cursor_line(), 2);
            EXPECT_GT(shown.editor->cursor_rect().top(), row);
            QTest::keyClick(shown.editor, Qt::Key_Up);
            EXPECT_EQ(shown.editor->cursor_line(), 1);
            shown.editor->set_wrap(true);
            shown.editor->set_wrap(false);
            QApplication::processEvents();
        }
    }
}

// However long, a paragraph wraps where wrapping breaks it and nowhere else:
// its rows start where one layout of the whole paragraph starts them, with
// or without spaces to break at, and still do after an edit in its middle.
TEST(EditorView, ALongParagraphWrapsOnlyWhereWrappingBreaksIt)
{
    // Adds whole words until the text has at least `size` characters, so it may be slightly longer
    // than asked and ends with a space.
    auto prose = [](int size, auto word) {
        QString text;
        for (int i = 0; text.size() < size; ++i)
            text += word(i);
        return text;
    };
    const QString texts[] = {
        prose(3000, [](int i) { return QStringLiteral("word%1 ").arg(i % 97); }),
        prose(10000, [](int i) { return QStringLiteral("word%1 ").arg(i % 97); }),
        prose(30000, [](int i) { return QStringLiteral("w%1 ").arg(QString(i % 13, u'x')); }),
        // Words of one length never fall back into step once shifted.
        prose(30000, [](int) { return QStringLiteral("abcd "); }),
        QString(20000, u'7'),
    };
    // Edits that move, merge and cut the pieces a long line is laid out in.
    const std::function<void(ShownPage&)> edits[] = {
        [](ShownPage&) {},
        [](ShownPage& shown) {
            // line_end(0) is the end of the first line, so the words go into the middle of the
            // paragraph and everything after them shifts.
            shown.put_cursor(shown.editor->buffer().line_end(0) / 2);
            shown.editor->insert_text(QStringLiteral("inserted words "));
        },
        [](ShownPage& shown) { shown.editor->replace_range(1000, 7500, QString()); },
        [](ShownPage& shown) {
            // Nine thousand characters without a space are one word far wider than a row, so it
            // has to be broken between characters in the midst of ordinary prose.
            shown.put_cursor(2000);
            shown.editor->insert_text(QString(9000, u'y') + QStringLiteral(" z"));
        },
    };
    for (const QString& text : texts) {
        ShownPage shown(text + QStringLiteral("\nnext"));
        // The edits build on each other: each pass changes the paragraph the previous one left, in
        // the same page.
        for (size_t pass = 0; pass < std::size(edits); ++pass) {
            // The third edit cuts text beyond what the paragraph of about 3000 characters holds,
            // so that one stops after the first two passes.
            if (text.size() < 10000 && pass > 1)
                break;
            edits[pass](shown);
            shown.put_cursor(0);
            // Read after the edit, so the reference layout is of the paragraph as it now stands.
            const QString paragraph = shown.editor->buffer().line_text(0);
            QTextLayout whole(paragraph, shown.editor->font());
            QTextOption option;
            // Rows break between words where they can and inside a word where it is wider than a
            // row. The reference must use the same rule, font and width as the view, or the starts
            // could not be compared.
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            whole.setTextOption(option);
            whole.beginLayout();
            // Each row needs its width before the next is created, because the next one starts
            // where the previous ended. createLine gives an invalid line once the text is used up,
            // which ends the loop.
            for (QTextLine row = whole.createLine(); row.isValid(); row = whole.createLine())
                row.setLineWidth(shown.editor->viewport()->width());
            whole.endLayout();
            // Where each row starts, as Home finds it after each Down.
            QList<qsizetype> starts {0};
            QTest::keyClick(shown.editor, Qt::Key_Home);
            // The limit keeps the test from running on forever should the caret never leave the
            // paragraph. Counting starts at 1 because the first row's start, 0, is already in the
            // list.
            for (int row = 1; row < 5000; ++row) {
                QTest::keyClick(shown.editor, Qt::Key_Down);
                // The caret has reached "next", so the paragraph has no more rows.
                if (shown.editor->cursor_line() != 1)
                    break;
                // Down may land away from the row's start; Home makes the position recorded below
                // the start itself.
                QTest::keyClick(shown.editor, Qt::Key_Home);
                starts << shown.position();
            }
            QList<qsizetype> expected;
            for (int i = 0; i < whole.lineCount(); ++i)
                expected << whole.lineAt(i).textStart();
            // Comparing the whole lists checks the number of rows as well as each start, so an
            // extra break and a missing one both fail.
            EXPECT_EQ(starts, expected) << paragraph.size() << " pass " << pass;
        }
    }
}

TEST(EditorView, EndOnARowWrappedWithoutASpaceGoesToItsLastCharacter)
{
    const QString digits = QString(200, u'7');
    ShownPage shown(digits, QStringLiteral("word"), {200, 300});
    QTextLayout whole(digits, shown.editor->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    whole.setTextOption(option);
    whole.beginLayout();
    // One row is enough: its length tells how many digits fit into the viewport's width.
    whole.createLine().setLineWidth(shown.editor->viewport()->width());
    whole.endLayout();
    const QRect start = shown.editor->cursor_rect();
    QTest::keyClick(shown.editor, Qt::Key_End);
    const qsizetype end = shown.position();
    // Taken straight after End. The same offset is both the end of the first row and the start of
    // the second, so the position alone cannot tell on which row the caret is drawn.
    const QRect at_end = shown.editor->cursor_rect();
    EXPECT_EQ(end, whole.lineAt(0).textLength()) << "after the row's last digit";
    EXPECT_EQ(at_end.top(), start.top()) << "the caret is still drawn on the first row";
    EXPECT_GT(at_end.left(), shown.editor->viewport()->width() - 30) << "at the row's right edge";

    // One more character is the next row's first: Right moves the caret there.
    QTest::keyClick(shown.editor, Qt::Key_Right);
    // `end` is already the offset before the second row's first digit, so Right passes that digit
    // and does not stop at `end` again.
    EXPECT_EQ(shown.position(), end + 1);
    QTest::keyClick(shown.editor, Qt::Key_Left);
    QTest::keyClick(shown.editor, Qt::Key_Home);
    // Left returned to `end` from the second row, so Home finds the caret already at that row's
    // start and leaves it there.
    EXPECT_EQ(shown.position(), end) << "the place between the rows, now on the second row";
    QTest::keyClick(shown.editor, Qt::Key_Up);
    QTest::keyClick(shown.editor, Qt::Key_End);
    QTest::keyClick(shown.editor, Qt::Key_Home);
    // End leaves the caret at `end` once more, but on the first row. If Home took it to be on the
    // second, it would stay at `end` and never reach 0.
    EXPECT_EQ(shown.position(), 0) << "Home after End goes back to the row's start";
}

TEST(EditorView, LeftAndRightMoveAsRightToLeftTextIsShown)
{
    // "abc", then a Hebrew line of two words.
    const QString hebrew = QStringLiteral("\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd");
    ShownPage shown(QStringLiteral("abc\n") + hebrew);
    // "abc" and its line feed take offsets 0 to 3, so the Hebrew line starts at 4.
    const qsizetype line_start = 4;
    shown.put_cursor(line_start);
    const int x_start = shown.editor->cursor_rect().x();
    QTest::keyClick(shown.editor, Qt::Key_Left);
    EXPECT_EQ(shown.position(), line_start + 1) << "Left goes on into the line";
    EXPECT_LT(shown.editor->cursor_rect().x(), x_start) << "and the caret moves left";
    QTest::keyClick(shown.editor, Qt::Key_Right);
    EXPECT_EQ(shown.position(), line_start);
    QTest::keyClick(shown.editor, Qt::Key_Right);
    // Offset 3 is the end of "abc", before the line feed: to the right means backwards in the text
    // here, even across lines.
    EXPECT_EQ(shown.position(), 3) << "Right at the line's right edge goes back to the line above";

    shown.put_cursor(line_start);
    QTest::keyClick(shown.editor, Qt::Key_Left, Qt::ControlModifier);
    // Four letters and the space come before the second word, hence 5.
    EXPECT_EQ(shown.position(), line_start + 5) << "Ctrl+Left goes to the next word, to the left";
    QTest::keyClick(shown.editor, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(shown.position(), line_start);

    // Backspace and Delete keep to the order of the text.
    shown.put_cursor(line_start + 1);
    QTest::keyClick(shown.editor, Qt::Key_Backspace);
    EXPECT_EQ(shown.editor->content(), QStringLiteral("abc\n") + hebrew.mid(1));
}

TEST(EditorView, TheSelectedLineFeedOfARightToLeftLineIsMarkedAtItsLeftEnd)
{
    const QString hebrew = QStringLiteral("\u05e9\u05dc\u05d5\u05dd");
    ShownPage shown(hebrew + QStringLiteral("\nabc"));
    // Selecting everything takes in the line feed, which has no glyph of its own and has to be
    // shown by a mark.
    shown.page._select_all();
    QApplication::processEvents();
    const QImage image = shown.editor->viewport()->grab().toImage();
    const QColor highlight = shown.editor->palette().color(QPalette::Highlight);
    // The end of a line read from right to left is the left edge of its text, so the mark is
    // looked for to the left of this rectangle.
    const QRect end = shown.editor->cursor_rect(hebrew.size());
    ASSERT_TRUE(end.isValid());
    EXPECT_GT(end.x(), shown.editor->viewport()->width() / 2) << "the line is drawn from the right";
    EXPECT_EQ(image.pixelColor(end.x() - 3, end.center().y()), highlight) << "the mark left of the text";
    // Halfway between the viewport's left edge and the text: the highlight must cover the mark and
    // not run on to the edge.
    EXPECT_NE(image.pixelColor(end.x() / 2, end.center().y()), highlight) << "not in the empty part of the row";
}

TEST(EditorView, DoubleClickSelectsAWordWhateverItsLength)
{
    const QString word(5000, u'x');
    ShownPage shown(QStringLiteral("a ") + word + QStringLiteral(" b"));
    // Offset 5 is inside the long word, which starts at 2 after "a ". The word wraps over many
    // rows, and the selection has to reach both its ends, 2 and 5002.
    QTest::mouseDClick(shown.editor->viewport(), Qt::LeftButton, {}, shown.editor->cursor_rect(5).center());
    EXPECT_EQ(shown.editor->text_cursor().selection_start(), 2);
    EXPECT_EQ(shown.editor->text_cursor().selection_end(), 2 + word.size());
}

TEST(EditorView, ShiftTabKeepsTheFocusInTheEditor)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // A second widget that takes focus gives Shift+Tab somewhere to go. With the editor alone in
    // the window the focus would stay put whatever the key did.
    auto* field = new QLineEdit(&window);
    layout->addWidget(field);
    FakeHost host;
    auto* page = new TabPage(&window, &host, QStringLiteral("n"), QStringLiteral("ab"));
    layout->addWidget(page);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    NoteEditor* editor = page->text();
    editor->setFocus();
    editor->set_text_cursor(TextCursor(&editor->buffer()));
    // A window may become active a little after it is shown, so the focus is waited for before the
    // key is sent.
    QTRY_VERIFY(editor->hasFocus());
    QTest::keyClick(editor, Qt::Key_Backtab, Qt::ShiftModifier);
    QApplication::processEvents();
    EXPECT_TRUE(editor->hasFocus());
    // Sent to whichever widget has the focus: had it moved, the "c" would land in the field and
    // the content would still be "ab".
    QTest::keyClicks(QApplication::focusWidget(), "c");
    EXPECT_EQ(editor->content(), QStringLiteral("cab"));
}

TEST(EditorView, TheMenuKeyAndShiftF10OpenTheContextMenuAtTheCaret)
{
    for (const auto& [key, mods] : {std::pair {Qt::Key_Menu, Qt::KeyboardModifiers()},
                                    std::pair {Qt::Key_F10, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
        ShownPage shown(QStringLiteral("one\ntwo\nthree"));
        // Offset 9 is after the "t" of "three", on the third line, so a menu opened at the view's
        // corner or at the start of the text would be too far off.
        shown.put_cursor(9);
        bool opened = false;
        QPoint at;
        // Queued before the key is sent, as the menu's own event loop holds up keyClick until the
        // menu is closed. Its position is read first, then Escape ends that loop.
        QTimer::singleShot(0, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                opened = true;
                at = menu->pos();
                QTest::keyClick(menu, Qt::Key_Escape);
            }
        });
        QTest::keyClick(shown.editor, key, mods);
        // Fatal, because without a menu `at` was never set and the distance below would mean
        // nothing.
        ASSERT_TRUE(opened) << "a menu opened";
        const QRect caret = shown.editor->cursor_rect();
        const QPoint caret_global = shown.editor->viewport()->mapToGlobal(caret.bottomLeft());
        EXPECT_LE((at - caret_global).manhattanLength(), 4) << "at the caret";
        EXPECT_EQ(shown.position(), 9);
    }
}

TEST(EditorView, APressInTheMarginPlacesTheCaretAtTheNearestPlace)
{
    ShownPage shown(QStringLiteral("first\nsecond\nthird"));
    const QRect second = shown.editor->cursor_rect(6);
    // Left of the text, in the frame's margin, level with the second line.
    const QPoint margin(2, shown.editor->viewport()->y() + second.center().y());
    // Makes sure the point really is outside the viewport; otherwise the test would press in the
    // text and prove nothing about the margin.
    ASSERT_LT(margin.x(), shown.editor->viewport()->x());
    QTest::mouseClick(shown.editor, Qt::LeftButton, {}, margin);
    EXPECT_EQ(shown.position(), 6);
    // A drag from the margin selects.
    const QRect third = shown.editor->cursor_rect(16);
    QTest::mousePress(shown.editor, Qt::LeftButton, {}, margin);
    // Built by hand so that it says the left button is held while no button changes, which is what
    // a drag looks like to the widget.
    QMouseEvent move(QEvent::MouseMove, QPointF(third.center() + shown.editor->viewport()->pos()),
                     QPointF(shown.editor->mapToGlobal(third.center() + shown.editor->viewport()->pos())), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(shown.editor, &move);
    QTest::mouseRelease(shown.editor, Qt::LeftButton, {}, third.center() + shown.editor->viewport()->pos());
    // The anchor stays where the margin press put it, at the start of "second", while the caret
    // follows the pointer to 16, inside "third".
    EXPECT_EQ(shown.editor->text_cursor().anchor(), 6);
    EXPECT_EQ(shown.position(), 16);
}

TEST(EditorView, PageUpOnTheFirstPageKeepsTheColumn)
{
    QString text;
    for (int i = 0; i < 100; ++i)
        text += QStringLiteral("line number %1\n").arg(i, 3, 10, QChar(u'0'));
    ShownPage shown(text);
    // "003" is on the fourth line, less than a page from the top, and the caret goes two
    // characters into it. Each line has the same length, so that column exists on the first line
    // too.
    shown.put_cursor(text.indexOf(QStringLiteral("003")) + 2);
    const int column = shown.editor->cursor_column();
    QTest::keyClick(shown.editor, Qt::Key_PageUp);
    EXPECT_EQ(shown.editor->cursor_line(), 1);
    EXPECT_EQ(shown.editor->cursor_column(), column);
}

TEST(EditorView, DraggingPastTheEdgeScrollsAFewRowsAStep)
{
    QString text;
    for (int i = 0; i < 500; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    ShownPage shown(text);
    QScrollBar* bar = shown.editor->verticalScrollBar();
    QWidget* view = shown.editor->viewport();
    // The press is near the top of the view, and the button stays down until the release at the
    // end, so the moves below belong to a drag.
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(20, 10));
    // Far below the view, and the pointer keeps moving there.
    for (int i = 0; i < 20; ++i) {
        QMouseEvent move(QEvent::MouseMove, QPointF(20, view->height() + 400 + i), view->mapToGlobal(QPointF(20, 0)),
                         Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(view, &move);
    }
    // If each of the twenty moves scrolled even one step, the bar would be well beyond 3.
    EXPECT_LE(bar->value(), 3) << "moving the pointer does not scroll by itself";
    // No mouse events are sent during this wait, so the scrolling in it has to come from a timer.
    QTest::qWait(250);
    EXPECT_GT(bar->value(), 3) << "the timer goes on scrolling";
    // The pointer is more than 400 pixels below the view; the upper bound shows that such a
    // distance does not make the view leap ahead.
    EXPECT_LE(bar->value(), 12);
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(20, view->height() + 400));
}

TEST(EditorView, AChangeOverSeveralLinesPaintsEveryLineItChanged)
{
    ShownPage shown(QStringLiteral("aa\nbb\ncc\ndd"));
    // Lets the paints from showing the page finish before the spy is installed, so they are not
    // taken for the change's own.
    QTest::qWait(20);
    PaintSpy spy;
    shown.editor->viewport()->installEventFilter(&spy);
    // As many line feeds come as go: "bb" on the second line becomes "yy".
    shown.editor->replace_range(0, 8, QStringLiteral("xx\nyy\ncc"));
    // Changing the text asks for a paint that comes later through the event loop, so it has to be
    // waited for.
    QTRY_VERIFY(!spy.painted.isEmpty());
    QApplication::processEvents();
    const QRect second = shown.editor->cursor_rect(3);
    // Offset 3 starts the second line, and four pixels further right is in its text. Length and
    // line count are unchanged, so a view that looked at those alone would miss this line.
    EXPECT_TRUE(spy.painted.contains(second.center() + QPoint(4, 0))) << "the second line is painted again";
    shown.editor->undo();
    // Cleared after the undo, whose paint is still to come through the event loop; what the first
    // change painted must not satisfy the check below.
    spy.painted = {};
    QTRY_VERIFY(!spy.painted.isEmpty());
    QApplication::processEvents();
    EXPECT_TRUE(spy.painted.contains(second.center() + QPoint(4, 0))) << "and again on undo";
}

}  // namespace
}  // namespace voskel
