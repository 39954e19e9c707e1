// The edit session without any widget: edits, undo steps, the caret and what
// its listeners are told.

#include "editor/edit_session.h"

#include "core/core_test_support.h"

#include <gtest/gtest.h>

#include <vector>

using namespace voskel;
using Run = EditSession::Run;

namespace {

// Writes down what the session tells it, one line an event.
class Recorder : public EditListener {
public:
    // Lines are kept in order of arrival across all four callbacks, so one comparison with a list
    // checks both what was told and in which order.
    std::vector<QString> told;

    void text_changed(const TextBuffer::Change& c, Caret before) override
    {
        told.push_back(QStringLiteral("change at %1 -%2 +%3 (caret was %4)")
                           .arg(c.at)
                           .arg(c.removed)
                           .arg(c.added)
                           .arg(before.position));
    }
    void caret_set(Caret before) override
    {
        told.push_back(QStringLiteral("caret from %1,%2").arg(before.anchor).arg(before.position));
    }
    void edit_finished() override { told.push_back(QStringLiteral("finished")); }
    void content_replaced() override { told.push_back(QStringLiteral("replaced")); }
};

}  // namespace

TEST(EditSession, ARunOfTypingIsOneUndoStepAndUndoPutsTheCaretBack)
{
    EditSession s(QStringLiteral("ab\ncd"));
    s.set_caret(2, 2);
    // Each key replaces the current selection, empty here, so it lands where the key before left
    // the caret: x at 2, y at 3, z at 4, and the caret ends at 5.
    for (const QString& key : {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")})
        s.edit(s.selection_start(), s.selection_end(), key, Run::typing);
    EXPECT_EQ(s.content(), "abxyz\ncd");
    EXPECT_EQ(s.caret(), (Caret {5, 5}));
    // Deleting is a run of its own: it does not join the typing.
    s.edit(4, 5, {}, Run::deleting);
    // This deletion ends where the last one began, so the two form one run and the single undo
    // below brings back both y and z.
    s.edit(3, 4, {}, Run::deleting);
    EXPECT_EQ(s.content(), "abx\ncd");

    ASSERT_TRUE(s.undo());
    EXPECT_EQ(s.content(), "abxyz\ncd");
    EXPECT_EQ(s.caret(), (Caret {5, 5}));
    ASSERT_TRUE(s.undo());
    EXPECT_EQ(s.content(), "ab\ncd");
    EXPECT_EQ(s.caret(), (Caret {2, 2}));
    EXPECT_FALSE(s.can_undo());
    EXPECT_FALSE(s.undo());

    ASSERT_TRUE(s.redo());
    EXPECT_EQ(s.content(), "abxyz\ncd");
    EXPECT_EQ(s.caret(), (Caret {5, 5}));
    // A step ended by hand: the next key starts another.
    s.end_undo_step();
    s.edit(5, 5, QStringLiteral("!"), Run::typing);
    s.undo();
    // Had the "!" joined the redone typing, this undo would have gone back to "ab\ncd".
    EXPECT_EQ(s.content(), "abxyz\ncd");
}

TEST(EditSession, InsertAndReplaceAreStepsOfTheirOwnAndTheCaretFollows)
{
    EditSession s(QStringLiteral("hello world"));
    s.set_caret(0, 5);
    // The selected "hello" is replaced: five units go, three come, and the caret collapses after
    // them at 3.
    s.insert_text(QStringLiteral("bye"));
    EXPECT_EQ(s.content(), "bye world");
    EXPECT_EQ(s.caret(), (Caret {3, 3}));
    // A replacement before the caret moves it; one over it puts it after.
    s.set_caret(9, 9);
    s.replace_range(0, 3, QStringLiteral("so long"));
    // Three units became seven, so the caret at 9 moves on by four.
    EXPECT_EQ(s.caret(), (Caret {13, 13}));
    // A caret passed in is taken as given, so the first two units end up selected.
    s.replace_range(8, 13, QStringLiteral("all"), Caret {0, 2});
    EXPECT_EQ(s.content(), "so long all");
    EXPECT_EQ(s.caret(), (Caret {0, 2}));
    s.undo();
    EXPECT_EQ(s.content(), "so long world");
    s.undo();
    s.undo();
    EXPECT_EQ(s.content(), "hello world");
    // The third undo restores the selection of "hello" that the first edit replaced, not just a
    // caret.
    EXPECT_EQ(s.caret(), (Caret {0, 5}));

    // set_content starts over: no history, the caret at the start.
    s.set_content(QStringLiteral("new"));
    EXPECT_FALSE(s.can_undo());
    EXPECT_EQ(s.caret(), (Caret {0, 0}));
    // Offsets past the text are clamped.
    s.set_caret(-4, 99);
    EXPECT_EQ(s.caret(), (Caret {0, 3}));
}

TEST(EditSession, LineAndColumnCountCodePoints)
{
    EditSession s(QStringLiteral("one\nt\U0001F600o\n"));
    s.set_caret(8, 8);
    EXPECT_EQ(s.cursor_line(), 2);
    EXPECT_EQ(s.cursor_column(), 3);
    // Column 2 lies past the t and the emoji: 4 + 1 + 2 = 7. A column too large stops before the
    // line feed, a line too large at the end of the text.
    EXPECT_EQ(s.position_at(2, 2), 7);
    EXPECT_EQ(s.position_at(2, 50), 8);
    EXPECT_EQ(s.position_at(9, 0), s.buffer().size());
    // Nine units hold eight code points, both line feeds counted.
    EXPECT_EQ(s.char_count(), 8);
    s.set_content(QStringLiteral("two words"));
    EXPECT_EQ(s.word_count(), 2);
}

TEST(EditSession, ListenersAreToldOfEachChangeUntilTheyLeave)
{
    EditSession s(QStringLiteral("abc"));
    Recorder first, second;
    s.add_listener(&first);
    s.add_listener(&second);
    s.set_caret(3, 3);
    s.edit(3, 3, QStringLiteral("d"), Run::typing);
    s.undo();
    s.set_content(QStringLiteral("x"));
    // A change carries the caret from before the edit, 3, but the caret event after it starts from
    // 4,4, since the caret has by then moved with the text. Replacing the content sends one event
    // and no caret event.
    const std::vector<QString> expected {
        "caret from 0,0",
        "change at 3 -0 +1 (caret was 3)",
        "caret from 4,4",
        "finished",
        "change at 3 -1 +0 (caret was 4)",
        "caret from 3,3",
        "finished",
        "replaced",
    };
    EXPECT_EQ(first.told, expected);
    EXPECT_EQ(second.told, expected);

    s.remove_listener(&first);
    s.set_caret(1, 0);
    EXPECT_EQ(first.told.size(), expected.size());
    EXPECT_EQ(second.told.back(), "caret from 0,0");
}
