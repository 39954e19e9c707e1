#include "search/fuzzy_match.h"

#include "core/text.h"

#include <QChar>

#include <algorithm>
#include <array>
#include <climits>

namespace voskel {
namespace {

// Points of one matched letter, and what lifts it: the figures weigh a word
// start and a run of letters above a letter closer to the name's start, so
// "nt" finds "New tab" before "Note".
constexpr int MATCH = 16;
constexpr int START_BONUS = 12;  // the name's first unit
constexpr int WORD_BONUS = 10;   // a word character after one that is not
constexpr int CAMEL_BONUS = 8;   // a capital after a small letter
constexpr int RUN_BONUS = 12;    // right after the query's previous letter
constexpr int GAP = 1;           // each unit skipped between two letters
constexpr int LEAD = 1;          // each unit before the first letter ...
constexpr int LEAD_MAX = 8;      // ... up to this much
constexpr int NONE = INT_MIN / 4;

char16_t fold(char16_t unit)
{
    if (unit < 0x80)
        return unit >= u'A' && unit <= u'Z' ? char16_t(unit + 32) : unit;
    const char32_t folded = QChar::toCaseFolded(char32_t(unit));
    return folded <= 0xFFFF ? char16_t(folded) : unit;
}

// What matching one name needs, in buffers kept from name to name.
struct Scratch {
    std::array<char16_t, FUZZY_NAME_LIMIT> units {};
    std::array<int, FUZZY_NAME_LIMIT> bonus {};
    std::array<int, FUZZY_NAME_LIMIT> previous {};
    std::array<int, FUZZY_NAME_LIMIT> current {};
    std::vector<int> table;  // every row, for finding the matched offsets
    qsizetype size = 0;
};

int bonus_at(QStringView name, qsizetype j)
{
    if (j == 0)
        return START_BONUS;
    const QChar before = name[j - 1];
    const QChar here = name[j];
    if (!is_word_char(before.unicode()) && is_word_char(here.unicode()))
        return WORD_BONUS;
    if (before.isLower() && here.isUpper())
        return CAMEL_BONUS;
    return 0;
}

// Loads the name and tells whether the query's letters are in it in order.
bool load(const FuzzyQuery& query, QStringView name, Scratch& s)
{
    s.size = std::min(name.size(), FUZZY_NAME_LIMIT);
    const QString& q = query.units();
    if (q.size() > s.size)
        return false;
    qsizetype next = 0;
    for (qsizetype j = 0; j < s.size; ++j) {
        const char16_t unit = name[j].unicode();
        s.units[std::size_t(j)] = query.match_case() ? unit : fold(unit);
        if (next < q.size() && s.units[std::size_t(j)] == q[next].unicode())
            ++next;
    }
    if (next < q.size())
        return false;
    for (qsizetype j = 0; j < s.size; ++j)
        s.bonus[std::size_t(j)] = bonus_at(name, j);
    return true;
}

// The best score, filling `s.table` row by row when `keep` asks for it.
int best_score(const FuzzyQuery& query, Scratch& s, bool keep)
{
    const QString& q = query.units();
    const qsizetype m = q.size();
    const qsizetype n = s.size;
    if (keep)
        s.table.assign(std::size_t(m * n), NONE);
    int* prev = s.previous.data();
    int* cur = s.current.data();
    for (qsizetype i = 0; i < m; ++i) {
        const char16_t letter = q[i].unicode();
        int reach = NONE;  // the best previous[k] + GAP * k over k <= j - 2
        for (qsizetype j = 0; j < n; ++j) {
            int value = NONE;
            if (s.units[std::size_t(j)] == letter) {
                const int own = MATCH + s.bonus[std::size_t(j)];
                if (i == 0) {
                    value = own - std::min<int>(int(j) * LEAD, LEAD_MAX);
                } else {
                    int from = NONE;
                    if (j >= 1 && prev[j - 1] > NONE)
                        from = prev[j - 1] + RUN_BONUS;
                    if (reach > NONE)
                        from = std::max(from, reach - GAP * int(j - 1));
                    if (from > NONE)
                        value = own + from;
                }
            }
            if (i > 0 && j >= 1 && prev[j - 1] > NONE)
                reach = std::max(reach, prev[j - 1] + GAP * int(j - 1));
            cur[j] = value;
        }
        if (keep)
            std::copy(cur, cur + n, s.table.begin() + std::ptrdiff_t(i * n));
        std::swap(prev, cur);
    }
    return *std::max_element(prev, prev + n);
}

Scratch& scratch()
{
    thread_local Scratch s;
    return s;
}

}  // namespace

FuzzyQuery::FuzzyQuery(QStringView query)
{
    for (const QChar c : query)
        if (c.isUpper())
            _match_case = true;
    _units = query.left(FUZZY_NAME_LIMIT).toString();
    if (!_match_case)
        for (QChar& c : _units)
            c = QChar(fold(c.unicode()));
}

std::optional<int> fuzzy_score(const FuzzyQuery& query, QStringView name)
{
    if (query.empty())
        return 0;
    Scratch& s = scratch();
    if (!load(query, name, s))
        return std::nullopt;
    return best_score(query, s, false);
}

std::optional<FuzzyMatch> fuzzy_match(const FuzzyQuery& query, QStringView name)
{
    if (query.empty())
        return FuzzyMatch {};
    Scratch& s = scratch();
    if (!load(query, name, s))
        return std::nullopt;
    FuzzyMatch out;
    out.score = best_score(query, s, true);
    const qsizetype m = query.units().size();
    const qsizetype n = s.size;
    const auto cell = [&](qsizetype i, qsizetype j) { return s.table[std::size_t(i * n + j)]; };
    // Back from the best last letter, each step to the cell its value came from.
    qsizetype j = 0;
    for (qsizetype k = 0; k < n; ++k)
        if (cell(m - 1, k) == out.score) {
            j = k;
            break;
        }
    out.positions.assign(std::size_t(m), 0);
    for (qsizetype i = m - 1; i >= 0; --i) {
        out.positions[std::size_t(i)] = j;
        if (i == 0)
            break;
        const int from = cell(i, j) - MATCH - s.bonus[std::size_t(j)];
        if (j >= 1 && cell(i - 1, j - 1) > NONE && cell(i - 1, j - 1) + RUN_BONUS == from) {
            --j;
            continue;
        }
        for (qsizetype k = j - 2; k >= 0; --k)
            if (cell(i - 1, k) > NONE && cell(i - 1, k) - GAP * int(j - k - 1) == from) {
                j = k;
                break;
            }
    }
    return out;
}

std::vector<int> fuzzy_rank(const FuzzyQuery& query, const QList<QString>& names)
{
    std::vector<std::pair<int, int>> hits;  // score, index
    hits.reserve(std::size_t(names.size()));
    for (qsizetype i = 0; i < names.size(); ++i)
        if (const auto score = fuzzy_score(query, names[i]))
            hits.emplace_back(*score, int(i));
    std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<int> out;
    out.reserve(hits.size());
    for (const auto& hit : hits)
        out.push_back(hit.second);
    return out;
}

}  // namespace voskel
