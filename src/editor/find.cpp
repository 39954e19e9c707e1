#include "editor/find.h"

#include "editor/text_buffer.h"

#include <QChar>
#include <QStringBuilder>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>

namespace voskel {
namespace {

char32_t folded(char32_t c)
{
    // Qt leaves the one letter whose full lower case is two characters as it
    // is; its one-character lower case is a plain i.
    if (c == 0x130)
        return u'i';
    const char32_t lower = QChar::toLower(c);
    return QChar::requiresSurrogates(lower) == QChar::requiresSurrogates(c) ? lower : c;
}

// The fold of every UTF-16 unit, surrogates kept as they are.
const std::array<char16_t, 0x10000>& unit_folds()
{
    static const auto table = [] {
        std::array<char16_t, 0x10000> t {};
        for (char32_t u = 0; u <= 0xFFFF; ++u)
            t[u] = QChar::isSurrogate(u) ? char16_t(u) : char16_t(folded(u));
        return t;
    }();
    return table;
}

// Finds the next place whose first unit folds to the needle's first unit
// without folding the whole text: each unit that folds to it is looked for
// with the fast plain search, and the nearest one wins.
class FirstUnitScan {
public:
    FirstUnitScan(QStringView text, char16_t first) : _text(text)
    {
        const auto& folds = unit_folds();
        for (std::size_t u = 0; u < folds.size() && _count < _units.size(); ++u)
            if (folds[u] == first)
                _units[_count++] = char16_t(u);
        _next.fill(-2);
    }

    void set_text(QStringView text)
    {
        _text = text;
        _next.fill(-2);
        _from = 0;
    }

    // The first such place at or after `from`, or -1. The places found are
    // kept for the next call, which is good while `from` only grows; a
    // search that starts over (the wrap-around) forgets them.
    qsizetype next(qsizetype from)
    {
        if (from < _from)
            _next.fill(-2);
        _from = from;
        qsizetype best = -1;
        for (std::size_t i = 0; i < _count; ++i) {
            if (_next[i] == -1)
                continue;
            if (_next[i] < from)
                _next[i] = _text.indexOf(QChar(_units[i]), from);
            if (_next[i] >= 0 && (best < 0 || _next[i] < best))
                best = _next[i];
        }
        return best;
    }

private:
    QStringView _text;
    std::array<char16_t, 8> _units {};
    std::size_t _count = 0;
    std::array<qsizetype, 8> _next {};
    qsizetype _from = 0;
};

class Matcher {
public:
    Matcher(QStringView text, QStringView needle, bool match_case)
        : _text(text), _needle(needle), _match_case(match_case)
    {
        if (!match_case) {
            _folded = fold_case(needle);
            _scan.emplace(text, _folded.front().unicode());
        }
    }

    // Searches another text for the same needle.
    void set_text(QStringView text)
    {
        _text = text;
        if (_scan)
            _scan->set_text(text);
    }

    // The first match starting in [from, before), or -1.
    qsizetype find(qsizetype from, qsizetype before)
    {
        const qsizetype n = _needle.size();
        before = std::min(before, _text.size() - n + 1);
        if (from < 0)
            from = 0;
        if (n == 0 || from >= before)
            return -1;
        if (_match_case) {
            const qsizetype at = _text.indexOf(_needle, from, Qt::CaseSensitive);
            return at >= 0 && at < before ? at : -1;
        }
        for (qsizetype at = _scan->next(from); at >= 0 && at < before; at = _scan->next(at + 1))
            if (_folds_to_needle(at))
                return at;
        return -1;
    }

private:
    // Whether the text at `at` folds to the needle, compared in place: the
    // scan stops at many candidates in ordinary text, and folding a copy of
    // each one cost more than the scan itself.
    bool _folds_to_needle(qsizetype at) const
    {
        const auto& folds = unit_folds();
        const qsizetype n = _folded.size();
        for (qsizetype i = 0; i < n;) {
            const char16_t unit = _text[at + i].unicode();
            // A pair cut by the window's end stays two lone units, as when
            // the window alone is folded.
            if (QChar::isHighSurrogate(unit) && i + 1 < n && _text[at + i + 1].isLowSurrogate()) {
                const char32_t c = folded(QChar::surrogateToUcs4(unit, _text[at + i + 1].unicode()));
                if (_folded[i].unicode() != QChar::highSurrogate(c) ||
                    _folded[i + 1].unicode() != QChar::lowSurrogate(c))
                    return false;
                i += 2;
            } else {
                if (_folded[i].unicode() != folds[unit])
                    return false;
                ++i;
            }
        }
        return true;
    }

