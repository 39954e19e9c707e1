/*
 * Turns pointer events on a widget into a delayed hint label. An attached tip filters the widget's
 * events: entering calls show_after, which starts the timer, and the timer calls _show, which
 * builds the label. Leaving or pressing calls hide, which stops the timer and deletes the label.
 * _text holds the request from show_after until hide.
 */
#include "theme/tooltip.h"

#include "theme/theme.h"

#include <QCursor>
#include <QEvent>
#include <QLabel>

namespace voskel {

Tooltip::Tooltip(QWidget* owner, int delay_ms) : QObject(owner), widget(owner), delay(delay_ms)
{
    _after.setSingleShot(true);
    // A coarse timer may fire 5% early; a hint never comes before its delay.
    _after.setTimerType(Qt::PreciseTimer);
    connect(&_after, &QTimer::timeout, this, &Tooltip::_show);
}

Tooltip::~Tooltip()
{
    // Null if the widget destroyed the label first, which makes this delete a no-op.
    delete _window.data();
}

Tooltip* Tooltip::attach(QWidget* owner, const QString& text)
{
    auto* tip = new Tooltip(owner, HINT_DELAY);
    tip->_hint = text;
    owner->installEventFilter(tip);
    return tip;
}

bool Tooltip::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == widget) {
        switch (event->type()) {
        case QEvent::Enter: show_after(_hint); break;
        case QEvent::Leave:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: hide(); break;
        default: break;
        }
    }
    return false;
}

void Tooltip::show_after(const QString& text)
{
    // While the tip is only pending, _window is null, so a repeated text still restarts the delay.
    if (_window && _text == text)
        return;
    // Must come before the assignment, because hide() clears _text.
    hide();
    _text = text;
    _after.start(delay);
}

void Tooltip::_show()
{
    if (!_text || _text->isEmpty())
        return;
    delete _window.data();
    // A top-level child of the widget: no frame, never takes the focus, and
    // gone with the widget.
    auto* label = new QLabel(widget, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    label->setAttribute(Qt::WA_ShowWithoutActivating);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(false);
    label->setText(*_text);
    label->setContentsMargins(8, 4, 8, 4);
    label->setFont(hinted_font(QStringLiteral("Segoe UI"), 9, QFont::SansSerif));
    QPalette pal = label->palette();
    pal.setColor(QPalette::Window, palette_color("tooltip_bg"));
    pal.setColor(QPalette::WindowText, palette_color("tooltip_fg"));
    label->setPalette(pal);
    label->setAutoFillBackground(true);
    label->adjustSize();
    // With the pointer at (100, 200) the label's corner lands at (112, 220), below and to the
    // right of it.
    label->move(QCursor::pos() + QPoint(12, 20));
    label->show();
    _window = label;
}

void Tooltip::hide()
{
    _after.stop();
    delete _window.data();
    _text.reset();
}

}  // namespace voskel
