#pragma once
// What a search looks for, with its options: a plain text (letter case kept
// or ignored) or a regular expression, either of them limited to matches
// that cut no word. Offsets are the editor's UTF-16 units.
//
// A regular expression is matched one line at a time, so a match never runs
// across a line end and ^ and $ stand for a line's start and end. A line that
// lies in one piece of the editor's text is searched where it lies; one that
// edits cut into pieces is copied first, so a search holds one line at most
// besides the text. Matches of no characters are skipped: they would select
// nothing and replace nothing.

#include "editor/find.h"

#include <QRegularExpression>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>
#include <vector>

namespace voskel {

class TextBuffer;

struct FoundMatch {
    qsizetype start = 0;
    qsizetype length = 0;
    bool operator==(const FoundMatch&) const = default;
};

// Every match of a text, left to right, none overlapping, and for a regular
// expression what replaces each one.
struct MatchList {
    std::vector<qsizetype> starts;
    // A regular expression's matches: each one's length, every replacement
    // in order in one text, and each one's length. Empty for a plain text,
    // whose matches are all as long as it and all replaced the same.
    std::vector<qsizetype> sizes;
    QString replacements;
    std::vector<qsizetype> replacement_sizes;
    qsizetype count() const { return qsizetype(starts.size()); }
};

class SearchPattern {
public:
    struct Options {
        bool match_case = false;
        bool whole_word = false;
        bool regex = false;
    };
    SearchPattern(const QString& text, Options options);

    bool empty() const { return _text.isEmpty(); }
    // Why a regular expression does not compile, as a line to show; empty
    // when it does (and for a plain text).
    const QString& error() const { return _error; }
    // Searches find something only when this holds.
    bool usable() const { return !empty() && _error.isEmpty(); }
    const Options& options() const { return _options; }

    // The first match starting in [from, before).
    std::optional<FoundMatch> find_in(const TextBuffer& text, qsizetype from, qsizetype before) const;
    // The next match at or after the cursor, else the first one before it.
    std::optional<FoundMatch> find_next(const TextBuffer& text, qsizetype cursor) const;
    // The match a search from `at` finds when it starts right there.
    std::optional<FoundMatch> match_at(const TextBuffer& text, qsizetype at) const;

    // Every match, with what `replacement` makes of each. `go_on` is asked
    // now and then how far the search has come and stops it (nothing is
    // given) when it answers false.
    std::optional<MatchList> find_all(QStringView text, const QString& replacement,
                                      const std::function<bool(qsizetype)>& go_on = {}) const;
    // The text after every match of `matches` is replaced.
    static qsizetype replaced_size(qsizetype size, const MatchList& matches, qsizetype needle_size,
                                   qsizetype replacement_size);
    static std::optional<QString> replaced(QStringView text, const MatchList& matches, qsizetype needle_size,
                                           QStringView replacement, const std::function<bool(qsizetype)>& go_on = {});
    // The replace-all a note applies, the list's matches and `result` moved in.
    static Replacement replacement(MatchList&& matches, QString&& result, qsizetype needle_size,
                                   qsizetype replacement_size);

    // What replaces the match at `match` in the text: for a regular
    // expression `replacement` with \0 (the whole match) and \1 to \9 (its
    // groups; empty when a group took no part or does not exist) put in and
    // \\ made one backslash; otherwise `replacement` as it is.
    QString replacement_for(const TextBuffer& text, FoundMatch match, const QString& replacement) const;

private:
    std::optional<FoundMatch> _regex_in(const TextBuffer& text, qsizetype from, qsizetype before) const;
    QString _expand(const QRegularExpressionMatch& match, const QString& replacement) const;

    QString _text;
    Options _options;
    QRegularExpression _regex;
    QString _error;
};

}  // namespace voskel
