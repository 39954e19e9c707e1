// A screen reader reads the editor through Qt's accessibility interfaces:
// the text, caret and selection it is told agree with the editor's own, and
// what it changes is an edit like any other.

#include "editor/editor_accessible.h"
#include "editor/note_editor.h"
#include "support/qstring_print.h"
#include "tabs/fake_host.h"
#include "tabs/tab_page.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include <memory>
#include <string_view>
#include <vector>

namespace voskel {
namespace {

using testing::FakeHost;

// Drives a shown editor tab by key events and through Qt's accessibility interfaces, and checks
// after each step that both sides report the same text, offsets, caret and selection. Each test
// starts with open(), which builds the page and fills the pointers the other helpers use. From
// there place() moves the caret on the editor's side, while at(), before() and after() ask the
// reader's side for a piece of text with its offsets. The listening fixture adds a hook that
// flattens accessibility events into a list, so that their order can be compared too. Offsets are
// UTF-16 units throughout.
QString u16(std::u16string_view s)
{
    return QString::fromUtf16(s.data(), qsizetype(s.size()));
}

// The tests share one window and one set of pointers, which stay null until open() has run.
// Expectations compare what reader answers with what editor holds.
class AccessibleEditor : public ::testing::Test {
protected:
    // A failed ASSERT returns from this function alone, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE; otherwise a test would go on with null pointers. The width matters
    // to tests that depend on where lines wrap.
    void open(const QString& text, int width = 400, int height = 300)
    {
        page = std::make_unique<TabPage>(nullptr, &host, QStringLiteral("n"), text);
        page->resize(width, height);
        editor = page->text();
        page->show();
        // Rectangles, rows and scrolling are asked for later, so the window has to be on screen
        // before a test goes on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        // Qt keeps the interface in its own cache, so the fixture holds a plain pointer and does
        // not delete it.
        iface = QAccessible::queryAccessibleInterface(editor);
        ASSERT_NE(iface, nullptr);
        reader = iface->textInterface();
        ASSERT_NE(reader, nullptr);
    }

    // The constructor puts both ends at anchor, then KeepAnchor moves the caret end alone. Equal
    // arguments give a bare caret; a position below the anchor gives a backward selection.
    void place(qsizetype anchor, qsizetype position)
    {
        TextCursor cursor(&editor->buffer(), anchor);
        cursor.set_position(position, QTextCursor::KeepAnchor);
        editor->set_text_cursor(cursor);
    }

    // A piece of text with its half-open range [start, end). Equality takes in the offsets as well
    // as the text, so a right word at a wrong place fails.
    struct Unit {
        QString text;
        int start;
        int end;
        bool operator==(const Unit&) const = default;
        // GoogleTest finds this through argument-dependent lookup and prints the text and range
        // when a comparison fails.
        friend void PrintTo(const Unit& u, std::ostream* os)
        {
            *os << '"' << u.text.toStdString() << "\" [" << u.start << ", " << u.end << ")";
        }
    };
    // The reader returns the text and writes the range through the two pointers; before() and
    // after() do the same for the neighbouring pieces.
    Unit at(int offset, QAccessible::TextBoundaryType boundary) const
    {
        Unit u;
        u.text = reader->textAtOffset(offset, boundary, &u.start, &u.end);
        return u;
    }
    Unit before(int offset, QAccessible::TextBoundaryType boundary) const
    {
        Unit u;
        u.text = reader->textBeforeOffset(offset, boundary, &u.start, &u.end);
        return u;
    }
    Unit after(int offset, QAccessible::TextBoundaryType boundary) const
    {
        Unit u;
        u.text = reader->textAfterOffset(offset, boundary, &u.start, &u.end);
        return u;
    }

