/*
 * Finds, lists and replaces the matches of one search text, either plain or as a regular
 * expression. Plain searches go to the free functions of the same names, while regular expressions
 * are run here a line at a time, so their matches never cross a line feed. A replace-all goes from
 * find_all, which also expands each replacement, through replaced, which builds the new text, to
 * replacement, which packs the result. Plain matches share one size; regular expression matches
 * carry their own, and a filled list of sizes is what tells the later steps which kind they have.
 */
#include "editor/search_pattern.h"

#include "editor/text_buffer.h"
#include "editor/words.h"

#include <algorithm>

namespace voskel {
namespace {

// Units searched or copied between two questions whether to go on.
constexpr qsizetype STEP = qsizetype(1) << 20;

// The units of [from, to) where they lie when one piece holds them all,
// else copied into `copy`.
QStringView span_of(const TextBuffer& text, qsizetype from, qsizetype to, QString& copy)
{
    // The first view is copied only when a second one arrives: pieces "ab" and "cd" give "abcd" in
    // `copy`, while "ab" alone is returned where it lies. The result is good only as long as both
    // the buffer's text and `copy` stay unchanged.
    QStringView first;
    int views = 0;
    text.visit(from, to, [&](QStringView view) {
        if (views == 0) {
            first = view;
        } else {
            if (views == 1)
                copy = first.toString();
            copy.append(view);
        }
        ++views;
        return true;
    });
    return views <= 1 ? first : QStringView(copy);
}

// Past the match's first character, a surrogate pair being one.
qsizetype after_first(QStringView line, qsizetype at)
{
    // Stepping by one unit here would start the next match in the middle of a pair. At the end of
    // the line the result is past its size, which ends the callers' loops.
    if (at + 1 < line.size() && line[at].isHighSurrogate() && line[at + 1].isLowSurrogate())
        return at + 2;
    return at + 1;
}

}  // namespace

SearchPattern::SearchPattern(const QString& text, Options options) : _text(text), _options(options)
{
    if (!options.regex || text.isEmpty())
        return;
    QRegularExpression::PatternOptions flags = QRegularExpression::UseUnicodePropertiesOption;
    if (!options.match_case)
        flags |= QRegularExpression::CaseInsensitiveOption;
    // An invalid pattern is kept along with its message. The offset counts from 0, so one is added
    // for the reader.
    _regex = QRegularExpression(text, flags);
    if (!_regex.isValid())
        _error = QStringLiteral("Invalid regular expression: %1 (at character %2)")
                     .arg(_regex.errorString())
                     .arg(_regex.patternErrorOffset() + 1);
    else
        _regex.optimize();
}

std::optional<FoundMatch> SearchPattern::find_in(const TextBuffer& text, qsizetype from, qsizetype before) const
{
    if (!usable())
        return std::nullopt;
    if (_options.regex)
        return _regex_in(text, from, before);
    const qsizetype n = _text.size();
    MatchFilter accept;
    if (_options.whole_word)
        accept = [&text, n](qsizetype at) { return is_whole_word(text, at, at + n); };
    if (const auto at = voskel::find_in(text, _text, from, before, _options.match_case, accept))
        return FoundMatch {*at, n};
    return std::nullopt;
}

std::optional<FoundMatch> SearchPattern::_regex_in(const TextBuffer& text, qsizetype from, qsizetype before) const
{
    from = std::max<qsizetype>(from, 0);
    before = std::min(before, text.size());
    if (from >= before)
        return std::nullopt;
    QString copy;
    for (qsizetype line = text.line_of(from); line < text.line_count(); ++line) {
        const qsizetype start = text.line_start(line);
        if (start >= before)
            break;
        const QStringView view = span_of(text, start, text.line_end(line), copy);
        // Only the line holding `from` starts part way in. With `from` at 12, a line starting at
        // 10 is searched from 2, and the next, starting at 20, from 0. The view is still the whole
        // line, so anchors and lookbehind see what stands before the offset.
        qsizetype offset = std::max<qsizetype>(from - start, 0);
        while (offset <= view.size()) {
            const QRegularExpressionMatch m = _regex.match(view, offset);
            if (!m.hasMatch())
                break;
            const qsizetype at = start + m.capturedStart(0);
            const qsizetype length = m.capturedLength(0);
            // Starts only grow from here on, so no later match can qualify. `before` limits where
            // a match starts; its end may lie beyond.
            if (at >= before)
                return std::nullopt;
            if (length > 0 && (!_options.whole_word || is_whole_word(text, at, at + length)))
                return FoundMatch {at, length};
            // A refused match is retried one character after its start, not after its end, since a
            // good match may begin inside it. This also gets past empty matches: x* on "abx" is
            // empty at 0 and 1, then finds "x" at 2.
            offset = after_first(view, m.capturedStart(0));
        }
    }
    return std::nullopt;
}

std::optional<FoundMatch> SearchPattern::find_next(const TextBuffer& text, qsizetype cursor) const
{
    cursor = std::clamp<qsizetype>(cursor, 0, text.size());
    // The bound of size + 1 leaves no start out. The second search then takes the starts before
    // the cursor, so with matches at 3 and 9, a cursor at 5 gives 9 and a cursor at 10 wraps round
    // to 3.
    if (const auto found = find_in(text, cursor, text.size() + 1))
        return found;
    return find_in(text, 0, cursor);
}

std::optional<FoundMatch> SearchPattern::match_at(const TextBuffer& text, qsizetype at) const
{
    // The range holds a single start, so a match further on is not taken for one at `at`.
    const auto found = find_in(text, at, at + 1);
    return found && found->start == at ? found : std::nullopt;
}

std::optional<MatchList> SearchPattern::find_all(QStringView text, const QString& replacement,
                                                 const std::function<bool(qsizetype)>& go_on) const
{
    MatchList out;
    // An unusable pattern gives an empty list, whereas no list at all means that `go_on` stopped
    // the search.
    if (!usable())
        return out;
    if (!_options.regex) {
        const qsizetype n = _text.size();
        MatchFilter accept;
        if (_options.whole_word)
            accept = [text, n](qsizetype at) { return is_whole_word(text, at, at + n); };
        auto starts = voskel::find_all(text, _text, _options.match_case, go_on, accept);
        if (!starts)
            return std::nullopt;
        out.starts = std::move(*starts);
        return out;
    }
    // One step below zero, so the first question is asked before the first line. After that they
    // come between lines, at least STEP units apart.
    qsizetype asked = -STEP;
    // A start equal to the size is still searched: it is the empty line after a final line feed,
    // or the only line of an empty text.
    for (qsizetype start = 0; start <= text.size();) {
        if (go_on && start - asked >= STEP) {
            asked = start;
            if (!go_on(start))
                return std::nullopt;
        }
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        const QStringView line = text.mid(start, end - start);
        qsizetype offset = 0;
        while (offset <= line.size()) {
            const QRegularExpressionMatch m = _regex.match(line, offset);
            if (!m.hasMatch())
                break;
            const qsizetype at = m.capturedStart(0);
            const qsizetype length = m.capturedLength(0);
            if (length == 0 || (_options.whole_word && !is_whole_word(text, start + at, start + at + length))) {
                offset = after_first(line, at);
                continue;
            }
            // The three lists run in parallel, with the expanded texts joined in one string.
            // Replacing (\d+) by <\1> in "a1b22" gives starts 1 and 3, sizes 1 and 2, replacements
            // "<1><22>" and replacement sizes 3 and 4.
            out.starts.push_back(start + at);
            out.sizes.push_back(length);
            const QString put = _expand(m, replacement);
            out.replacements += put;
            out.replacement_sizes.push_back(put.size());
            offset = at + length;
        }
        start = end + 1;
    }
    return out;
}

qsizetype SearchPattern::replaced_size(qsizetype size, const MatchList& matches, qsizetype needle_size,
                                       qsizetype replacement_size)
{
    // A regular expression that matched nothing also goes this way, having no sizes either. For
    // "a1b22" above, the sum below is 5 - 3 + 7 = 9, the length of "a<1>b<22>".
    if (matches.sizes.empty())
        return voskel::replaced_size(size, matches.count(), needle_size, replacement_size);
    qsizetype removed = 0;
    for (const qsizetype s : matches.sizes)
        removed += s;
    return size - removed + matches.replacements.size();
}

std::optional<QString> SearchPattern::replaced(QStringView text, const MatchList& matches, qsizetype needle_size,
                                               QStringView replacement, const std::function<bool(qsizetype)>& go_on)
{
    if (matches.sizes.empty())
        return voskel::replaced(text, matches.starts, needle_size, replacement, go_on);
    QString out;
    out.reserve(replaced_size(text.size(), matches, needle_size, replacement.size()));
    qsizetype copied = 0;
    qsizetype asked = 0;
    qsizetype put_at = 0;
    for (std::size_t k = 0; k < matches.starts.size(); ++k) {
        if (go_on && out.size() - asked >= STEP) {
            asked = out.size();
            // The spacing is measured in units written, but `go_on` is told how far the source
            // text has been copied.
            if (!go_on(copied))
                return std::nullopt;
        }
        const qsizetype at = matches.starts[k];
        // The matches must be in ascending order and not overlap, as find_all leaves them, because
        // the text between two of them is taken from the end of the one before.
        out.append(text.mid(copied, at - copied));
        out.append(QStringView(matches.replacements).mid(put_at, matches.replacement_sizes[k]));
        put_at += matches.replacement_sizes[k];
        copied = at + matches.sizes[k];
    }
    out.append(text.mid(copied));
    return out;
}

Replacement SearchPattern::replacement(MatchList&& matches, QString&& result, qsizetype needle_size,
                                       qsizetype replacement_size)
{
    Replacement r;
    // The expanded texts are not passed on, as the result already contains them; their sizes are
    // enough to tell where each one lies. Both arguments are emptied by the moves.
    r.text = std::move(result);
    r.starts = std::move(matches.starts);
    r.needle_size = needle_size;
    r.replacement_size = replacement_size;
    r.match_sizes = std::move(matches.sizes);
    r.replacement_sizes = std::move(matches.replacement_sizes);
    return r;
}

QString SearchPattern::replacement_for(const TextBuffer& text, FoundMatch match, const QString& replacement) const
{
    if (!_options.regex || !usable())
        return replacement;
    const qsizetype line = text.line_of(match.start);
    const qsizetype start = text.line_start(line);
    QString copy;
    const QStringView view = span_of(text, start, text.line_end(line), copy);
    // The match is run again to get its groups, on the whole line so that lookbehind works as it
    // did in the search. Anchoring keeps a later match in the line from supplying them. If nothing
    // matches there, the replacement is returned unexpanded.
    const QRegularExpressionMatch m = _regex.match(view, match.start - start, QRegularExpression::NormalMatch,
                                                   QRegularExpression::AnchorAtOffsetMatchOption);
    return m.hasMatch() ? _expand(m, replacement) : replacement;
}

QString SearchPattern::_expand(const QRegularExpressionMatch& match, const QString& replacement) const
{
    if (!replacement.contains(u'\\'))
        return replacement;
    QString out;
    out.reserve(replacement.size());
    for (qsizetype i = 0; i < replacement.size(); ++i) {
        const QChar c = replacement[i];
        if (c != u'\\' || i + 1 == replacement.size()) {
            out += c;
            continue;
        }
        const QChar next = replacement[i + 1];
        // One digit is read, so \12 is group 1 followed by a "2", and \0 is the whole match. A
        // group that took no part in the match puts in nothing, but its digit is still skipped.
        if (next >= u'0' && next <= u'9') {
            const int group = next.unicode() - u'0';
            if (group <= match.lastCapturedIndex())
                out += match.capturedView(group);
            ++i;
        } else if (next == u'\\') {
            out += u'\\';
            ++i;
        } else {
            // Other escapes are kept as written: for \n the backslash goes out here and the "n" on
            // the next round.
            out += c;
        }
    }
    return out;
}

}  // namespace voskel
