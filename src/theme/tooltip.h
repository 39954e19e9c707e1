#pragma once
// A small dark hint shown near the pointer once it has rested on a widget.
// Our own rather than QToolTip so that the delay restarts with every request
// and the hint stays where it was put. Owned by (a child of) its widget.

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <optional>

class QWidget;

namespace voskel {

inline constexpr int TIP_DELAY = 450;
inline constexpr int HINT_DELAY = 550;

class Tooltip : public QObject {
public:
    explicit Tooltip(QWidget* widget, int delay = TIP_DELAY);
    ~Tooltip() override;

    // Gives `widget` a fixed hint shown when the pointer rests on it, hidden
    // when it leaves or presses a button there.
    static Tooltip* attach(QWidget* widget, const QString& text);

    // Requests the tip; each request restarts the delay, except one for the
    // text already showing.
    void show_after(const QString& text);
    void hide();
    void _show();

    QWidget* const widget;
    const int delay;
    QLabel* window() const { return _window; }
    bool pending() const { return _after.isActive(); }
    const std::optional<QString>& text() const { return _text; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QLabel> _window;
    QTimer _after;
    std::optional<QString> _text;
    QString _hint;  // the fixed hint of an attached tooltip
};

}  // namespace voskel
