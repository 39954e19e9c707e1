/*
 * Keeps the rows of one sidebar list, colours them by named style and passes mouse and key events
 * to the callbacks in `handlers`. A row's kind, path, name and style live in its item data, so the
 * static getters need nothing but the row. set_style() stores the name and applies its look from a
 * shared cache; when the scheme changes, the stored names are looked up again. A drop highlight
 * replaces only the style shown, and restore() goes back to the one set_own_style() kept. Hit
 * tests use the geometry that the view and its widget style report.
 */
#include "sidebar/sidebar_tree.h"

#include "theme/theme.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionViewItem>

namespace voskel {
namespace {

// Item data slots, numbered above Qt::UserRole to stay clear of Qt's own roles. STYLE is the look
// shown now; OWN is the one restore() returns to.
enum Role { KIND = Qt::UserRole + 1, PATH, NAME, STYLE, OWN };

struct Look {
    QBrush background;
    QBrush foreground;
};

// Row looks by style name, made once per name: a fill asks for one per row.
const Look& look_of(const Theme& theme, const QString& style)
{
    // One cache per scheme, because the same name gives different colours in each; the scheme's
    // value is the array index, so it must be 0 or 1. The returned reference points into the hash
    // and may not outlive the next insertion, so callers use it at once.
    static QHash<QString, Look> by_scheme[2];
    QHash<QString, Look>& looks = by_scheme[std::size_t(theme.scheme())];
    auto found = looks.constFind(style);
    if (found != looks.constEnd())
        return *found;
    Look look;
    // Cuts the prefix off to leave the colour name: `tint_teal` gives `teal`.
    auto colour_after = [&style](const char* prefix) { return style.mid(qsizetype(qstrlen(prefix))); };
    if (style.startsWith(QLatin1String("tint_"))) {
        look.background = QColor(theme.tint(colour_after("tint_"), 0.86));
    } else if (style.startsWith(QLatin1String("head_"))) {
        look.background = QColor(theme.tint(colour_after("head_"), 0.62));
        look.foreground = palette_color("text");
    } else if (style.startsWith(QLatin1String("body_"))) {
        look.background = QColor(theme.tint(colour_after("body_"), 0.9));
    } else if (style == QLatin1String("viewed") || style == QLatin1String("droptarget")) {
        look.background = palette_color("accent_soft");
        look.foreground = palette_color("on_accent");
    }
    // A name that matched no branch, such as `placeholder`, is stored with empty brushes. Applying
    // those clears the colours the row had before.
    return *looks.insert(style, look);
}

}  // namespace

SidebarTree::SidebarTree(QWidget* parent, const Theme& theme) : QTreeWidget(parent), _theme(theme)
{
    setColumnCount(1);
    setHeaderHidden(true);
    header()->setStretchLastSection(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Qt's own drag and drop stays off, since rows are moved through the `drag` and `release`
    // handlers.
    setDragEnabled(false);
    setAcceptDrops(false);
    setExpandsOnDoubleClick(false);
    setIconSize(QSize(14, 14));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideRight);
    theme.style_tree(this);
    // set_style() would return early here, as the names have not changed, so the brushes are set
    // directly from the new scheme's looks.
    theme.on_scheme(this, [this] {
        for (QTreeWidgetItem* row : all_rows()) {
            const Look& look = look_of(_theme, style(row));
            row->setBackground(0, look.background);
            row->setForeground(0, look.foreground);
        }
    });
}

QTreeWidgetItem* SidebarTree::make_row(QTreeWidgetItem* parent, RowKind kind, const QString& text, const QString& path,
                                       const QString& name)
{
    // The row is filled before it is attached, so the tree reports no item changes for it. With a
    // null parent it is returned unattached, and it belongs to the caller until inserted.
    auto* row = new QTreeWidgetItem();
    row->setText(0, text);
    row->setData(0, KIND, int(kind));
    row->setData(0, PATH, path);
    // A null name leaves the slot unset, while an empty one is stored; name() gives an empty
    // string for both.
    if (!name.isNull())
        row->setData(0, NAME, name);
    if (parent)
        parent->addChild(row);
    return row;
}

RowKind SidebarTree::kind(const QTreeWidgetItem* row)
{
    // A row without a stored kind reads as 0, which is RowKind::Folder.
    return RowKind(row->data(0, KIND).toInt());
}

QString SidebarTree::path(const QTreeWidgetItem* row)
{
    return row->data(0, PATH).toString();
}

QString SidebarTree::name(const QTreeWidgetItem* row)
{
    return row->data(0, NAME).toString();
}

QString SidebarTree::style(const QTreeWidgetItem* row)
{
    return row->data(0, STYLE).toString();
}

void SidebarTree::set_style(QTreeWidgetItem* row, const QString& style) const
{
    // Repeated calls with the same name, as while a drag hovers over one row, cost no repaint.
    if (!row || SidebarTree::style(row) == style)
        return;
    row->setData(0, STYLE, style);
    const Look& look = look_of(_theme, style);
    row->setBackground(0, look.background);
    row->setForeground(0, look.foreground);
}

void SidebarTree::set_own_style(QTreeWidgetItem* row, const QString& style) const
{
    // Setting a new own style during a highlight also replaces the highlight at once.
    row->setData(0, OWN, style);
    set_style(row, style);
}

QString SidebarTree::own_style(const QTreeWidgetItem* row)
{
    return row->data(0, OWN).toString();
}

void SidebarTree::restore(QTreeWidgetItem* row) const
{
    // A row that was never given an own style has an empty one, so restoring it clears its
    // colours.
    if (holds(row))
        set_style(row, own_style(row));
}

bool SidebarTree::holds(const QTreeWidgetItem* row) const
{
    return row && row->treeWidget() == this && indexFromItem(row).isValid();
}

QList<QTreeWidgetItem*> SidebarTree::all_rows() const
{
    // Goes two levels deep, top rows and their children, and includes the children of folded rows.
    QList<QTreeWidgetItem*> out;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = topLevelItem(i);
        out.append(top);
        for (int j = 0; j < top->childCount(); ++j)
            out.append(top->child(j));
    }
    return out;
}

