#include "tabs/inline_rename.h"

#include "core/text.h"
#include "tabs/tab_page.h"
#include "theme/theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

namespace voskel {

InlineRename::InlineRename(QWidget* strip, TabPage* page, const QRect& geometry, const QFont& font,
                           std::function<void(TabPage*, const QString&)> commit,
                           std::function<void(InlineRename*)> ended)
    : QObject(strip), _page(page), _commit(std::move(commit)), _ended(std::move(ended))
{
    auto* entry = new QLineEdit(strip);
    entry->setFont(font);
    entry->setAlignment(Qt::AlignCenter);
    entry->setFrame(false);
    // A sheet on this one small field only; the ring stays whether or not it
    // has the focus.
    entry->setStyleSheet(
        QStringLiteral("QLineEdit { border: 2px solid %1; background: %4; color: %2;"
                       " selection-background-color: %1; selection-color: %3; padding: 0; }")
            .arg(palette_hex("accent"), palette_hex("text"), palette_hex("on_accent"), palette_hex("rename_bg")));
    entry->setText(page->name);
    entry->selectAll();
    entry->setGeometry(geometry);
    entry->show();
    entry->raise();
    entry->activateWindow();
    entry->setFocus(Qt::OtherFocusReason);
    entry->end(false);
    entry->selectAll();
    entry->installEventFilter(this);
    QObject::connect(entry, &QLineEdit::returnPressed, this, [this] { finish(true); });
    _entry = entry;

    _arming.setSingleShot(true);
    QObject::connect(&_arming, &QTimer::timeout, this, &InlineRename::_arm);
    _arming.start(RENAME_ARMING_MS);
}

InlineRename::~InlineRename()
{
    if (_watching)
        qApp->removeEventFilter(this);
    // The strip is the box's parent and may have deleted it already; the QPointer is then null and
    // the delete does nothing.
    delete _entry.data();
}

void InlineRename::_arm()
{
    if (_done || !_entry)
        return;
    qApp->installEventFilter(this);
    _watching = true;
}

bool InlineRename::eventFilter(QObject* watched, QEvent* event)
{
    if (_done)
        return false;
    if (watched == _entry && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        finish(false);
        return true;
    }
    // The press is not swallowed: returning false below lets the click that commits also act on
    // its target.
    if (_watching && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && _entry) {
        auto* target = qobject_cast<QWidget*>(watched);
        // Only presses in the strip's own window count; the event reaches
        // this filter once for each widget it is offered to.
        if (target && target->window() == _entry->window() && target != _entry && !_entry->isAncestorOf(target))
            finish(true);
    }
    return false;
}

void InlineRename::finish(bool commit)
{
    if (_done)
        return;
    _done = true;
    _arming.stop();
    if (_watching) {
        qApp->removeEventFilter(this);
        _watching = false;
    }
    if (commit && _entry && _page && _commit) {
        const QString text = strip(_entry->text());
        if (!text.isEmpty() && text != _page->name)
            _commit(_page, text);
    }
    if (_entry) {
        // Ended from its own keys (Return, Escape), the box hands the
        // keyboard back to the text; ended by a click elsewhere, the focus
        // is already where the user put it.
        if (_entry->hasFocus() && _page)
            _page->focus_editor();
        _entry->hide();
        // The box may be ending inside one of its own key handlers.
        _entry->deleteLater();
    }
    if (_ended)
        _ended(this);
}

}  // namespace voskel
