/*
 * Builds the sidebar's fixed-width column and keeps its one movable edge, the handle between the
 * folder list and the notebook list, within bounds. The constructor makes the widgets once, and
 * public pointers let other code fill and wire them. Presses on the fold sign and on the loose row
 * arrive through an event filter: the first folds the folder list, the second goes out through two
 * optional callbacks. Whether the list is folded, and where the handle stood before, lives in the
 * shared SidebarState, and the folded flag is also written to the settings.
 */
#include "sidebar/sidebar_panel.h"

#include "core/window_settings.h"
#include "sidebar/sidebar_state.h"
#include "sidebar/sidebar_tree.h"
#include "theme/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace voskel {
namespace {

constexpr int PANEL_WIDTH = 210;
constexpr int ROW_HEIGHT = 23;
constexpr int UNFOLDED_SASH = 120;

}  // namespace

SidebarPanel::SidebarPanel(QWidget* parent, const Theme& theme, SidebarState& state)
    : QFrame(parent), _theme(theme), _state(state)
{
    theme.style_sidebar(this);
    setFixedWidth(PANEL_WIDTH);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The buttons: two rows of two.
    auto* block = new QWidget(this);
    auto* rows = new QVBoxLayout(block);
    rows->setContentsMargins(6, 7, 6, 6);
    rows->setSpacing(4);
    auto button = [&](QWidget* row, const QString& text) {
        auto* b = new QPushButton(text, row);
        theme.style_button(b, ButtonKind::Nav);
        // Reachable by Tab, but a click leaves the focus where it was.
        b->setFocusPolicy(Qt::TabFocus);
        // Room for eleven digits in the button's own font, so the width follows the font rather
        // than a fixed pixel count.
        b->setMinimumWidth(b->fontMetrics().horizontalAdvance(u'0') * 11);
        row->layout()->addWidget(b);
        return b;
    };
    for (int r = 0; r < 2; ++r) {
        auto* row = new QWidget(block);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(4);
        if (r == 0) {
            new_cabinet_button = button(row, QStringLiteral("＋ Folder"));
            new_notebook_button = button(row, QStringLiteral("＋ Notebook"));
        } else {
            new_category_button = button(row, QStringLiteral("＋ Category"));
            new_note_button = button(row, QStringLiteral("＋ Note"));
        }
        rows->addWidget(row);
    }
    column->addWidget(block);
    column->addWidget(theme.make_rule(Qt::Horizontal, this));

    split = new QSplitter(Qt::Vertical, this);
    split->setChildrenCollapsible(false);
    split->setHandleWidth(5);

    folders_pane = new QWidget(split);
    auto* upper = new QVBoxLayout(folders_pane);
    upper->setContentsMargins(0, 0, 0, 0);
    upper->setSpacing(0);
    // This call fills folders_toggle, so the lines that style and wire it must come after.
    _folders_bar = _section_bar(folders_pane, QStringLiteral("Folders"), &folders_toggle, false);
    folders_toggle->setText(QStringLiteral("−"));
    theme.style_label(folders_toggle, LabelStyle::Fold);
    folders_toggle->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so its presses are caught in eventFilter().
    folders_toggle->installEventFilter(this);
    upper->addWidget(_folders_bar);
    folder_tree = new SidebarTree(folders_pane, theme);
    folder_tree->setMinimumHeight(ROW_HEIGHT);
    auto* folder_margin = new QHBoxLayout();
    folder_margin->setContentsMargins(2, 0, 0, 0);
    folder_margin->addWidget(folder_tree);
    upper->addLayout(folder_margin, 1);
    folder_tree->resize(folder_tree->width(), 3 * ROW_HEIGHT);

    notes_pane = new QWidget(split);
    auto* lower = new QVBoxLayout(notes_pane);
    lower->setContentsMargins(0, 0, 0, 0);
    lower->setSpacing(0);
    lower->addWidget(_section_bar(notes_pane, QStringLiteral("Notebooks"), &path_label, true));
    theme.style_label(path_label, LabelStyle::Path);
    path_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    file_tree = new SidebarTree(notes_pane, theme);
    auto* file_margin = new QHBoxLayout();
    file_margin->setContentsMargins(2, 0, 0, 0);
    file_margin->addWidget(file_tree);
    lower->addLayout(file_margin, 1);

    // Both panes are already children of the splitter; adding them in this order fixes the folders
    // at index 0 and the notebooks at index 1, which sash() and _set_sash() count on.
    split->addWidget(folders_pane);
    split->addWidget(notes_pane);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 4);
    // Three rows against nine, plus 30 pixels each: 99 and 237. The splitter fits these to the
    // height it really gets, and the stretch factors give the notebooks most of any later growth.
    split->setSizes({3 * ROW_HEIGHT + 30, 9 * ROW_HEIGHT + 30});
    column->addWidget(split, 1);
    connect(split, &QSplitter::splitterMoved, this, [this] { _enforce_sash_floor(); });

    // Stacked upward from the bottom edge: bar, loose row, rule.
    QLabel* loose_bar_extra = nullptr;
    column->addWidget(_section_bar(this, QStringLiteral("Loose notes"), &loose_bar_extra, false));
    loose_bar_extra->hide();
    loose_row = new QLabel(this);
    loose_row->setContentsMargins(10, 6, 10, 6);
    loose_row->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    loose_row->setAutoFillBackground(true);
    loose_row->setFont(QFont(QFontInfo(theme.ui_font).family(), 9));
    loose_row->installEventFilter(this);
    column->addWidget(loose_row);
    column->addWidget(theme.make_rule(Qt::Horizontal, this));

    setTabOrder(new_cabinet_button, new_notebook_button);
    setTabOrder(new_notebook_button, new_category_button);
    setTabOrder(new_category_button, new_note_button);
    setTabOrder(new_note_button, folder_tree);
    setTabOrder(folder_tree, file_tree);
}

