#include "app/status_bar.h"

#include "core/text.h"
#include "editor/note_editor.h"
#include "tabs/tab_page.h"
#include "theme/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>

namespace voskel {

StatusBar::StatusBar(QWidget* parent, const Theme& theme)
    : QFrame(parent), _left(new QLabel(this)), _right(new QLabel(this)), _update(new QLabel(this))
{
    theme.style_frame(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(0);
    for (QLabel* label : {_left, _right, _update})
        theme.style_muted(label);
    _update->setCursor(Qt::ArrowCursor);
    row->addWidget(_left);
    row->addStretch(1);
    row->addWidget(_right);
    row->addSpacing(12);
    row->addWidget(_update);
}

void StatusBar::show_page(TabPage* page)
{
    if (_message_held)
        return;
    if (!page) {
        _set_left(QStringLiteral("No tabs in this category"));
        return;
    }
    const TabPage::Stats stats = page->stats();
    _set_left(QStringLiteral("Ln %1, Col %2    %3 chars, %4 words")
                  .arg(stats.line)
                  .arg(stats.column + 1)
                  .arg(stats.chars)
                  .arg(stats.words));
}

void StatusBar::show_message(const QString& text, int keep_ms)
{
    _set_left(text);
    _held_since.start();
    _keep_ms = keep_ms;
    // What refreshes the status bar in the meantime (the editor taking the
    // focus back from the dialog, the release of the key that closed it)
    // is no action of the user; a key or a click in an editor is. The filter
    // sits on the application only while a message is held.
    if (!_message_held)
        qApp->installEventFilter(this);
    _message_held = true;
}

bool StatusBar::eventFilter(QObject* watched, QEvent* event)
{
    if (!_message_held)
        return QFrame::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::InputMethod: break;
    default: return QFrame::eventFilter(watched, event);
    }
    if (_held_since.elapsed() < _keep_ms)
        return QFrame::eventFilter(watched, event);
    for (QObject* o = watched; o; o = o->parent()) {
        auto* editor = dynamic_cast<NoteEditor*>(o);
        if (!editor)
            continue;
        if (window()->isAncestorOf(editor)) {
            _message_held = false;
            qApp->removeEventFilter(this);
            if (on_released)
                on_released();
        }
        break;
    }
    return QFrame::eventFilter(watched, event);
}

void StatusBar::_set_left(const QString& text)
{
    // A label whose size may change asks its window to lay itself out again
    // on every new text, which after each key costs more than the key. Its
    // width only grows (with the text's length: digits are as wide as each
    // other), so a new text usually just repaints it.
    _left->setText(text);
    if (text.size() <= _left_length)
        return;
    _left_length = text.size();
    const QSize hint = _left->sizeHint();
    _left->setFixedSize(std::max(hint.width(), _left->minimumWidth()), hint.height());
}

void StatusBar::show_notebook(int tab_count, const std::optional<QString>& path)
{
    _right->setText(QStringLiteral("%1 tab%2    %3")
                        .arg(tab_count)
                        .arg(tab_count == 1 ? QString() : QStringLiteral("s"))
                        .arg(path ? file_name(*path) : QStringLiteral("not saved yet")));
}

}  // namespace voskel