    FakeHost host;
    // Declared after host, so it is destroyed first: the page is given a pointer to host and must
    // not outlive it. The page also provides editor, which is therefore not deleted here.
    std::unique_ptr<TabPage> page;
    NoteEditor* editor = nullptr;
    QAccessibleInterface* iface = nullptr;
    QAccessibleTextInterface* reader = nullptr;
};

TEST_F(AccessibleEditor, IsAFocusableMultiLineEditableTextHoldingTheEditorsText)
{
    // An astral character counts two, as everywhere in Qt's text interfaces.
    const QString text = u16(u"first \U0001F600 line\nsecond");
    ASSERT_NO_FATAL_FAILURE(open(text));
    EXPECT_EQ(iface->object(), editor);
    EXPECT_EQ(iface->role(), QAccessible::EditableText);
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("n"));  // the tab's name
    EXPECT_NE(iface->editableTextInterface(), nullptr);
    QAccessible::State state = iface->state();
    EXPECT_TRUE(state.multiLine);
    EXPECT_TRUE(state.editable);
    EXPECT_TRUE(state.focusable);
    EXPECT_FALSE(state.readOnly);

    page->activateWindow();
    editor->setFocus();
    // Keyboard focus needs an active window, so the wait comes before the check. State is a value,
    // which is why it is asked for again rather than read from the copy above.
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    EXPECT_TRUE(iface->state().focused);

    EXPECT_EQ(reader->characterCount(), text.size());
    EXPECT_EQ(reader->text(0, reader->characterCount()), text);
    // "first " takes units 0 to 5, so the emoji's surrogate pair is [6, 8) and the line feed is at
    // 13.
    EXPECT_EQ(reader->text(6, 8), u16(u"\U0001F600"));
    // An end of -1 stands for the end of the text.
    EXPECT_EQ(reader->text(13, -1), QStringLiteral("\nsecond"));
    // Out of range asks are cut to the text.
    EXPECT_EQ(reader->text(-5, 3), QStringLiteral("fir"));
    EXPECT_EQ(reader->text(17, 500), QStringLiteral("ond"));

    // The interface follows edits: it is not a copy taken when asked first.
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral("!"));
    EXPECT_EQ(reader->characterCount(), text.size() + 1);
    EXPECT_EQ(reader->text(reader->characterCount() - 2, reader->characterCount()), QStringLiteral("d!"));
}

TEST_F(AccessibleEditor, CursorPositionFollowsKeysAndMovesTheEditorsCursor)
{
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("ab\ncd")));
    place(0, 0);
    QTest::keyClicks(editor, QStringLiteral("xy"));
    EXPECT_EQ(reader->cursorPosition(), 2);
    QTest::keyClick(editor, Qt::Key_Left);
    EXPECT_EQ(reader->cursorPosition(), 1);
    QTest::keyClick(editor, Qt::Key_Down);
    EXPECT_EQ(reader->cursorPosition(), editor->text_cursor().position());
    // The text is now "xyab\ncd" with its line feed at 4, so an offset above 4 is on the second
    // line. The exact column is compared with the editor's instead of being written out.
    EXPECT_GT(reader->cursorPosition(), 4);

    reader->setCursorPosition(3);
    EXPECT_EQ(editor->text_cursor().position(), 3);
    EXPECT_FALSE(editor->text_cursor().has_selection());
    // An offset beyond the text is cut to its size, 7 here, the caret position after the last
    // letter.
    reader->setCursorPosition(1000);
    EXPECT_EQ(editor->text_cursor().position(), editor->buffer().size());
    // Typing goes where the reader put the caret.
    reader->setCursorPosition(0);
    QTest::keyClicks(editor, QStringLiteral("z"));
    EXPECT_EQ(editor->content(), QStringLiteral("zxyab\ncd"));
}

