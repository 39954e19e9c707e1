#include "switcher/command_source.h"

#include "commands/command_table.h"

#include <QAction>

namespace voskel {

CommandSource::CommandSource(const CommandTable& table, const QString& own) : _table(table), _own(own)
{}

QString CommandSource::placeholder() const
{
    return QStringLiteral("Run a command");
}

std::vector<SwitcherItem> CommandSource::items()
{
    std::vector<SwitcherItem> out;
    _ids.clear();
    for (const QString& id : _table.ids()) {
        const CommandSpec& spec = _table.get(id);
        if (id == _own || spec.label.isEmpty() || !spec.run || !spec.submenu.isEmpty())
            continue;
        if (!_table.action(id) && spec.keys.isEmpty())
            continue;
        _ids.append(id);
        out.push_back({spec.label, _table.key_text(id), _table.is_enabled(id)});
    }
    return out;
}

void CommandSource::activate(int index)
{
    if (index < 0 || index >= _ids.size())
        return;
    const QString& id = _ids[index];
    // The state may have changed since the list was made.
    if (!_table.is_enabled(id))
        return;
    // A menu entry is triggered as a click would, so that a check mark
    // flips before its command reads it.
    if (QAction* action = _table.action(id))
        action->trigger();
    else
        _table.run(id);
}

}  // namespace voskel