// Hands the second label back through extra, owned by the bar. With extra_fills it takes all the
// width the title leaves, which lets path_label align right; otherwise a stretch pushes it to the
// right edge at its natural width.
QWidget* SidebarPanel::_section_bar(QWidget* parent, const QString& title, QLabel** extra, bool extra_fills)
{
    auto* bar = new QFrame(parent);
    _theme.style_sidebar(bar);
    auto* line = new QHBoxLayout(bar);
    line->setContentsMargins(9, 5, 9, 3);
    line->setSpacing(6);
    auto* label = new QLabel(title, bar);
    _theme.style_label(label, LabelStyle::Section);
    line->addWidget(label);
    *extra = new QLabel(bar);
    if (extra_fills) {
        line->addWidget(*extra, 1);
    } else {
        line->addStretch(1);
        line->addWidget(*extra);
    }
    return bar;
}

bool SidebarPanel::eventFilter(QObject* watched, QEvent* event)
{
    // The second press of a double click arrives as a different event type and is passed on, so a
    // double click on the fold sign toggles once.
    if (event->type() != QEvent::MouseButtonPress)
        return QFrame::eventFilter(watched, event);
    auto* press = static_cast<QMouseEvent*>(event);
    if (watched == folders_toggle && press->button() == Qt::LeftButton) {
        toggle_folders_pane();
        return true;
    }
    if (watched == loose_row) {
        if (press->button() == Qt::LeftButton && on_loose_press)
            on_loose_press(press);
        else if (press->button() == Qt::RightButton && on_loose_right)
            on_loose_right(press);
        // The row swallows presses of other buttons too, and those for which no callback is set.
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void SidebarPanel::_settle_layout()
{
    // The split's sizes are only right once the panes' new size hints have
    // gone through the layouts.
    folders_pane->layout()->activate();
    layout()->activate();
}

void SidebarPanel::toggle_folders_pane()
{
    // The flag still holds the old state here and is flipped at the end. Unfolding goes back to
    // the saved position, or to UNFOLDED_SASH when none above zero was saved.
    if (_state._folders_hidden) {
        folder_tree->show();
        folders_toggle->setText(QStringLiteral("−"));
        _settle_layout();
        const int before = _state._sash_before.value_or(0);
        _set_sash(before > 0 ? before : UNFOLDED_SASH);
    } else {
        // Read before the list is hidden, since the handle moves afterwards.
        _state._sash_before = sash();
        folder_tree->hide();
        folders_toggle->setText(QStringLiteral("+"));
        _settle_layout();
        _set_sash(_folders_bar->sizeHint().height());
    }
    _state._folders_hidden = !_state._folders_hidden;
    _state.settings().set_folders_hidden(_state._folders_hidden);
}

std::optional<int> SidebarPanel::sash() const
{
    const QList<int> sizes = split->sizes();
    if (sizes.size() < 2)
        return std::nullopt;
    return sizes[0];
}

// Shares out the height the two panes have now, so their sum stays the same: with 99 and 237, a y
// of 120 gives 120 and 216, and a y of 500 is cut to 336.
void SidebarPanel::_set_sash(int y)
{
    const QList<int> sizes = split->sizes();
    if (sizes.size() < 2)
        return;
    const int total = sizes[0] + sizes[1];
    const int top = std::clamp(y, 0, std::max(total, 0));
    split->setSizes({top, total - top});
}

int SidebarPanel::_folders_floor() const
{
    // A bar 22 pixels high gives 30, one of 32 gives 36.
    return std::max(30, _folders_bar->sizeHint().height() + 4);
}

void SidebarPanel::_enforce_sash_floor()
{
    // A folded pane is exactly as high as its bar, which is below the floor; enforcing it would
    // pull the pane open again.
    if (_state._folders_hidden)
        return;
    const auto at = sash();
    if (at && *at < _folders_floor())
        _set_sash(_folders_floor());
}

}  // namespace voskel
