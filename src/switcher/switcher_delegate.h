#pragma once
// Paints one row of the switcher box: the entry's text with the letters the
// query matched in bold, its detail in muted text at the right, greyed when
// the entry is disabled.

#include <QStyledItemDelegate>

namespace voskel {

class SwitcherModel;

class SwitcherDelegate : public QStyledItemDelegate {
public:
    SwitcherDelegate(const SwitcherModel& model, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const SwitcherModel& _model;
};

}  // namespace voskel
