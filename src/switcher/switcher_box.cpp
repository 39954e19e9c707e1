/*
 * Runs one search at a time, from open() until an entry is chosen or the box closes. The focus
 * stays in the field: its text goes to the model as the query, the first match becomes current,
 * and an event filter turns arrow, page, Return and Escape keys into list actions. choose() takes
 * the source out, closes the box and only then activates the entry. dismiss() closes and gives the
 * focus back, while _close_quietly() closes and leaves the focus alone.
 */
#include "switcher/switcher_box.h"

#include "switcher/switcher_delegate.h"
#include "switcher/switcher_model.h"
#include "theme/theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace voskel {
namespace {

// Rows the list shows before it scrolls.
constexpr int VISIBLE_ROWS = 12;
constexpr int WIDTH = 560;

}  // namespace

SwitcherBox::SwitcherBox(QWidget* host) : QFrame(host), _host(host)
{
    setObjectName(QStringLiteral("switcher"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, palette_color("surface"));
    pal.setColor(QPalette::Base, palette_color("surface"));
    setPalette(pal);
    // The rule names this object, so the list, which is a QFrame too, gets no border from it.
    setStyleSheet(QStringLiteral("QFrame#switcher { border: 1px solid %1; }").arg(palette_color("border").name()));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(4);
    _field = new QLineEdit(this);
    _field->setAccessibleName(QStringLiteral("Search"));
    column->addWidget(_field);

    _model = new SwitcherModel();
    _model->setParent(this);
    _list = new QListView(this);
    _list->setModel(_model);
    // The view does not take ownership of its delegate, so the list is made its parent.
    _delegate = new SwitcherDelegate(*_model, _list);
    _list->setItemDelegate(_delegate);
    // Every row is as high as the first: the view lays out none of the
    // thousands it may hold, and paints only those in sight.
    _list->setUniformItemSizes(true);
    _list->setSelectionMode(QAbstractItemView::SingleSelection);
    _list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A click on an entry leaves the focus in the field, where the keys are caught.
    _list->setFocusPolicy(Qt::NoFocus);
    _list->setFrameShape(QFrame::NoFrame);
    column->addWidget(_list);

    connect(_field, &QLineEdit::textChanged, this, &SwitcherBox::_on_query);
    connect(_list, &QListView::clicked, this, [this](const QModelIndex& index) { choose(index.row()); });
    _field->installEventFilter(this);
    // A click elsewhere in the window closes the box, as moving on from it.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // `now` is null when the whole application loses the focus, and the box then stays open.
        if (isVisible() && now && now != this && !isAncestorOf(now))
            _close_quietly();
    });
    hide();
}

SwitcherBox::~SwitcherBox() = default;

void SwitcherBox::open(std::unique_ptr<SwitcherSource> source)
{
    // When the box is already open the focus is in its own field, so the widget remembered from
    // the first opening is kept.
    if (!isVisible())
        _return_to = QApplication::focusWidget();
    _source = std::move(source);
    // Clearing must not run _on_query() while the model still holds the previous source's entries;
    // it is called once below, after the new ones are in.
    _field->blockSignals(true);
    _field->clear();
    _field->blockSignals(false);
    _field->setPlaceholderText(_source->placeholder());
    _model->set_query(QString());
    _model->set_items(_source->items());
    _on_query(QString());
    _place();
    show();
    raise();
    // Comes after show(), since a hidden field cannot take the focus yet.
    _field->setFocus(Qt::ShortcutFocusReason);
}

void SwitcherBox::_place()
{
    // A host 1000 wide gives the full 560, one 500 wide gives 460, and the width never drops below
    // 200.
    const int width = std::min(WIDTH, std::max(200, _host->width() - 40));
    // The list has no size hint for row 0 when it is empty, so the height is then estimated from
    // the font.
    const int row = std::max(1, _list->sizeHintForRow(0) > 0 ? _list->sizeHintForRow(0) : fontMetrics().height() + 8);
    // An empty result still takes the height of one row.
    const int rows = std::clamp(_model->rowCount(), 1, VISIBLE_ROWS);
    _list->setFixedHeight(rows * row + 2);
    adjustSize();
    // The position below uses this new height. The top is 72, or less when the host is low: a box
    // of 300 in a host of 340 sits at 40, and one taller than its host at 0.
    resize(width, sizeHint().height());
    // Below the menu bar and toolbar, over the top of the tabs.
    move((_host->width() - width) / 2, std::min(72, std::max(0, _host->height() - height())));
}

void SwitcherBox::_on_query(const QString& query)
{
    _model->set_query(query);
    // Each change of the query moves the choice back to the first match, so Return takes that one
    // unless the user moves on.
    if (_model->rowCount() > 0)
        _list->setCurrentIndex(_model->index(0));
    _list->scrollToTop();
    if (isVisible())
        _place();
}

int SwitcherBox::current_row() const
{
    const QModelIndex index = _list->currentIndex();
    return index.isValid() ? index.row() : -1;
}

void SwitcherBox::_move(int delta)
{
    const int count = _model->rowCount();
    if (count == 0)
        return;
    // Stops at the ends instead of wrapping. With no current row (-1), one step down lands on row
    // 0.
    const int row = std::clamp(current_row() + delta, 0, count - 1);
    _list->setCurrentIndex(_model->index(row));
    _list->scrollTo(_model->index(row));
}

bool SwitcherBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != _field || event->type() != QEvent::KeyPress)
        return QFrame::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // One row less than a full page, so a row stays in sight as an anchor.
    const int page = std::max(1, VISIBLE_ROWS - 1);
    // Returning true keeps a key from the field; keys not named here go on to it and edit the
    // query.
    switch (key->key()) {
    case Qt::Key_Up: _move(-1); return true;
    case Qt::Key_Down: _move(1); return true;
    case Qt::Key_PageUp: _move(-page); return true;
    case Qt::Key_PageDown: _move(page); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: choose(current_row()); return true;
    case Qt::Key_Escape: dismiss(); return true;
    default: return QFrame::eventFilter(watched, event);
    }
}

void SwitcherBox::choose(int row)
{
    // `_source` is null once the box has closed, so a late second choice does nothing.
    if (!_source || row < 0 || row >= _model->rowCount() || !_model->item_at(row).enabled)
        return;
    // Must be read before dismiss(), which empties the model.
    const int index = _model->item_index(row);
    // The source acts once the box is out of the way, so that what it shows
    // or focuses is not taken back by the box closing.
    std::unique_ptr<SwitcherSource> source = std::move(_source);
    dismiss();
    source->activate(index);
}

void SwitcherBox::dismiss()
{
    // Copied first because _close_quietly() clears the member. The copy turns null by itself if
    // the widget is destroyed.
    const QPointer<QWidget> back = _return_to;
    _close_quietly();
    if (back && back->isVisible())
        back->setFocus(Qt::OtherFocusReason);
}

void SwitcherBox::_close_quietly()
{
    _return_to = nullptr;
    hide();
    _source.reset();
    _model->set_items({});
}

}  // namespace voskel