bool SidebarTree::_point_in(const QWidget* widget, const QPoint& global)
{
    if (!widget)
        return false;
    // The edges are half open, so two lists side by side never both claim a point: a list 100 wide
    // at x = 50 covers 50 to 149.
    const QPoint top_left = widget->mapToGlobal(QPoint(0, 0));
    return top_left.x() <= global.x() && global.x() < top_left.x() + widget->width() && top_left.y() <= global.y() &&
        global.y() < top_left.y() + widget->height();
}

QTreeWidgetItem* SidebarTree::row_at_global(const QPoint& global) const
{
    if (!_point_in(this, global))
        return nullptr;
    // Only x is clamped to the viewport, so a point over the frame or the scroll bar still finds
    // the row at its height. The inner std::max keeps the upper bound from falling below 0 when
    // the viewport has no width.
    const QPoint local = viewport()->mapFromGlobal(global);
    return itemAt(QPoint(std::clamp(local.x(), 0, std::max(0, viewport()->width() - 1)), local.y()));
}

QRect SidebarTree::_icon_rect(QTreeWidgetItem* row) const
{
    // Describes the row to the widget style as an item with image and text, and asks where the
    // image would go. The result is in viewport coordinates, like visualItemRect().
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualItemRect(row);
    option.features = QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasDisplay;
    option.icon = row->icon(0);
    option.text = row->text(0);
    option.decorationSize = iconSize();
    option.index = indexFromItem(row);
    // The qualified call is needed because the static style(row) of this class hides
    // QWidget::style().
    return QTreeWidget::style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, this);
}

bool SidebarTree::_hit_box(QTreeWidgetItem* row, const QPoint& pos) const
{
    if (!row || row->icon(0).isNull())
        return false;
    return _icon_rect(row).contains(pos);
}

bool SidebarTree::over_fold_indicator(QTreeWidgetItem* row, const QPoint& pos) const
{
    if (!row || row->childCount() == 0)
        return false;
    // The row's rectangle starts after its indentation, so the indicator is the strip one
    // indentation wide to its left. With an indentation of 20 and a left edge at 40, x from 20 to
    // 39 counts.
    const QRect text = visualItemRect(row);
    return pos.y() >= text.top() && pos.y() <= text.bottom() && pos.x() < text.left() &&
        pos.x() >= text.left() - indentation();
}

QPoint SidebarTree::text_point(QTreeWidgetItem* row) const
{
    const QRect rect = visualItemRect(row);
    return QPoint(_icon_rect(row).right() + 24, rect.center().y());
}

QPoint SidebarTree::box_point(QTreeWidgetItem* row) const
{
    return _icon_rect(row).center();
}

void SidebarTree::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        // The menu replaces the list's own handling of the press.
        if (handlers.right)
            handlers.right(event);
        event->accept();
        return;
    }
    // The list handles the press first, so the handler finds the selection already updated.
    QTreeWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && handlers.press)
        handlers.press(event);
}

void SidebarTree::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton) {
        // A held button drags rows; it must not move the selection.
        if (handlers.drag)
            handlers.drag(event);
        event->accept();
        return;
    }
    QTreeWidget::mouseMoveEvent(event);
}

void SidebarTree::mouseReleaseEvent(QMouseEvent* event)
{
    QTreeWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && handlers.release)
        handlers.release(event);
}

void SidebarTree::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends a double click in place of the second press, so two quick right clicks must be
    // passed on as a press to reach the `right` handler again.
    if (event->button() != Qt::LeftButton) {
        mousePressEvent(event);
        return;
    }
    // The rename replaces the list's own fold on double click.
    if (handlers.double_click)
        handlers.double_click(event);
    event->accept();
}

void SidebarTree::keyPressEvent(QKeyEvent* event)
{
    if (handlers.key) {
        // Key events arrive accepted, so the flag is cleared first. A handler claims the key by
        // accepting it; otherwise the list handles it as usual.
        event->ignore();
        handlers.key(event);
        if (event->isAccepted())
            return;
    }
    QTreeWidget::keyPressEvent(event);
}

}  // namespace voskel
