#pragma once
// Fuzzy matching of a typed query against short names (tabs, notebooks,
// commands): the query's letters must appear in the name in order, not
// necessarily together. Letters at word starts and letters that follow one
// another rank higher, letters far apart lower. Letter case is ignored unless
// the query holds a capital. Offsets are UTF-16 units of the name.

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace voskel {

// Names are matched on this many units at most; the rest is not looked at.
inline constexpr qsizetype FUZZY_NAME_LIMIT = 512;

// A match's score (higher is better) and the offsets of the name's units
// that matched the query's, ascending.
struct FuzzyMatch {
    int score = 0;
    std::vector<qsizetype> positions;
};

// The query as it is matched: case-folded unless it holds a capital.
class FuzzyQuery {
public:
    explicit FuzzyQuery(QStringView query);
    bool empty() const { return _units.isEmpty(); }
    bool match_case() const { return _match_case; }
    const QString& units() const { return _units; }

private:
    QString _units;
    bool _match_case = false;
};

// The best score of the name, or nothing when its letters are not all there
// in order. An empty query matches every name with score 0.
std::optional<int> fuzzy_score(const FuzzyQuery& query, QStringView name);
// The same with the matched offsets, for showing them.
std::optional<FuzzyMatch> fuzzy_match(const FuzzyQuery& query, QStringView name);

// The indices of the names that match, best first; names that score the same
// keep the order they were given in, so an empty query gives every index in
// order.
std::vector<int> fuzzy_rank(const FuzzyQuery& query, const QList<QString>& names);

}  // namespace voskel
