#pragma once
// The box in which a tab is renamed in place, over its chip. It lives from
// the deck's begin_rename to its finish: Enter and a left press elsewhere in
// the window commit, Escape cancels. The deck owns it while it is open.

#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class QFont;

namespace voskel {

class TabPage;

class InlineRename : public QObject {
public:
    // `commit` receives the page and the trimmed new name when the box ends
    // with a name that differs; `ended` runs once the box is gone.
    InlineRename(QWidget* strip, TabPage* page, const QRect& geometry, const QFont& font,
                 std::function<void(TabPage*, const QString&)> commit, std::function<void(InlineRename*)> ended);
    ~InlineRename() override;

    void finish(bool commit);

    TabPage* page() const { return _page; }
    QLineEdit* entry() const { return _entry; }
    bool done() const { return _done; }
    bool watching_outside() const { return _watching; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _arm();

    QPointer<TabPage> _page;
    QPointer<QLineEdit> _entry;
    std::function<void(TabPage*, const QString&)> _commit;
    std::function<void(InlineRename*)> _ended;
    QTimer _arming;
    bool _done = false;
    bool _watching = false;
};

// Milliseconds before a press outside the box may end it, so that the press
// that opened it (from a menu, say) does not close it at once.
inline constexpr int RENAME_ARMING_MS = 120;

}  // namespace voskel