TEST_F(AccessibleEditor, SelectionsAgreeBothWays)
{
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("hello world")));
    // Starting from -1 shows that the (0, 0) below was written by the call and not left over.
    int start = -1, end = -1;
    place(3, 3);
    EXPECT_EQ(reader->selectionCount(), 0);
    reader->selection(0, &start, &end);
    EXPECT_EQ(std::pair(start, end), std::pair(0, 0));

    // From the keyboard to the reader.
    QTest::keyClick(editor, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(editor, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(reader->selectionCount(), 1);
    reader->selection(0, &start, &end);
    EXPECT_EQ(std::pair(start, end), std::pair(3, 5));
    EXPECT_EQ(reader->cursorPosition(), 5);

    // From the reader to the editor: the end given last is where the caret is.
    reader->setSelection(0, 6, 11);
    TextCursor cursor = editor->text_cursor();
    EXPECT_EQ(cursor.anchor(), 6);
    EXPECT_EQ(cursor.position(), 11);
    EXPECT_EQ(cursor.selected_text(), QStringLiteral("world"));
    // The editor has one selection, so adding one replaces "world" instead of joining it. Giving 5
    // before 0 makes it a backward selection, and that direction is kept.
    reader->addSelection(5, 0);
    cursor = editor->text_cursor();
    EXPECT_EQ(cursor.anchor(), 5);
    EXPECT_EQ(cursor.position(), 0);
    EXPECT_EQ(reader->selectionCount(), 1);

    // Removing the selection leaves the caret where it was, at 0, and drops the anchor at 5.
    reader->removeSelection(0);
    EXPECT_FALSE(editor->text_cursor().has_selection());
    EXPECT_EQ(editor->text_cursor().position(), 0);
    EXPECT_EQ(reader->selectionCount(), 0);
}

TEST_F(AccessibleEditor, TextAroundAnOffsetByLineParagraphWordAndCharacter)
{
    // Offsets used below: the first line is [0, 17) with its feed at 16, the second [17, 29), the
    // empty line [29, 30), the accented letter starts at 30, and "last" is [36, 40).
    const QString text = u16(u"one two,  three.\nsecond line\n\nx\u0301 \U0001F600\nlast");
    // The window is wide enough that no line wraps, so screen rows and lines are the same here;
    // the next test sets them apart.
    ASSERT_NO_FATAL_FAILURE(open(text, 600));
    const int size = int(text.size());
    using B = QAccessible::TextBoundaryType;
    auto u = [](const QString& s, int a, int b) { return Unit {s, a, b}; };

    // Lines carry their line feed; the caret at the very end is on the last.
    EXPECT_EQ(at(5, B::LineBoundary), u(QStringLiteral("one two,  three.\n"), 0, 17));
    EXPECT_EQ(at(16, B::LineBoundary), u(QStringLiteral("one two,  three.\n"), 0, 17));
    EXPECT_EQ(at(17, B::LineBoundary), u(QStringLiteral("second line\n"), 17, 29));
    EXPECT_EQ(at(29, B::LineBoundary), u(QStringLiteral("\n"), 29, 30));
    EXPECT_EQ(at(size, B::LineBoundary), u(QStringLiteral("last"), size - 4, size));
    EXPECT_EQ(at(size, B::ParagraphBoundary), u(QStringLiteral("last"), size - 4, size));
    EXPECT_EQ(before(20, B::LineBoundary), u(QStringLiteral("one two,  three.\n"), 0, 17));
    EXPECT_EQ(after(3, B::LineBoundary), u(QStringLiteral("second line\n"), 17, 29));
    // There is no line before the first or after the last, and the answer is an empty text. The
    // loops in the later tests end on this.
    EXPECT_EQ(before(3, B::LineBoundary).text, QString());
    EXPECT_EQ(after(size - 1, B::LineBoundary).text, QString());
    EXPECT_EQ(at(20, B::ParagraphBoundary), u(QStringLiteral("second line\n"), 17, 29));

    // Words, and what lies between two words (spaces, punctuation, a line
    // feed) as an item of its own.
    EXPECT_EQ(at(5, B::WordBoundary), u(QStringLiteral("two"), 4, 7));
    EXPECT_EQ(at(4, B::WordBoundary), u(QStringLiteral("two"), 4, 7));
    EXPECT_EQ(at(3, B::WordBoundary), u(QStringLiteral(" "), 3, 4));
    EXPECT_EQ(at(8, B::WordBoundary), u(QStringLiteral(",  "), 7, 10));
    EXPECT_EQ(before(5, B::WordBoundary), u(QStringLiteral(" "), 3, 4));
    EXPECT_EQ(after(5, B::WordBoundary), u(QStringLiteral(",  "), 7, 10));
    // Offset 16 is the line feed inside the item ".\n" [15, 17), so the next item is the word that
    // starts the second line.
    EXPECT_EQ(after(16, B::WordBoundary).text, QStringLiteral("second"));
    EXPECT_EQ(before(17, B::WordBoundary), u(QStringLiteral(".\n"), 15, 17));
    EXPECT_EQ(at(size - 2, B::WordBoundary), u(QStringLiteral("last"), size - 4, size));
    EXPECT_EQ(before(size, B::WordBoundary), u(QStringLiteral("last"), size - 4, size));
    // The end of the text is a valid caret position: the item is empty but has real offsets,
    // unlike the -1 given for size + 1 below.
    EXPECT_EQ(at(size, B::WordBoundary), u(QString(), size, size));

    // Characters are what the user sees as one: a letter with its accent, an
    // astral emoji.
    const int accented = int(text.indexOf(u'x'));
    // The letter and its combining accent are two units, [30, 32), and come back as one character.
    // The space is at 32 and the emoji's pair is [33, 35).
    EXPECT_EQ(at(accented, B::CharBoundary), u(u16(u"x\u0301"), accented, accented + 2));
    EXPECT_EQ(at(accented + 3, B::CharBoundary), u(u16(u"\U0001F600"), accented + 3, accented + 5));
    EXPECT_EQ(after(accented, B::CharBoundary), u(QStringLiteral(" "), accented + 2, accented + 3));
    EXPECT_EQ(before(accented + 3, B::CharBoundary), u(QStringLiteral(" "), accented + 2, accented + 3));
    EXPECT_EQ(at(16, B::CharBoundary), u(QStringLiteral("\n"), 16, 17));

    EXPECT_EQ(at(2, B::SentenceBoundary).text, QStringLiteral("one two,  three.\n"));
    // With no boundary asked for, the unit is the whole text.
    EXPECT_EQ(at(0, B::NoBoundary), u(text, 0, size));

    // Out of the text: nothing, and -1 for the offsets.
    EXPECT_EQ(at(size + 1, B::WordBoundary), u(QString(), -1, -1));
    EXPECT_EQ(at(-2, B::LineBoundary), u(QString(), -1, -1));
}

TEST_F(AccessibleEditor, LinesAreTheRowsOnScreenOfAWrappedLine)
{
    QString line;
    for (int i = 0; i < 40; ++i)
        line += QStringLiteral("word%1 ").arg(i);
    const QString text = QStringLiteral("head\n") + line + QStringLiteral("\ntail");
    // At this width the 40 words take several rows, while the text has just three lines.
    ASSERT_NO_FATAL_FAILURE(open(text, 200));
    using B = QAccessible::TextBoundaryType;

    // Row after row from the start gives back the text whole, each row a
    // part of one line.
    QString read;
    int rows = 0;
    Unit row = at(0, B::LineBoundary);
    while (!row.text.isEmpty()) {
        // Each row must start where the text read so far ends, so a gap or an overlap shows at the
        // row that causes it.
        EXPECT_EQ(row.start, read.size());
        EXPECT_EQ(row.text.count(u'\n'), row.text.endsWith(u'\n') ? 1 : 0) << row.text.toStdString();
        read += row.text;
        ++rows;
        // Asking from the row's own start gives the next row; past the last one the text is empty
        // and the loop ends.
        row = after(row.start, B::LineBoundary);
    }
    EXPECT_EQ(read, text);
    // Without wrapping there would be three rows, so this also proves that the long line was
    // broken up.
    EXPECT_GT(rows, 5);

    // Back again, row by row.
    QString back;
    // The offset at the very end belongs to the last row, which makes it the starting point for
    // walking back.
    row = at(int(text.size()), B::LineBoundary);
    while (!row.text.isEmpty()) {
        back.prepend(row.text);
        row = before(row.start, B::LineBoundary);
    }
    EXPECT_EQ(back, text);

    // The caret's row is where Home and End take it.
    place(30, 30);
    // Taken before Home moves the caret. Offset 30 is inside the wrapped line, which starts at 5
    // after "head\n".
    const Unit caret_row = at(30, B::LineBoundary);
    QTest::keyClick(editor, Qt::Key_Home);
    EXPECT_EQ(editor->text_cursor().position(), caret_row.start);
    // The same offset asked for by paragraph gives the whole wrapped line with its feed, not one
    // row of it.
    EXPECT_EQ(at(30, B::ParagraphBoundary).text, line + u'\n');
}

TEST_F(AccessibleEditor, AVeryLongLineIsReadInPiecesThatTileIt)
{
    QString line;
    while (line.size() < 30000)
        line += QStringLiteral("lorem ipsum dolor ");
    const QString text = QStringLiteral("a\n") + line + QStringLiteral("\nb");
    ASSERT_NO_FATAL_FAILURE(open(text));
    // With wrapping off the 30,000-odd units are a single row on screen, yet the reader is still
    // to get them in pieces of less than 5,000.
    page->apply_wrap(QStringLiteral("none"));
    using B = QAccessible::TextBoundaryType;

    QString read;
    Unit row = at(0, B::LineBoundary);
    qsizetype longest = 0;
    while (!row.text.isEmpty()) {
        // A fatal check inside the loop: if a piece did not follow on from the last, the walk
        // might never reach the end.
        ASSERT_EQ(row.start, read.size());
        longest = std::max(longest, row.text.size());
        read += row.text;
        row = after(row.start, B::LineBoundary);
    }
    EXPECT_EQ(read, text);
    EXPECT_LT(longest, 5000);

    // Words deep in the line are found like any other.
    const int deep = int(text.indexOf(QStringLiteral("dolor"), 20000));
    EXPECT_EQ(at(deep + 2, B::WordBoundary), (Unit {QStringLiteral("dolor"), deep, deep + 5}));
    EXPECT_EQ(after(deep, B::WordBoundary), (Unit {QStringLiteral(" "), deep + 5, deep + 6}));
    EXPECT_EQ(before(deep, B::WordBoundary), (Unit {QStringLiteral(" "), deep - 1, deep}));

    // A character deep in the line is where the view draws it.
    place(deep, deep);
    const QRect rect = reader->characterRect(deep);
    ASSERT_FALSE(rect.isEmpty());
    EXPECT_EQ(reader->offsetAtPoint(rect.center()), deep);
}

TEST_F(AccessibleEditor, CharacterRectanglesAndPointsRoundTrip)
{
    // The second line mixes right-to-left letters with Latin ones and the third starts with a tab,
    // so offsets do not simply grow from left to right and widths differ.
    const QString text = u16(u"Wide WWW and iii\n\u05e9\u05dc\u05d5\u05dd abc\n\tx");
    ASSERT_NO_FATAL_FAILURE(open(text, 500, 300));
    // Rectangles and points are in screen coordinates, so the viewport's corner is mapped to the
    // screen before comparing.
    const QPoint origin = editor->viewport()->mapToGlobal(QPoint(0, 0));
    for (int offset = 0; offset < text.size(); ++offset) {
        if (text[offset] == u'\n')
            continue;
        const QRect rect = reader->characterRect(offset);
        ASSERT_FALSE(rect.isEmpty()) << offset;
        EXPECT_TRUE(QRect(origin, editor->viewport()->size()).contains(rect)) << offset;
        // The centre is used because an edge may be shared with the neighbouring character.
        EXPECT_EQ(reader->offsetAtPoint(rect.center()), offset) << offset;
    }
    // A wide letter is wider than a narrow one.
    EXPECT_GT(reader->characterRect(5).width(), reader->characterRect(14).width());
    // The rows go down the screen.
    EXPECT_GT(reader->characterRect(18).top(), reader->characterRect(0).bottom() - 1);
    // Outside the view there is no character.
    EXPECT_EQ(reader->offsetAtPoint(origin - QPoint(50, 50)), -1);
}

TEST_F(AccessibleEditor, CharactersOutOfViewHaveNoRectangleUntilScrolledTo)
{
    QString text;
    for (int i = 0; i < 300; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    ASSERT_NO_FATAL_FAILURE(open(text, 300, 200));
    place(0, 0);
    const int far = int(text.indexOf(QStringLiteral("line 250")));
    EXPECT_TRUE(reader->characterRect(far).isEmpty());

    reader->scrollToSubstring(far, far + 8);
    EXPECT_FALSE(reader->characterRect(far).isEmpty());
    EXPECT_FALSE(reader->characterRect(far + 7).isEmpty());
    // Scrolling is not a move of the caret.
    EXPECT_EQ(editor->text_cursor().position(), 0);
    EXPECT_FALSE(editor->text_cursor().has_selection());
}

TEST_F(AccessibleEditor, EditsThroughTheInterfaceAreOneUndoStepEach)
{
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("alpha beta")));
    QAccessibleEditableTextInterface* edit = iface->editableTextInterface();
    ASSERT_NE(edit, nullptr);
    place(10, 10);

    edit->insertText(5, QStringLiteral(" gamma"));
    EXPECT_EQ(editor->content(), QStringLiteral("alpha gamma beta"));
    // The insertion at 5 lies before the caret, so its six units push the caret from 10 to 16.
    EXPECT_EQ(editor->text_cursor().position(), 16);  // the caret moved with its text
    EXPECT_TRUE(page->dirty());

    edit->deleteText(0, 6);
    EXPECT_EQ(editor->content(), QStringLiteral("gamma beta"));
    // The range [6, 10) is "beta". The CR LF pair enters the text as a single line feed.
    edit->replaceText(6, 10, QStringLiteral("one\r\ntwo"));
    EXPECT_EQ(editor->content(), QStringLiteral("gamma one\ntwo"));

    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->content(), QStringLiteral("gamma beta"));
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->content(), QStringLiteral("alpha gamma beta"));
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->content(), QStringLiteral("alpha beta"));
    // Three edits took exactly three undo steps, so the replacement counts as one and not as a
    // removal plus an insertion.
    EXPECT_FALSE(editor->is_undo_available());

    // Typing right after a reader's insertion is a step of its own.
    place(10, 10);
    QTest::keyClicks(editor, QStringLiteral("x"));
    // The insertion is made right at the caret, which ends up after it: "z" then follows "y". Undo
    // takes back "z" and "y" separately, so neither joined the typing next to it.
    edit->insertText(11, QStringLiteral("y"));
    QTest::keyClicks(editor, QStringLiteral("z"));
    EXPECT_EQ(editor->content(), QStringLiteral("alpha betaxyz"));
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->content(), QStringLiteral("alpha betaxy"));
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->content(), QStringLiteral("alpha betax"));
}

