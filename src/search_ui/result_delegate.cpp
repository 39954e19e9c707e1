/*
 * Paints line rows itself and leaves the other kinds to Qt. For a line row the style first draws
 * the item without its text, which gives the background and selection, and then the number and the
 * marked text are laid over its text area. What to draw comes from the row's result_roles data;
 * the delegate keeps no state.
 */
#include "search_ui/result_delegate.h"

#include "theme/theme.h"

#include <QApplication>
#include <QPainter>
#include <QTextLayout>

namespace voskel {

QSize ResultDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The fixed height is what the tree's uniform row heights rely on.
    return {QStyledItemDelegate::sizeHint(option, index).width(), TREE_ROW_HEIGHT};
}

void ResultDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (index.data(result_roles::KIND).toInt() != LINE_ROW) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // The text is taken out before the style draws, or it would appear twice.
    const QString text = opt.text;
    opt.text.clear();
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

    const bool selected = opt.state & QStyle::State_Selected;
    const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
    const QFontMetrics metrics(opt.font);
    const QString number = QString::number(index.data(result_roles::LINE).toLongLong() + 1);
    // A fixed width of five digits makes the text start at the same place in every row.
    const int number_width = metrics.horizontalAdvance(QStringLiteral("00000"));
    painter->save();
    painter->setPen(selected ? opt.palette.color(QPalette::HighlightedText) : palette_color("muted"));
    painter->drawText(QRect(area.left(), area.top(), number_width, area.height()), Qt::AlignRight | Qt::AlignVCenter,
                      number);

    QString shown = text;
    // One space for each tab keeps the length, so the offsets in SPANS still fit.
    shown.replace(u'\t', u' ');
    QTextLayout layout(shown, opt.font);
    QList<QTextLayout::FormatRange> marks;
    for (const QVariant& v : index.data(result_roles::SPANS).toList()) {
        const QPoint span = v.toPoint();
        QTextCharFormat format;
        format.setFontWeight(QFont::Bold);
        // On a selected row bold type alone marks the matches.
        if (!selected)
            format.setBackground(QColor(255, 226, 122));
        marks.push_back({span.x(), span.y(), format});
    }
    layout.setFormats(marks);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Room for every character keeps the text on one line; what is too long is cut by the clip
    // below.
    line.setNumColumns(int(shown.size()));
    layout.endLayout();
    const int x = area.left() + number_width + metrics.horizontalAdvance(QStringLiteral("  "));
    const int y = area.top() + (area.height() - int(line.height())) / 2;
    painter->setClipRect(QRect(x, area.top(), area.right() - x, area.height()));
    painter->setPen(selected ? opt.palette.color(QPalette::HighlightedText) : opt.palette.color(QPalette::Text));
    layout.draw(painter, QPointF(x, y));
    painter->restore();
}

}  // namespace voskel
