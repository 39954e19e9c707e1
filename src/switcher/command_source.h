#pragma once
// What Ctrl+Shift+P lists: the window's commands, each with the key that
// runs it, in the order they were declared. Commands that can do nothing in
// the current state are greyed and do not run. The library sidebar's
// context-menu entries (they act on the row that was clicked) are left out:
// only commands of the menu bar or with a key are listed.

#include "switcher/switcher_source.h"

#include <QStringList>

namespace voskel {

class CommandTable;

class CommandSource : public SwitcherSource {
public:
    // `own` is the command that opens this list; it is not listed.
    CommandSource(const CommandTable& table, const QString& own);

    QString placeholder() const override;
    std::vector<SwitcherItem> items() override;
    void activate(int index) override;

private:
    const CommandTable& _table;
    QString _own;
    QStringList _ids;
};

}  // namespace voskel