// What a listening screen reader is told, in order.
struct Told {
    QAccessible::Event type;
    int position;  // of the change, or the caret
    QString text;  // inserted, or as many units as were removed
    bool operator==(const Told&) const = default;
};
// The hook is a plain function with no object of its own, so it finds the test's list through this
// pointer. Null means that nobody is recording.
std::vector<Told>* told = nullptr;

void PrintTo(const Told& t, std::ostream* os)
{
    *os << "{" << int(t.type) << ", " << t.position << ", \"" << t.text.toStdString() << "\"}";
}

// Each case casts to the event class that belongs to its type, which is what makes the static_cast
// valid. Types without a case are dropped, so exact lists hold text, caret and selection events
// alone.
void hear(QAccessibleEvent* event)
{
    if (!told || event->object() == nullptr)
        return;
    switch (event->type()) {
    case QAccessible::TextInserted: {
        auto* e = static_cast<QAccessibleTextInsertEvent*>(event);
        told->push_back({e->type(), e->changePosition(), e->textInserted()});
        break;
    }
    case QAccessible::TextRemoved: {
        auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
        told->push_back({e->type(), e->changePosition(), e->textRemoved()});
        break;
    }
    case QAccessible::TextUpdated: {
        auto* e = static_cast<QAccessibleTextUpdateEvent*>(event);
        // A replacement is recorded by its new text; what it removed is left out.
        told->push_back({e->type(), e->changePosition(), e->textInserted()});
        break;
    }
    case QAccessible::TextCaretMoved: {
        auto* e = static_cast<QAccessibleTextCursorEvent*>(event);
        told->push_back({e->type(), e->cursorPosition(), QString()});
        break;
    }
    case QAccessible::TextSelectionChanged: {
        auto* e = static_cast<QAccessibleTextSelectionEvent*>(event);
        told->push_back({e->type(), e->selectionStart(), QString::number(e->selectionEnd())});
        break;
    }
    default: break;
    }
}

