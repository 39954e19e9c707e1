#pragma once
// The field in which a sidebar row (folder, notebook or category) is renamed
// in place. It lives from the moment it opens over its row until it ends:
// Enter and the field's losing the keyboard focus commit, Escape cancels. It
// ends once only and then removes itself; its owner learns of the end
// through `ended`.
//
// The tab strip's box (tabs/inline_rename) is a different thing: it follows
// a page that may go away, is centred and ringed, and ends on a press
// outside it rather than on a loss of focus.

#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>

class QFont;

namespace voskel {

// The narrowest the field gets, so that a short name still has room to grow.
inline constexpr int NODE_RENAME_MIN_WIDTH = 140;

class NodeRename : public QObject {
public:
    // Lays the field over `row_box` (in `list`'s coordinates). `ended` runs
    // once, whichever way the field ends, with the field already gone; then
    // `commit` receives the trimmed text when it is not empty and differs
    // from `name`.
    NodeRename(QWidget* list, const QRect& row_box, const QFont& font, const QString& name,
               std::function<void(const QString&)> commit, std::function<void()> ended);
    ~NodeRename() override;

    void finish(bool commit);

    QLineEdit* entry() const { return _entry; }
    const QString& original() const { return _name; }
    bool done() const { return _done; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QLineEdit> _entry;
    QString _name;
    std::function<void(const QString&)> _commit;
    std::function<void()> _ended;
    bool _done = false;
};

}  // namespace voskel
