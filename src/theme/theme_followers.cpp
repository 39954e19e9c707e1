#include "theme/theme_followers.h"

#include <algorithm>

namespace voskel {

void ThemeFollowers::add(QObject* context, std::function<void()> apply)
{
    if (_entries.size() >= _sweep_at) {
        _drop_dead();
        _sweep_at = std::max<std::size_t>(64, 2 * _entries.size());
    }
    _entries.push_back({context, std::move(apply)});
}

void ThemeFollowers::run()
{
    _drop_dead();
    // A callback may add followers (a restyled widget making a child); those
    // are already up to date, so only the entries present now are run.
    const std::size_t count = _entries.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (!_entries[i].context)
            continue;
        // A copy: adding to the list may move the stored one while it runs.
        const std::function<void()> apply = _entries[i].apply;
        apply();
    }
}

void ThemeFollowers::_drop_dead()
{
    std::erase_if(_entries, [](const Entry& e) { return e.context.isNull(); });
}

}  // namespace voskel
