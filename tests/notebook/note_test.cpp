// A note without any view: its caret, its counts, and replacements that undo
// takes back.
#include "notebook/note.h"
#include "support/qstring_print.h"

#include "core/text.h"
#include "editor/find.h"

#include <gtest/gtest.h>

namespace voskel {
namespace {

// Checks a note through its own calls and its edit session, with no editor attached. A caret is
// written as line.column, lines from 1 and columns from 0, and the emoji counts as one column. A
// place past the end of a line or of the text is moved back to that end, while text that is no
// such pair is refused and the caret stays.
TEST(Note, CursorIsTheEndUntilSetAndIsClampedLikeTheEditor)
{
    Note note(QStringLiteral("n"), QStringLiteral("ab\n\U0001F600c"));
    EXPECT_EQ(note.cursor(), QStringLiteral("2.2"));
    EXPECT_TRUE(note.set_cursor(QStringLiteral("1.9")));
    EXPECT_EQ(note.cursor(), QStringLiteral("1.2"));
    EXPECT_TRUE(note.set_cursor(QStringLiteral("7.0")));
    EXPECT_EQ(note.cursor(), QStringLiteral("2.2"));
    EXPECT_FALSE(note.set_cursor(QStringLiteral("end")));
    EXPECT_EQ(note.cursor(), QStringLiteral("2.2"));
}

TEST(Note, ReplacementsKeepTheCaretsPlaceAndUndoTakesThemBack)
{
    Note note(QStringLiteral("n"), QStringLiteral("x\nab x"));
    note.set_cursor(QStringLiteral("2.3"));
    // The caret stands before the last x, so it stays at 2.3. The 10 characters are 3 for yyy, 1
    // for the line break and 6 for the second line.
    note.apply_replacement(replace_all(note.get_content(), u"x", u"yyy", true));
    EXPECT_EQ(note.get_content(), QStringLiteral("yyy\nab yyy"));
    EXPECT_EQ(note.cursor(), QStringLiteral("2.3"));
    EXPECT_EQ(note.session().char_count(), 10);
    EXPECT_EQ(note.session().word_count(), 3);
    // Removing the two letters of ab before the caret moves it from 2.3 to 2.1.
    note.apply_replacement(replace_all(note.get_content(), u"ab", u"", true));
    EXPECT_EQ(note.cursor(), QStringLiteral("2.1"));
    EXPECT_TRUE(note.dirty());

    ASSERT_TRUE(note.session().undo());
    ASSERT_TRUE(note.session().undo());
    EXPECT_EQ(note.get_content(), QStringLiteral("x\nab x"));
}

TEST(Note, ATallyTakenAtReadIsUsedUnlessTheTextChanged)
{
    Note note(QStringLiteral("n"), QStringLiteral("one two"));
    // The text has 7 characters, so a count of 100 can come only from the tally.
    note.take_tally(TextTally {100, 7, 0, 7});
    EXPECT_EQ(note.session().char_count(), 100);

    Note edited(QStringLiteral("n"), QStringLiteral("a"));
    edited.apply_replacement(replace_all(edited.get_content(), u"a", u"bb", true));
    edited.take_tally(TextTally {100, 7, 0, 7});
    EXPECT_EQ(edited.session().char_count(), 2);
}

TEST(Note, SavePointCleansAndStartsANewUndoStep)
{
    Note note(QStringLiteral("n"));
    note.session().edit(0, 0, QStringLiteral("a"), EditSession::Run::typing);
    note.set_save_point();
    // Both edits are adjacent typing, so the save point alone keeps them apart and one undo leaves
    // a.
    note.session().edit(1, 1, QStringLiteral("b"), EditSession::Run::typing);
    EXPECT_TRUE(note.dirty());
    note.session().undo();
    EXPECT_EQ(note.get_content(), QStringLiteral("a"));
}

}  // namespace
}  // namespace voskel
