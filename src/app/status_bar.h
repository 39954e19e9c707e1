#pragma once
// The window's status bar: the current tab's line, column and counts on the
// left, the tab count and file name on the right, and the place of the update
// notice at the far right. It owns its labels and shows what it is told; a
// command's message on the left stays until the user next types or clicks in
// an editor of the window.

#include <QElapsedTimer>
#include <QFrame>
#include <QString>

#include <functional>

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
    // A command's message ("Exported 2 tabs to notes.md"): shown whole, and
    // kept while the page's figures change until the user next types or
    // clicks in an editor of this window; then `on_released` runs.
    // With `keep_ms`, keys and clicks within that time leave it shown (a
    // warning that comes while the user types).
    void show_message(const QString& text, int keep_ms = 0);
    bool holds_message() const { return _message_held; }
    std::function<void()> on_released;

    QLabel* left() const { return _left; }
    QLabel* right() const { return _right; }
    QLabel* update_notice() const { return _update; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _set_left(const QString& text);

    QLabel* _left;
    QLabel* _right;
    QLabel* _update;
    qsizetype _left_length = -1;  // the longest text the left label was sized for
    bool _message_held = false;
    QElapsedTimer _held_since;
    int _keep_ms = 0;
};

}  // namespace voskel
