#pragma once
// The box over the window that finds things as the user types: a text field
// over a list of matching entries. It owns the source it was opened with
// until an entry is chosen or the box closes; one box serves every source
// (the window's tabs and notebooks, its commands).

#include "switcher/switcher_source.h"

#include <QFrame>
#include <QPointer>

#include <memory>

class QLineEdit;
class QListView;

namespace voskel {

class SwitcherDelegate;
class SwitcherModel;

class SwitcherBox : public QFrame {
public:
    // Placed over the upper middle of `host`, hidden until opened.
    explicit SwitcherBox(QWidget* host);
    ~SwitcherBox() override;

    // Shows the source's entries with the focus in an empty field; a box
    // already open drops what it showed.
    void open(std::unique_ptr<SwitcherSource> source);
    // Hides the box; the focus goes back to where it was before it opened.
    void dismiss();
    // Chooses the entry at a row of the list (a disabled one does nothing).
    void choose(int row);

    QLineEdit* field() const { return _field; }
    QListView* list() const { return _list; }
    SwitcherModel& model() const { return *_model; }
    // The row that Return chooses, or -1.
    int current_row() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _on_query(const QString& query);
    void _move(int delta);
    void _place();
    // Hides the box and forgets its source, leaving the focus where it is.
    void _close_quietly();

    QWidget* _host;
    QLineEdit* _field;
    QListView* _list;
    SwitcherModel* _model;
    SwitcherDelegate* _delegate;
    std::unique_ptr<SwitcherSource> _source;
    QPointer<QWidget> _return_to;
};

}  // namespace voskel
