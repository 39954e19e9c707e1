#pragma once
// The entries of the switcher box that match its query, best first. It owns
// the entries of the open source and the ranked list; views ask it for the
// rows they paint, so a list of thousands costs only its visible rows.

#include "search/fuzzy_match.h"
#include "switcher/switcher_source.h"

#include <QAbstractListModel>
#include <QList>

#include <vector>

namespace voskel {

class SwitcherModel : public QAbstractListModel {
public:
    void set_items(std::vector<SwitcherItem> items);
    void set_query(const QString& query);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The entry shown at a row, and its place among the source's entries.
    const SwitcherItem& item_at(int row) const { return _items[std::size_t(item_index(row))]; }
    int item_index(int row) const { return _shown[std::size_t(row)]; }
    // The units of the row's text that the query matched.
    std::vector<qsizetype> matched(int row) const;

private:
    std::vector<SwitcherItem> _items;
    QList<QString> _texts;
    FuzzyQuery _query {u""};
    std::vector<int> _shown;
};

}  // namespace voskel
