#include "library_ui/node_rename.h"

#include "core/text.h"
#include "theme/theme.h"

#include <QFocusEvent>
#include <QKeyEvent>

namespace voskel {

NodeRename::NodeRename(QWidget* list, const QRect& row_box, const QFont& font, const QString& name,
                       std::function<void(const QString&)> commit, std::function<void()> ended)
    : QObject(list), _name(name), _commit(std::move(commit)), _ended(std::move(ended))
{
    auto* entry = new QLineEdit(list);
    entry->setFont(font);
    entry->setAttribute(Qt::WA_MacShowFocusRect, false);
    entry->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; background: %2; color: %3; padding: 0; }"
                                        " QLineEdit:focus { border: 1px solid %1; outline: none; }")
                             .arg(palette_hex("border"), palette_hex("surface"), palette_hex("text")));
    entry->setText(name);
    entry->setGeometry(row_box.left(), row_box.top(), std::max(row_box.width(), NODE_RENAME_MIN_WIDTH),
                       row_box.height());
    entry->show();
    entry->raise();
    entry->activateWindow();
    entry->setFocus(Qt::OtherFocusReason);
    entry->selectAll();
    entry->installEventFilter(this);
    QObject::connect(entry, &QLineEdit::returnPressed, this, [this] { finish(true); });
    _entry = entry;
}

NodeRename::~NodeRename()
{
    // Going with its list (the window closes): the field's last focus loss
    // must not rename anything.
    _done = true;
    if (_entry)
        _entry->removeEventFilter(this);
    delete _entry.data();
}

bool NodeRename::eventFilter(QObject* watched, QEvent* event)
{
    if (_done || watched != _entry)
        return false;
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        finish(false);
        return true;
    }
    // Only a move of the focus to another widget of the window ends the
    // field. A popup (a menu, the field's own context menu) takes the focus
    // for a while, and the window loses it to another one (also as the menu
    // that opened the field goes away); neither is the user leaving it.
    if (event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            finish(true);
    }
    return false;
}

void NodeRename::finish(bool commit)
{
    if (_done)
        return;
    _done = true;
    QString text;
    if (_entry) {
        text = strip(_entry->text());
        _entry->removeEventFilter(this);
        _entry->hide();
        // The field may be ending inside one of its own handlers.
        _entry->deleteLater();
    }
    // The editor is closed before the rename runs, so a message box that the
    // rename shows finds no field to end again. Both callbacks are taken
    // first: the owner may let go of this object when told of the end.
    const auto apply = std::move(_commit);
    const auto ended = std::move(_ended);
    const bool changed = commit && !text.isEmpty() && text != _name;
    if (ended)
        ended();
    if (changed && apply)
        apply(text);
}

}  // namespace voskel
