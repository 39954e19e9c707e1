#include "switcher/switcher_model.h"

namespace voskel {

void SwitcherModel::set_items(std::vector<SwitcherItem> items)
{
    beginResetModel();
    _items = std::move(items);
    _texts.clear();
    _texts.reserve(qsizetype(_items.size()));
    for (const SwitcherItem& item : _items)
        _texts.append(item.text);
    _shown = fuzzy_rank(_query, _texts);
    endResetModel();
}

void SwitcherModel::set_query(const QString& query)
{
    beginResetModel();
    _query = FuzzyQuery(query);
    _shown = fuzzy_rank(_query, _texts);
    endResetModel();
}

int SwitcherModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(_shown.size());
}

QVariant SwitcherModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const SwitcherItem& item = item_at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return item.detail.isEmpty() ? item.text : item.text + QStringLiteral(", ") + item.detail;
    default: return {};
    }
}

std::vector<qsizetype> SwitcherModel::matched(int row) const
{
    auto match = fuzzy_match(_query, item_at(row).text);
    return match ? std::move(match->positions) : std::vector<qsizetype> {};
}

}  // namespace voskel
