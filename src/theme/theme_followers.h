#pragma once
// Callbacks to run when the look changes, each tied to an object: once the
// object is gone its callback is dropped, so a closed window or tab costs
// nothing at the next switch.

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

namespace voskel {

class ThemeFollowers {
public:
    void add(QObject* context, std::function<void()> apply);
    // Runs every callback whose object still lives, in the order added.
    void run();

private:
    void _drop_dead();

    struct Entry {
        QPointer<QObject> context;
        std::function<void()> apply;
    };
    std::vector<Entry> _entries;
    // The list is swept when it grows past this, so a long session that
    // opens and closes many tabs does not keep their entries.
    std::size_t _sweep_at = 64;
};

}  // namespace voskel
