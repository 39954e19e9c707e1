#pragma once
// What the editor takes for a word, in one place: a run of word characters
// (is_word_char in core/text) within a line. Double click selects one,
// Ctrl+Left and Ctrl+Right go from one to the next and Ctrl+Backspace deletes
// back to one's start. Offsets are UTF-16 units of the text; a surrogate pair
// is one character.

#include "editor/text_buffer.h"

#include <QStringView>

#include <utility>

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

}  // namespace voskel
