// An editor page: dirty tracking, its record, the cursor, its own keys and
// the lazily built editor.

#include "core/text.h"
#include "editor/note_editor.h"
#include "support/qstring_print.h"
#include "tabs/fake_host.h"
#include "tabs/tab_page.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>

#include <string_view>

namespace voskel {
namespace {

using testing::CountingNotebook;
using testing::FakeHost;

// Puts an editor page through key presses and direct calls and checks its text, dirty mark, cursor
// and record. The host is declared before the page, so the page is destroyed first. The first call
// of text() builds the editor; until then the page answers without one, and several tests compare
// both stages because the record must not differ. A record's cursor reads line.column, with lines
// counted from 1 and columns from 0 in code points, while the editor's own positions count UTF-16
// units.
QString u16(std::u16string_view s)
{
    return QString::fromUtf16(s.data(), qsizetype(s.size()));
}

}  // namespace

// GoogleTest finds PrintTo by argument-dependent lookup, which would not search the unnamed
// namespace, so this sits in voskel itself. An unset cursor or category prints as a dash.
void PrintTo(const TabRecord& r, std::ostream* os)
{
    *os << "{" << r.name.toStdString() << ", " << r.content.toStdString() << ", "
        << r.cursor.value_or(QStringLiteral("-")).toStdString() << ", "
        << r.category.value_or(QStringLiteral("-")).toStdString() << "}";
}

namespace {

TEST(TabPage, MadeWithContentIsCleanAndHasNothingToUndo)
{
    FakeHost host;
    TabPage page(nullptr, &host, QStringLiteral("n"), QStringLiteral("abc"));
    NoteEditor* editor = page.text();
    // The starting text must not be an undo step, or this call would empty the page.
    editor->undo();
    EXPECT_EQ(page.get_content(), QStringLiteral("abc"));
    EXPECT_FALSE(page.dirty());
}

TEST(TabPage, FirstEditFlipsTheMarkOnceAndEveryEditIsAnnounced)
{
    CountingNotebook notebook;
    FakeHost host;
    // The page works on a note that the notebook owns, so its edits reach the notebook's
    // listeners. The notebook is declared first and so outlives the page.
    TabPage page(nullptr, &host, notebook.add(QStringLiteral("n"), QStringLiteral("abc")));
    NoteEditor* editor = page.text();
    QTest::keyClick(editor, Qt::Key_X);
    EXPECT_TRUE(page.dirty());
    EXPECT_EQ(notebook.dirty_flips, 1);
    EXPECT_EQ(notebook.edits, 1);
    QTest::keyClick(editor, Qt::Key_Y);
    EXPECT_EQ(notebook.dirty_flips, 1);
    EXPECT_EQ(notebook.edits, 2);

    // Undoing back to the clean text is still an edit.
    while (editor->is_undo_available())
        editor->undo();
    EXPECT_EQ(page.get_content(), QStringLiteral("abc"));
    EXPECT_TRUE(page.dirty());
    // The two keys may make one undo step or two, so the test asks for at least one edit more than
    // the 2 so far.
    EXPECT_GE(notebook.edits, 3);
    EXPECT_EQ(notebook.dirty_flips, 1);
}

TEST(TabPage, ContentKeepsATypedFinalLineBreak)
{
    FakeHost host;
    TabPage page(nullptr, &host, QStringLiteral("n"));
    EXPECT_EQ(page.text()->content(), QString());
    QTest::keyClicks(page.text(), QStringLiteral("abc"));
    QTest::keyClick(page.text(), Qt::Key_Return);
    EXPECT_EQ(page.get_content(), QStringLiteral("abc\n"));
}

TEST(TabPage, RecordHoldsNameContentCursorAndCategoryOnlyWhenSet)
{
    FakeHost host;
    TabPage loose(nullptr, &host, QStringLiteral("Loose"), QStringLiteral("abc"));
    const TabRecord fresh = loose.to_dict();
    EXPECT_EQ(fresh, (TabRecord {QStringLiteral("Loose"), QStringLiteral("abc"), QStringLiteral("1.3"), std::nullopt}));
    loose.text();
    EXPECT_EQ(loose.to_dict().cursor, QStringLiteral("1.3"));
    QTest::keyClick(loose.text(), Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(loose.to_dict().cursor, QStringLiteral("1.0"));

    TabPage filed(nullptr, &host, QStringLiteral("F"), QStringLiteral("x\ny"), QStringLiteral("word"), QFont(),
                  QStringLiteral("Work"));
    EXPECT_EQ(filed.to_dict().category, QStringLiteral("Work"));
    EXPECT_EQ(filed.to_dict().cursor, QStringLiteral("2.1"));

    TabPage empty_category(nullptr, &host, QStringLiteral("E"), QString(), QStringLiteral("word"), QFont(), QString());
    // An empty category string is recorded as no category at all, not as an empty one.
    EXPECT_EQ(empty_category.to_dict().category, std::nullopt);
    EXPECT_EQ(empty_category.to_dict().cursor, QStringLiteral("1.0"));
}

// One set_cursor call and its outcome. valid is the expected return value: a place beyond the text
// is clamped and still valid, while a text that is not two unsigned numbers joined by a dot is
// refused. name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores.
struct CursorCase {
    const char* name;
    QString text;
    QString given;
    bool valid;
    QString expected;  // the record's cursor afterwards
};

class SetCursor : public ::testing::TestWithParam<CursorCase> {};

// The first line holds four code points.
const QString ASTRAL = u16(u"ab\U0001F600c\nxyz");
// Only line feeds end a line: lines of three and five characters.
const QString MARKED = u16(u"a\u2029b\nc\rd\ufdd0e");

// Runs each case with and without a built editor, since both must clamp alike. The first line of
// ASTRAL has 5 code units but 4 code points, so 1.99 gives 1.4; 9.0 names a line past the last and
// ends at 2.3.
TEST_P(SetCursor, ClampsToTheLineAndTheTextAndCountsCodePoints)
{
    const CursorCase& c = GetParam();
    const QString& text = c.text;
    FakeHost host;
    // On a built editor.
    TabPage built(nullptr, &host, QStringLiteral("n"), text);
    built.text();
    EXPECT_EQ(built.set_cursor(c.given), c.valid);
    EXPECT_EQ(built.to_dict().cursor, c.expected);
    // Qt's text document takes a carriage return, U+2029 and U+FDD0 as block breaks when text is
    // inserted, so this checks that MARKED still comes back unchanged.
    EXPECT_EQ(built.get_content(), text);

    // On a page whose editor is not built yet, and once it is.
    TabPage lazy(nullptr, &host, QStringLiteral("n"), text);
    EXPECT_EQ(lazy.set_cursor(c.given), c.valid);
    EXPECT_EQ(lazy.to_dict().cursor, c.expected);
    // Building the editor must carry over the cursor that was set before it existed.
    lazy.text();
    EXPECT_EQ(lazy.to_dict().cursor, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, SetCursor,
    ::testing::Values(
        CursorCase {"start", ASTRAL, QStringLiteral("1.0"), true, QStringLiteral("1.0")},
        CursorCase {"after_astral", ASTRAL, QStringLiteral("1.3"), true, QStringLiteral("1.3")},
        CursorCase {"past_line_end", ASTRAL, QStringLiteral("1.99"), true, QStringLiteral("1.4")},
        CursorCase {"second_line", ASTRAL, QStringLiteral("2.1"), true, QStringLiteral("2.1")},
        CursorCase {"past_text_end", ASTRAL, QStringLiteral("9.0"), true, QStringLiteral("2.3")},
        // Invalid texts leave the cursor where it was: the end.
        CursorCase {"letters", ASTRAL, QStringLiteral("x.y"), false, QStringLiteral("2.3")},
        CursorCase {"no_column", ASTRAL, QStringLiteral("1."), false, QStringLiteral("2.3")},
        CursorCase {"empty", ASTRAL, QString(), false, QStringLiteral("2.3")},
        CursorCase {"negative", ASTRAL, QStringLiteral("-1.0"), false, QStringLiteral("2.3")},
        CursorCase {"after_paragraph_separator", MARKED, QStringLiteral("1.2"), true, QStringLiteral("1.2")},
        CursorCase {"past_end_of_marked_line", MARKED, QStringLiteral("1.9"), true, QStringLiteral("1.3")},
        CursorCase {"after_carriage_return", MARKED, QStringLiteral("2.2"), true, QStringLiteral("2.2")},
        CursorCase {"after_noncharacter", MARKED, QStringLiteral("2.4"), true, QStringLiteral("2.4")},
        CursorCase {"past_end_of_marked_text", MARKED, QStringLiteral("3.0"), true, QStringLiteral("2.5")}),
    [](const ::testing::TestParamInfo<CursorCase>& info) { return std::string(info.param.name); });

TEST(TabPage, CursorAfterAnAstralCharacterSitsAfterBothHalves)
{
    FakeHost host;
    TabPage page(nullptr, &host, QStringLiteral("n"), u16(u"ab\U0001F600c"));
    ASSERT_TRUE(page.set_cursor(QStringLiteral("1.3")));
    // The two letters take one unit each and the astral character two, which gives position 4 but
    // column 3.
    EXPECT_EQ(page.text()->text_cursor().position(), 4);
    EXPECT_EQ(page.text()->cursor_column(), 3);
}

struct WordBackCase {
    const char* name;
    QString before;  // '|' marks the cursor
    QString after;
};

class DeleteWordBack : public ::testing::TestWithParam<WordBackCase> {};

TEST_P(DeleteWordBack, CtrlBackspace)
{
    // '[' marks where a selection starts, '|' the cursor.
    QString text = GetParam().before;
    // The '[' has to go before '|' is looked up, or the cursor index would count it. For ab[cd
    // ef|gh the anchor is 2, the text becomes abcd ef|gh and the cursor is 7.
    qsizetype anchor = text.indexOf(u'[');
    if (anchor >= 0)
        text.remove(anchor, 1);
    const qsizetype at = text.indexOf(u'|');
    text.remove(at, 1);
    FakeHost host;
    TabPage page(nullptr, &host, QStringLiteral("n"), text);
    NoteEditor* editor = page.text();
    TextCursor cursor = editor->text_cursor();
    // Without a '[' the anchor and the cursor coincide and nothing is selected. Otherwise this
    // call sets the anchor and the next one stretches the selection to the cursor.
    cursor.set_position(int(anchor >= 0 ? anchor : at));
    cursor.set_position(int(at), QTextCursor::KeepAnchor);
    editor->set_text_cursor(cursor);
    QTest::keyClick(editor, Qt::Key_Backspace, Qt::ControlModifier);
    QString result = page.get_content();
    // The editor's position counts UTF-16 units, with a line break as one, so it serves directly
    // as an index into the content.
    result.insert(editor->text_cursor().position(), u'|');
    EXPECT_EQ(result, GetParam().after);
}

// A run of word characters goes as a whole, while a space, full stop, line break or symbol goes
// alone. In the last case deletion by word would take ef, but the selection takes cd ef.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeleteWordBack,
    ::testing::Values(
        WordBackCase {"word_after_space", QStringLiteral("foo bar|"), QStringLiteral("foo |")},
        WordBackCase {"space_alone", QStringLiteral("foo |"), QStringLiteral("foo|")},
        WordBackCase {"full_stop_alone", QStringLiteral("a.|"), QStringLiteral("a|")},
        WordBackCase {"line_break_joins", QStringLiteral("ab\n|cd"), QStringLiteral("ab|cd")},
        WordBackCase {"start_of_text", QStringLiteral("|abc"), QStringLiteral("|abc")},
        WordBackCase {"underscores_and_digits", QStringLiteral("x snake_case_9|"), QStringLiteral("x |")},
        WordBackCase {"middle_of_word", QStringLiteral("hello|world"), QStringLiteral("|world")},
        WordBackCase {"astral_symbol_alone", u16(u"ab\U0001F600|"), QStringLiteral("ab|")},
        WordBackCase {"astral_letters_are_a_word", u16(u"x \U0001D400\U0001D401|"), QStringLiteral("x |")},
        WordBackCase {"decomposed_accent_goes_with_its_letter", QStringLiteral("x cafe\u0301|"), QStringLiteral("x |")},
        WordBackCase {"selection_goes_whole", QStringLiteral("ab[cd ef|gh"), QStringLiteral("ab|gh")}),
    [](const ::testing::TestParamInfo<WordBackCase>& info) { return std::string(info.param.name); });

TEST(TabPage, CtrlASelectsEverythingWithTheCursorAtTheStart)
{
    for (const Qt::KeyboardModifiers mods :
         {Qt::KeyboardModifiers(Qt::ControlModifier), Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier)}) {
        FakeHost host;
        TabPage page(nullptr, &host, QStringLiteral("n"), QStringLiteral("ab\ncd\n"));
        NoteEditor* editor = page.text();
        QTest::keyClick(editor, Qt::Key_A, mods);
        const TextCursor cursor = editor->text_cursor();
        // The selection's moving end is at 0 and its anchor at 6, the reverse of what Qt's own
        // select-all leaves.
        EXPECT_EQ(cursor.position(), 0);
        EXPECT_EQ(cursor.selection_start(), 0);
        EXPECT_EQ(cursor.selection_end(), 6);
        EXPECT_EQ(page.get_content(), QStringLiteral("ab\ncd\n"));
    }
}

TEST(TabPage, CtrlKAndCtrlDChangeNothing)
{
    FakeHost host;
    TabPage page(nullptr, &host, QStringLiteral("n"), QStringLiteral("abc def\nghi"));
    NoteEditor* editor = page.text();
    // On some platforms Qt binds these keys to deleting forward. The cursor goes to the start
    // first, since at the end of the text there would be nothing for them to delete and the test
    // would pass regardless.
    QTest::keyClick(editor, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_K, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(page.get_content(), QStringLiteral("abc def\nghi"));
    EXPECT_FALSE(page.dirty());
    EXPECT_EQ(editor->text_cursor().position(), 0);
}

TEST(TabPage, WrapModeTogglesTheHorizontalScrollbar)
{
    FakeHost host;
    TabPage page(nullptr, &host, QStringLiteral("n"), QStringLiteral("x"), QStringLiteral("none"));
    NoteEditor* editor = page.text();
    EXPECT_EQ(editor->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_FALSE(editor->wraps());
    // The mode changes on an editor that is already built, so the scrollbar policy has to follow
    // at once in both directions.
    page.apply_wrap(QStringLiteral("word"));
    EXPECT_EQ(editor->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_TRUE(editor->wraps());
    page.apply_wrap(QStringLiteral("none"));
    EXPECT_EQ(editor->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

TEST(TabPage, NeverShownPageHasNoEditorAndStillGivesItsRecord)
{
    FakeHost host;
    const QString text = u16(u"one\ntwo \U0001F600\u2029x");
    TabPage page(nullptr, &host, QStringLiteral("Lazy"), text, QStringLiteral("none"));
    // Neither this call nor the next may build the editor. The page has to remember the mode, so
    // that the later build uses word and not the none given to the constructor, hence AlwaysOff at
    // the end.
    page.apply_wrap(QStringLiteral("word"));
    page.apply_font(QFont());
    EXPECT_EQ(page.get_content(), text);
    const TabRecord record = page.to_dict();
    EXPECT_FALSE(page.has_editor());
    EXPECT_EQ(record.content, text);
    EXPECT_EQ(record.name, QStringLiteral("Lazy"));

    // Once built, the editor reports the same record.
    page.text();
    EXPECT_TRUE(page.has_editor());
    EXPECT_EQ(page.to_dict(), record);
    EXPECT_EQ(page.text()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

}  // namespace
}  // namespace voskel
