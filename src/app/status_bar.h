#pragma once
// The window's status bar: the current tab's line, column and counts on the
// left, the tab count and file name on the right, and the place of the update
// notice at the far right. It owns its labels and shows what it is told.

#include <QFrame>
#include <QString>

#include <optional>

class QLabel;

namespace voskel {

class TabPage;
class Theme;

class StatusBar : public QFrame {
public:
    StatusBar(QWidget* parent, const Theme& theme);

    // The page's cursor and counts; no page: the empty filter's text.
    void show_page(TabPage* page);
    void show_notebook(int tab_count, const std::optional<QString>& path);

    QLabel* left() const { return _left; }
    QLabel* right() const { return _right; }
    QLabel* update_notice() const { return _update; }

private:
    void _set_left(const QString& text);

    QLabel* _left;
    QLabel* _right;
    QLabel* _update;
    qsizetype _left_length = -1;  // the longest text the left label was sized for
};

}  // namespace voskel
