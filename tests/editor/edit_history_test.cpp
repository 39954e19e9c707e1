#include "editor/edit_history.h"

#include "core/core_test_support.h"
#include "editor/find.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace voskel;

TEST(EditHistory, UndoAndRedoStepThroughGroupsWithTheirCarets)
{
    TextBuffer b("hello\nworld");
    EditHistory h;
    // A run of typing, one group.
    h.apply(b, 5, 5, u" ", false, {5, 5}, {6, 6});
    h.apply(b, 6, 6, u"there", true, {6, 6}, {11, 11});
    h.close_group();
    // A paste over a selection, asking to join but after the group closed.
    h.apply(b, 0, 5, u"HELLO\n", true, {0, 5}, {6, 6});
    EXPECT_EQ(b.to_string(), "HELLO\n there\nworld");

    ASSERT_TRUE(h.can_undo());
    EXPECT_EQ(h.undo(b), (Caret {0, 5}));
    EXPECT_EQ(b.to_string(), "hello there\nworld");
    EXPECT_EQ(h.last_changed(), (std::pair<qsizetype, qsizetype>(0, 5)));
    EXPECT_EQ(h.undo(b), (Caret {5, 5}));
    EXPECT_EQ(b.to_string(), "hello\nworld");
    EXPECT_EQ(h.last_changed(), (std::pair<qsizetype, qsizetype>(5, 5)));
    EXPECT_FALSE(h.can_undo());

    ASSERT_TRUE(h.can_redo());
    EXPECT_EQ(h.redo(b), (Caret {11, 11}));
    EXPECT_EQ(b.to_string(), "hello there\nworld");
    EXPECT_EQ(h.last_changed(), (std::pair<qsizetype, qsizetype>(5, 11)));
    EXPECT_EQ(h.redo(b), (Caret {6, 6}));
    EXPECT_EQ(b.to_string(), "HELLO\n there\nworld");
    EXPECT_FALSE(h.can_redo());
}

// Select all, delete, then undo and redo in turn: the text the delete took
// is held once, however many times it comes back.
TEST(EditHistory, UndoAndRedoOfABigEditHoldNothingMore)
{
    QString text;
    while (text.size() < 200000)
        text += QStringLiteral("a line of the big text\n");
    TextBuffer b(text);
    EditHistory h;
    h.apply(b, 0, b.size(), QString(), false, {}, {});
    ASSERT_EQ(b.size(), 0);
    h.undo(b);
    h.redo(b);
    const qsizetype held = b.held_units();
    for (int cycle = 0; cycle < 5; ++cycle) {
        h.undo(b);
        ASSERT_EQ(b.to_string(), text);
        h.redo(b);
        ASSERT_EQ(b.size(), 0);
    }
    EXPECT_EQ(b.held_units(), held);
    EXPECT_LE(held, text.size());

    // A long paste undone and redone likewise.
    const QString paste = text.left(50000);
    h.apply(b, 0, 0, paste, false, {}, {});
    h.undo(b);
    h.redo(b);
    const qsizetype with_paste = b.held_units();
    for (int cycle = 0; cycle < 5; ++cycle) {
        h.undo(b);
        h.redo(b);
    }
    EXPECT_EQ(b.held_units(), with_paste);
    EXPECT_EQ(b.to_string(), paste);
}

TEST(EditHistory, ANewEditDropsWhatCouldBeRedone)
{
    TextBuffer b("abc");
    EditHistory h;
    h.apply(b, 3, 3, u"d", false, {3, 3}, {4, 4});
    h.apply(b, 4, 4, u"e", false, {4, 4}, {5, 5});
    h.undo(b);
    // Undo closed the group, so this joins nothing.
    h.apply(b, 0, 1, QString(), true, {0, 1}, {0, 0});
    EXPECT_FALSE(h.can_redo());
    EXPECT_EQ(b.to_string(), "bcd");
    h.undo(b);
    EXPECT_EQ(b.to_string(), "abcd");
    h.undo(b);
    EXPECT_EQ(b.to_string(), "abc");
    EXPECT_FALSE(h.can_undo());
}

TEST(EditHistory, NothingToUndoOrRedoLeavesTheText)
{
    TextBuffer b("abc");
    EditHistory h;
    h.undo(b);
    h.redo(b);
    // An edit that changes nothing is no step.
    h.apply(b, 1, 1, QString(), false, {}, {});
    EXPECT_FALSE(h.can_undo());
    h.apply(b, 1, 2, u"X", false, {}, {});
    // A redo with nothing to redo leaves the group open.
    h.redo(b);
    h.apply(b, 2, 2, u"Y", true, {}, {});
    h.undo(b);
    EXPECT_FALSE(h.can_undo());
    h.redo(b);
    h.clear();
    EXPECT_FALSE(h.can_undo());
    EXPECT_FALSE(h.can_redo());
    EXPECT_EQ(b.to_string(), "aXYc");
}

