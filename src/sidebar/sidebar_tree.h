#pragma once
// One of the sidebar's two lists: a tree of rows that each carry their kind,
// their folder or notebook path and name, and exactly one named style. It
// owns nothing but its rows; pointer events go to the handlers it is given.

#include <QPoint>
#include <QTreeWidget>

#include <functional>
#include <optional>

class QMouseEvent;

namespace voskel {

class Theme;

enum class RowKind { Folder, Heading, Notebook, Unsaved, Category, Placeholder };

class SidebarTree : public QTreeWidget {
public:
    SidebarTree(QWidget* parent, const Theme& theme);

    struct Handlers {
        std::function<void(QMouseEvent*)> press;
        std::function<void(QMouseEvent*)> drag;
        std::function<void(QMouseEvent*)> release;
        std::function<void(QMouseEvent*)> double_click;
        std::function<void(QMouseEvent*)> right;
        std::function<void(QKeyEvent*)> key;
    };
    Handlers handlers;

    // A new row, top level when `parent` is null.
    QTreeWidgetItem* make_row(QTreeWidgetItem* parent, RowKind kind, const QString& text, const QString& path,
                              const QString& name = QString());
    static RowKind kind(const QTreeWidgetItem* row);
    static QString path(const QTreeWidgetItem* row);
    static QString name(const QTreeWidgetItem* row);
    static QString style(const QTreeWidgetItem* row);
    // Gives the row one named style (`tint_teal`, `head_blue`, `body_grey`,
    // `viewed`, `droptarget`, `placeholder`), replacing its previous one.
    void set_style(QTreeWidgetItem* row, const QString& style) const;
    // The style a fill gave the row, which a drop highlight replaces for a
    // while: set both, show the highlight, give the row its own back.
    void set_own_style(QTreeWidgetItem* row, const QString& style) const;
    static QString own_style(const QTreeWidgetItem* row);
    void highlight(QTreeWidgetItem* row) const { set_style(row, QStringLiteral("droptarget")); }
    void restore(QTreeWidgetItem* row) const;
    // Whether the row is still one of this list's rows.
    bool holds(const QTreeWidgetItem* row) const;

    // Every row, top level and children, in display order.
    QList<QTreeWidgetItem*> all_rows() const;

    // Whether a screen point lies on the list: left and top edges inside,
    // right and bottom edges outside; false once the list is gone.
    static bool _point_in(const QWidget* widget, const QPoint& global);
    // The row at a screen point's height, when the point lies on the list.
    QTreeWidgetItem* row_at_global(const QPoint& global) const;
    // Whether a viewport point lies on the row's tick box or folder image.
    bool _hit_box(QTreeWidgetItem* row, const QPoint& pos) const;
    // Whether a viewport point lies on the row's fold indicator.
    bool over_fold_indicator(QTreeWidgetItem* row, const QPoint& pos) const;
    // Viewport and screen points of a row's text and of its image (tests,
    // and the in-place editor).
    QPoint text_point(QTreeWidgetItem* row) const;
    QPoint box_point(QTreeWidgetItem* row) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QRect _icon_rect(QTreeWidgetItem* row) const;

    const Theme& _theme;
};

}  // namespace voskel
