#pragma once
// What the switcher box lists and what choosing an entry does. The box
// matches, shows and moves through the entries; a source gives them when the
// box opens and acts on the one chosen, after the box has closed.

#include <QString>

#include <vector>

namespace voskel {

struct SwitcherItem {
    QString text;    // matched against the query
    QString detail;  // shown beside it, not matched
    // A disabled entry is shown greyed and choosing it does nothing.
    bool enabled = true;
};

class SwitcherSource {
public:
    virtual ~SwitcherSource() = default;
    // The field's grey hint while it is empty.
    virtual QString placeholder() const = 0;
    // The entries, in the order an empty query shows them.
    virtual std::vector<SwitcherItem> items() = 0;
    // Goes to, or runs, the entry at that place of items().
    virtual void activate(int index) = 0;
};

}  // namespace voskel
