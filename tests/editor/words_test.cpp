// The one definition of a word, as double click, Ctrl+Left/Right and
// Ctrl+Backspace use it.

#include "editor/words.h"

#include <gtest/gtest.h>

using namespace voskel;

TEST(Words, OneDefinitionForEveryWordCommand)
{
    // "héllo, wörld" then a line of its own; a surrogate pair (U+1D400, a
    // letter) inside a word; "e" plus a combining mark.
    const TextBuffer b(QStringLiteral("h\u00e9llo, w\u00f6rld\nx\U0001D400y  e\u0301!"));
    struct Case {
        const char* what;
        qsizetype offset;
        std::pair<qsizetype, qsizetype> word;
        qsizetype next, previous, delete_from;
    };
    // clang-format off
    const Case cases[] = {
        {"start of the text", 0, {0, 5}, 7, 0, 0},
        {"inside a word", 2, {0, 5}, 7, 0, 0},
        {"just after a word", 5, {0, 5}, 7, 0, 0},
        {"on the space", 6, {6, 7}, 7, 0, 5},
        {"before the line feed", 12, {7, 12}, 13, 7, 7},
        {"after the line feed", 13, {13, 17}, 19, 12, 12},
        {"after the pair", 16, {13, 17}, 19, 13, 13},
        {"after the spaces", 19, {19, 21}, 22, 13, 18},
        {"after the mark", 21, {19, 21}, 22, 19, 19},
        {"end of the text", 22, {21, 22}, 22, 19, 21},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(word_at(b, c.offset), c.word) << c.what;
        EXPECT_EQ(next_word(b, c.offset), c.next) << c.what;
        EXPECT_EQ(previous_word(b, c.offset), c.previous) << c.what;
        EXPECT_EQ(delete_word_start(b, c.offset), c.delete_from) << c.what;
    }
}