    QStringView _text;
    QStringView _needle;
    bool _match_case;
    QString _folded;
    std::optional<FirstUnitScan> _scan;
};

}  // namespace

QString fold_case(QStringView text)
{
    QString out(text.size(), Qt::Uninitialized);
    char16_t* to = reinterpret_cast<char16_t*>(out.data());
    const qsizetype size = text.size();
    const auto& folds = unit_folds();
    for (qsizetype i = 0; i < size;) {
        const char16_t unit = text[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < size && text[i + 1].isLowSurrogate()) {
            const char32_t c = folded(QChar::surrogateToUcs4(unit, text[i + 1].unicode()));
            to[i] = QChar::highSurrogate(c);
            to[i + 1] = QChar::lowSurrogate(c);
            i += 2;
        } else {
            to[i] = folds[unit];
            ++i;
        }
    }
    return out;
}

std::optional<qsizetype> find_in(QStringView text, QStringView needle, qsizetype from, qsizetype before,
                                 bool match_case)
{
    if (needle.isEmpty())
        return std::nullopt;
    const qsizetype at = Matcher(text, needle, match_case).find(from, before);
    return at >= 0 ? std::optional(at) : std::nullopt;
}

std::optional<qsizetype> find_next(QStringView text, QStringView needle, qsizetype cursor, bool match_case)
{
    if (needle.isEmpty())
        return std::nullopt;
    cursor = std::clamp<qsizetype>(cursor, 0, text.size());
    Matcher matcher(text, needle, match_case);
    qsizetype at = matcher.find(cursor, text.size() + 1);
    if (at < 0)
        at = matcher.find(0, cursor);
    return at >= 0 ? std::optional(at) : std::nullopt;
}

std::optional<qsizetype> find_in(const TextBuffer& text, QStringView needle, qsizetype from, qsizetype before,
                                 bool match_case, const MatchFilter& accept)
{
    const qsizetype n = needle.size();
    from = std::max<qsizetype>(from, 0);
    before = std::min(before, text.size() - n + 1);
    if (n == 0 || from >= before)
        return std::nullopt;
    // The text is searched piece by piece where it lies. A match across the
    // end of a piece is looked for in a window of the units before that end
    // (`carry`, fewer than the needle) and the ones after it; one that runs
    // past that window too starts among the last units seen, so the next
    // window finds it, still before any match that starts later.
    Matcher matcher({}, needle, match_case);
    QString carry;
    qsizetype carry_at = from;
    std::optional<qsizetype> found;
    text.visit(from, before + n - 1, [&](QStringView view) {
        const qsizetype base = carry_at + carry.size();
        // The first match in [0, end) of the matcher's text that counts.
        const auto first = [&](qsizetype offset, qsizetype end) {
            qsizetype at = matcher.find(0, end);
            while (at >= 0 && accept && !accept(offset + at))
                at = matcher.find(at + 1, end);
            return at;
        };
        if (!carry.isEmpty()) {
            const QString window = carry % view.left(n - 1);
            matcher.set_text(window);
            if (const qsizetype at = first(carry_at, carry.size()); at >= 0) {
                found = carry_at + at;
                return false;
            }
        }
        matcher.set_text(view);
        if (const qsizetype at = first(base, view.size()); at >= 0) {
            found = base + at;
            return false;
        }
        if (view.size() >= n - 1)
            carry = view.right(n - 1).toString();
        else
            carry = QString(carry % view).right(n - 1);
        carry_at = base + view.size() - carry.size();
        return true;
    });
    if (found && *found >= before)
        return std::nullopt;
    return found;
}

std::optional<qsizetype> find_next(const TextBuffer& text, QStringView needle, qsizetype cursor, bool match_case)
{
    cursor = std::clamp<qsizetype>(cursor, 0, text.size());
    if (const auto at = find_in(text, needle, cursor, text.size() + 1, match_case))
        return at;
    return find_in(text, needle, 0, cursor, match_case);
}

namespace {
// Units searched or copied between two questions whether to go on.
constexpr qsizetype STEP = qsizetype(1) << 20;
}  // namespace

std::optional<std::vector<qsizetype>> find_all(QStringView text, QStringView needle, bool match_case,
                                               const std::function<bool(qsizetype)>& go_on, const MatchFilter& accept)
{
    std::vector<qsizetype> starts;
    if (needle.isEmpty())
        return starts;
    Matcher matcher(text, needle, match_case);
    qsizetype from = 0;
    while (from <= text.size()) {
        if (go_on && !go_on(from))
            return std::nullopt;
        // Matches starting in the next step; one found moves the search on
        // past it.
        const qsizetype before = std::min(from + STEP, text.size() + 1);
        const qsizetype at = matcher.find(from, before);
        if (at < 0) {
            from = before;
            continue;
        }
        if (accept && !accept(at)) {
            from = at + 1;
            continue;
        }
        starts.push_back(at);
        from = at + needle.size();
    }
    return starts;
}

qsizetype replaced_size(qsizetype size, qsizetype matches, qsizetype needle_size, qsizetype replacement_size)
{
    return size + matches * (replacement_size - needle_size);
}

std::optional<QString> replaced(QStringView text, const std::vector<qsizetype>& starts, qsizetype needle_size,
                                QStringView replacement, const std::function<bool(qsizetype)>& go_on)
{
    QString out;
    out.reserve(replaced_size(text.size(), qsizetype(starts.size()), needle_size, replacement.size()));
    qsizetype copied = 0;
    qsizetype asked = 0;
    for (const qsizetype at : starts) {
        if (go_on && out.size() - asked >= STEP) {
            asked = out.size();
            if (!go_on(copied))
                return std::nullopt;
        }
        out.append(text.mid(copied, at - copied));
        out.append(replacement);
        copied = at + needle_size;
    }
    out.append(text.mid(copied));
    return out;
}

Replacement replace_all(QStringView text, QStringView needle, QStringView replacement, bool match_case)
{
    Replacement out;
    out.needle_size = needle.size();
    out.replacement_size = replacement.size();
    out.starts = *find_all(text, needle, match_case);
    out.text = out.starts.empty() ? text.toString() : *replaced(text, out.starts, needle.size(), replacement);
    return out;
}

qsizetype Replacement::changed_from() const
{
    return starts.empty() ? 0 : starts.front();
}

qsizetype Replacement::changed_to() const
{
    return starts.empty() ? 0 : starts.back() + match_size(starts.size() - 1);
}

QStringView Replacement::changed_text() const
{
    if (starts.empty())
        return {};
    return QStringView(text).mid(changed_from(), map(changed_to()) - changed_from());
}

qsizetype Replacement::map(qsizetype old_offset) const
{
    // The last match starting before the offset.
    const auto after = std::lower_bound(starts.begin(), starts.end(), old_offset);
    if (after == starts.begin())
        return old_offset;
    const std::size_t j = std::size_t(after - starts.begin()) - 1;
    const qsizetype start = starts[j];
    // How much the matches before the j-th moved the text.
    qsizetype shift = 0;
    if (match_sizes.empty() && replacement_sizes.empty()) {
        shift = qsizetype(j) * (replacement_size - needle_size);
    } else {
        for (std::size_t k = 0; k < j; ++k)
            shift += put_size(k) - match_size(k);
    }
    if (old_offset >= start + match_size(j))
        return old_offset + shift + put_size(j) - match_size(j);
    return start + shift + put_size(j);
}

}  // namespace voskel
