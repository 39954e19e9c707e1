#pragma once
// The sidebar's widgets, top to bottom: the four buttons, the folder list and
// the notebook list in a vertical split, and the loose-notes row. It owns
// the widgets and the split's floor, and folds the folder list away; what
// the rows hold and what the pointer does belong to others.

#include <QFrame>

#include <functional>
#include <optional>

class QLabel;
class QMouseEvent;
class QPushButton;
class QSplitter;
class QVBoxLayout;

namespace voskel {

class SidebarState;
class SidebarTree;
class Theme;

class SidebarPanel : public QFrame {
public:
    SidebarPanel(QWidget* parent, const Theme& theme, SidebarState& state);

    SidebarTree* folder_tree = nullptr;
    SidebarTree* file_tree = nullptr;
    QSplitter* split = nullptr;
    QWidget* folders_pane = nullptr;
    QWidget* notes_pane = nullptr;
    QLabel* folders_toggle = nullptr;
    QLabel* path_label = nullptr;
    QLabel* loose_row = nullptr;
    QPushButton* new_cabinet_button = nullptr;
    QPushButton* new_notebook_button = nullptr;
    QPushButton* new_category_button = nullptr;
    QPushButton* new_note_button = nullptr;

    // Pointer presses on the loose row (left and right button).
    std::function<void(QMouseEvent*)> on_loose_press;
    std::function<void(QMouseEvent*)> on_loose_right;

    void toggle_folders_pane();
    // The split handle's distance from the top, or nothing.
    std::optional<int> sash() const;
    void _set_sash(int y);
    int _folders_floor() const;
    void _enforce_sash_floor();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* _section_bar(QWidget* parent, const QString& title, QLabel** extra, bool extra_fills);
    void _settle_layout();

    const Theme& _theme;
    SidebarState& _state;
    QWidget* _folders_bar = nullptr;
};

}  // namespace voskel
