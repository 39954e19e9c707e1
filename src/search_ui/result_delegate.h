#pragma once
// Paints the rows of the search results: a matching line as its number
// (muted, in a column of its own) and its text with the matches marked; a
// notebook or tab row as its name and count.

#include <QStyledItemDelegate>

namespace voskel {

// The data a line row carries besides its text.
namespace result_roles {
inline constexpr int KIND = Qt::UserRole;          // ResultKind
inline constexpr int NOTEBOOK = Qt::UserRole + 1;  // index into the panel's notebooks
inline constexpr int TAB = Qt::UserRole + 2;       // the tab's index in its notebook
inline constexpr int TAB_NAME = Qt::UserRole + 3;
inline constexpr int LINE = Qt::UserRole + 4;    // from 0
inline constexpr int COLUMN = Qt::UserRole + 5;  // of the first match
inline constexpr int LENGTH = Qt::UserRole + 6;
inline constexpr int SPANS = Qt::UserRole + 7;  // QList<QPoint>: (start, length) in the shown text
}  // namespace result_roles

enum ResultKind { NOTEBOOK_ROW = 0, TAB_ROW = 1, LINE_ROW = 2 };

class ResultDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The rows as tall as the sidebar's.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace voskel
