#pragma once
// Plain-string search and replace on a tab's text. Offsets are the editor's
// characters: UTF-16 units of the text, each line end one unit, so an offset
// here is a position in the tab's editor.

#include <QString>
#include <QStringView>

#include <functional>
#include <optional>
#include <vector>

namespace voskel {

class TextBuffer;

// Lower-cases a text one code point at a time with the simple case mapping,
// keeping every code point whose lower case would take a different number of
// UTF-16 units. The folded text is as long as the text, so a match found in
// it lies at the same offsets in the original (U+0130 folds to "i").
QString fold_case(QStringView text);

// The first match of `needle` starting in [from, before) and ending within
// the text. `needle` must not be empty.
std::optional<qsizetype> find_in(QStringView text, QStringView needle, qsizetype from, qsizetype before,
                                 bool match_case);

// The next match at or after the cursor, else the first one that starts
// before it (the search wraps around once).
std::optional<qsizetype> find_next(QStringView text, QStringView needle, qsizetype cursor, bool match_case);

// Which matches count, by their start: every one when empty ("Whole word"
// passes only those that cut no word).
using MatchFilter = std::function<bool(qsizetype)>;

// The same two over an editor's text where it lies, piece by piece, so that
// searching a text just edited copies none of it.
std::optional<qsizetype> find_in(const TextBuffer& text, QStringView needle, qsizetype from, qsizetype before,
                                 bool match_case, const MatchFilter& accept = {});
std::optional<qsizetype> find_next(const TextBuffer& text, QStringView needle, qsizetype cursor, bool match_case);

// Every match replaced in one pass, left to right, each search going on after
// the replacement just made.
struct Replacement {
    QString text;                   // the new text
    std::vector<qsizetype> starts;  // the matches' starts in the old text
    qsizetype needle_size = 0;
    qsizetype replacement_size = 0;
    // Each match's own length and that of what replaced it, when they differ
    // from match to match (a regular expression); empty when every match is
    // `needle_size` long and every replacement `replacement_size`.
    std::vector<qsizetype> match_sizes;
    std::vector<qsizetype> replacement_sizes;
    qsizetype count() const { return qsizetype(starts.size()); }
    qsizetype match_size(std::size_t k) const { return match_sizes.empty() ? needle_size : match_sizes[k]; }
    qsizetype put_size(std::size_t k) const
    {
        return replacement_sizes.empty() ? replacement_size : replacement_sizes[k];
    }
    // The span of the old text that changed ([first start, last end)) and
    // what stands there now; empty spans when nothing matched.
    qsizetype changed_from() const;
    qsizetype changed_to() const;
    QStringView changed_text() const;
    // Where an offset of the old text stands in the new one: before a match
    // it stays before the replacement, inside or after one it follows it.
    qsizetype map(qsizetype old_offset) const;
};
Replacement replace_all(QStringView text, QStringView needle, QStringView replacement, bool match_case);

// The same in two steps, for long work on a thread of its own: `go_on` is
// asked now and then with how far into the text the work has come, and
// stops it (nothing is given) when it answers false.
std::optional<std::vector<qsizetype>> find_all(QStringView text, QStringView needle, bool match_case,
                                               const std::function<bool(qsizetype)>& go_on = {},
                                               const MatchFilter& accept = {});
qsizetype replaced_size(qsizetype size, qsizetype matches, qsizetype needle_size, qsizetype replacement_size);
std::optional<QString> replaced(QStringView text, const std::vector<qsizetype>& starts, qsizetype needle_size,
                                QStringView replacement, const std::function<bool(qsizetype)>& go_on = {});

}  // namespace voskel