// Random groups of random edits, undone to the start and redone to the end:
// every step gives back the text it had, and last_changed covers everything
// that differs from the text before it.
TEST(EditHistory, RandomGroupsRoundTrip)
{
    std::mt19937 random(7);
    const auto below = [&random](qsizetype n) { return qsizetype(random() % quint32(n)); };
    const QStringList pieces = {"a", " ", "\n", "\U0001F600", "xyz"};
    TextBuffer b("start\ntext");
    EditHistory h;
    std::vector<QString> after_step = {b.to_string()};
    for (int group = 0; group < 300; ++group) {
        const qsizetype edits = 1 + below(4);
        bool changed = false;
        for (qsizetype i = 0; i < edits; ++i) {
            const qsizetype from = below(b.size() + 1);
            const qsizetype to = below(3) == 0 ? from + below(5) : from;
            const QString text = below(4) == 0 ? QString() : pieces[below(pieces.size())];
            // An edit that changes nothing records nothing.
            changed = changed || std::min(to, b.size()) > from || !text.isEmpty();
            h.apply(b, from, to, text, i > 0, {}, {});
        }
        h.close_group();
        if (changed)
            after_step.push_back(b.to_string());
    }
    const auto covers_difference = [&h](const QString& before, const QString& after) {
        const auto [from, to] = h.last_changed();
        const qsizetype tail = after.size() - to;
        return from >= 0 && from <= to && to <= after.size() && before.left(from) == after.left(from) &&
            tail <= before.size() - from && before.right(tail) == after.right(tail);
    };
    for (size_t step = after_step.size() - 1; h.can_undo(); --step) {
        const QString before = b.to_string();
        h.undo(b);
        ASSERT_EQ(b.to_string(), after_step[step - 1]) << "undo to step " << step - 1;
        ASSERT_TRUE(covers_difference(before, b.to_string()));
    }
    for (size_t step = 1; h.can_redo(); ++step) {
        const QString before = b.to_string();
        h.redo(b);
        ASSERT_EQ(b.to_string(), after_step[step]) << "redo to step " << step;
        ASSERT_TRUE(covers_difference(before, b.to_string()));
    }
}

// A replace-all is kept as its matches: undo rebuilds exactly the characters
// each match held (matches of another case included) and redo the new text,
// any number of times.
TEST(EditHistory, AReplaceAllRoundTripsFromItsMatches)
{
    struct Case {
        QString text;
        QString needle;
        QString replacement;
        bool match_case;
    };
    const Case cases[] = {
        {"Abc abc ABC aBc", "abc", "x", false},                         // each match of its own case
        {"ab-ab-ab", "ab", "", true},                                   // at the start and the end; nothing put in
        {"aaaaa", "aa", "b", true},                                     // adjacent matches
        {"aaaaa", "aa", "AAA", false},                                  // the same, growing
        {"\U0001F600x\U0001F600", "\U0001F600", "y\U0001F601", true},   // surrogate pairs
        {"\U00010428\U00010400 \U00010428", "\U00010428", "?", false},  // pairs of another case
        {"only", "only", "long replacement\n", true},                   // the whole text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        TextBuffer b(c.text);
        EditHistory h;
        h.apply(b, 0, 0, u"<", false, {0, 0}, {1, 1});
        const QString before = b.to_string();
        const Replacement r = replace_all(before, c.needle, c.replacement, c.match_case);
        ASSERT_GT(r.count(), 0);
        h.apply_matches(b, r, {1, 2}, {3, 4});
        EXPECT_EQ(b.to_string(), r.text);
        for (int cycle = 0; cycle < 2; ++cycle) {
            EXPECT_EQ(h.undo(b), (Caret {1, 2}));
            EXPECT_EQ(b.to_string(), before);
            EXPECT_EQ(h.last_changed(), (std::pair<qsizetype, qsizetype>(0, before.size())));
            EXPECT_EQ(h.redo(b), (Caret {3, 4}));
            EXPECT_EQ(b.to_string(), r.text);
            EXPECT_EQ(h.last_changed(), (std::pair<qsizetype, qsizetype>(0, r.text.size())));
        }
        // Taking it back leaves nothing to redo, and the step before it.
        EXPECT_EQ(h.take_back(b), (Caret {1, 2}));
        EXPECT_EQ(b.to_string(), before);
        EXPECT_FALSE(h.can_redo());
        h.undo(b);
        EXPECT_EQ(b.to_string(), c.text);
    }
}

// A replace-all of a big text holds the new text alone: neither the buffer
// nor the history keeps the old one, before or after an undo and a redo.
TEST(EditHistory, AReplaceAllOfABigTextHoldsOneText)
{
    QString text;
    while (text.size() < 200000)
        text += QStringLiteral("a line of the Big text\n");
    TextBuffer b(text);
    b.insert(5, u"typed ");
    const QString edited = b.to_string();
    text = QString();
    EditHistory h;
    Replacement r = replace_all(edited, u"big", u"large", false);
    const qsizetype size = r.text.size();
    h.apply_matches(b, r, {}, {});
    r = Replacement();
    EXPECT_LE(b.held_units(), size);
    h.undo(b);
    EXPECT_EQ(b.to_string(), edited);
    EXPECT_LE(b.held_units(), edited.size());
    h.redo(b);
    EXPECT_LE(b.held_units(), size);
}
