#pragma once
// What the editor takes for a word, in one place: a run of word characters
// (is_word_char in core/text) within a line. Double click selects one,
// Ctrl+Left and Ctrl+Right go from one to the next and Ctrl+Backspace deletes
// back to one's start. Offsets are UTF-16 units of the text; a surrogate pair
// is one character.

#include "editor/text_buffer.h"

#include <QStringView>

#include <functional>
#include <utility>
#include <vector>

namespace voskel {

// What a double click at `offset` selects: the word there (or the one just
// before it, when the click is right after a word), else the one character.
std::pair<qsizetype, qsizetype> word_at(const TextBuffer& text, qsizetype offset);
// Where Ctrl+Right and Ctrl+Left go in logical order: the start of the next
// word (a line end is a stop of its own), or the start of this or the
// previous one.
qsizetype next_word(const TextBuffer& text, qsizetype offset);
qsizetype previous_word(const TextBuffer& text, qsizetype offset);
// Where Ctrl+Backspace deletes back to from `position`: a word goes whole,
// any other character (a space, a full stop, a line feed) alone.
qsizetype delete_word_start(const TextBuffer& text, qsizetype position);
// Whether [from, to) cuts no word: its first character and the one before it
// are not both word characters, nor are its last and the one after it. What
// "Whole word" lets a search match.
bool is_whole_word(const TextBuffer& text, qsizetype from, qsizetype to);
bool is_whole_word(QStringView text, qsizetype from, qsizetype to);

// The words spelling looks at that start in [from, to) of one line, as
// [start, end) offsets: words as above, an apostrophe between two word
// characters kept inside one (don't, rock’n’roll), and none taken from a
// web address or an e-mail address (a run without white space that holds
// "://", starts with "www." or has an @ between word characters). The text
// around [from, to) is looked at only as far as SPELLING_REACH units.
inline constexpr qsizetype SPELLING_REACH = 256;
std::vector<std::pair<qsizetype, qsizetype>> spelling_words(const TextBuffer& text, qsizetype from, qsizetype to);
// The same, each word handed to `take` with its start and its text, which
// lives only for the call; `line` is the one [from, to) is in.
void for_each_spelling_word(const TextBuffer& text, qsizetype line, qsizetype from, qsizetype to,
                            const std::function<void(qsizetype start, QStringView word)>& take);

}  // namespace voskel