class ListeningReader : public AccessibleEditor {
protected:
    void SetUp() override
    {
        // The list is set before the hook, so an event that comes at once has somewhere to go.
        told = &heard;
        EditorAccessible::listen(hear);
    }
    void TearDown() override
    {
        // The hook goes before the list. TearDown runs while the page still exists, and heard is
        // destroyed before the base fixture's page, so events from closing the page must not reach
        // it.
        EditorAccessible::listen(nullptr);
        told = nullptr;
    }
    std::vector<Told> heard;
};

TEST_F(ListeningReader, IsToldOfEveryChangeAndMove)
{
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("ab")));
    place(2, 2);
    QTest::keyClicks(editor, QStringLiteral("c"));
    // Drops what opening, placing the caret and the first key reported, so the next list holds the
    // effect of one key.
    heard.clear();
    using E = QAccessible::Event;
    QTest::keyClicks(editor, QStringLiteral("d"));
    EXPECT_EQ(heard, (std::vector<Told> {{E::TextInserted, 3, "d"}, {E::TextCaretMoved, 4, {}}}));

    heard.clear();
    QTest::keyClick(editor, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(editor, Qt::Key_Left);
    // Shift+Left selects [3, 4) with the caret at 3. The plain Left then collapses the selection
    // to its left edge: an empty selection is told as 3 to 3, and the caret is told again though
    // it stays at 3.
    EXPECT_EQ(heard,
              (std::vector<Told> {{E::TextSelectionChanged, 3, "4"},
                                  {E::TextCaretMoved, 3, {}},
                                  {E::TextSelectionChanged, 3, "3"},
                                  {E::TextCaretMoved, 3, {}}}));

    heard.clear();
    QTest::keyClick(editor, Qt::Key_Backspace);
    // Backspace takes the "c" at 2 out of "abcd". The event carries a space in its place: the
    // reader learns how many units went, not which.
    EXPECT_EQ(heard, (std::vector<Told> {{E::TextRemoved, 2, " "}, {E::TextCaretMoved, 2, {}}}));

    heard.clear();
    place(0, 2);
    // Selecting "ab" is itself told, so the list is cleared again before the key that replaces it.
    heard.clear();
    QTest::keyClicks(editor, QStringLiteral("X"));
    // Typing over a selection is one update rather than a removal and an insertion. The first and
    // last entries are checked, which leaves open what is told between them.
    EXPECT_EQ(heard.front(), (Told {E::TextUpdated, 0, "X"}));
    EXPECT_EQ(heard.back(), (Told {E::TextCaretMoved, 1, {}}));
    EXPECT_EQ(editor->content(), QStringLiteral("Xd"));

    heard.clear();
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_FALSE(heard.empty());
    // Undo is told in the same way as typing: the "X" at 0 is replaced by "ab" in a single update.
    EXPECT_EQ(heard.front(), (Told {E::TextUpdated, 0, "ab"}));
    EXPECT_EQ(editor->content(), QStringLiteral("abd"));
}

}  // namespace
}  // namespace voskel
