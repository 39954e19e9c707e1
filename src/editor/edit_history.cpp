#include "editor/edit_history.h"

#include <algorithm>

namespace voskel {

namespace {

// Grows [from, to), offsets of the text before a replacement of `removed`
// units at `at` by `added`, into the span of the text after it that covers
// both what it held and what was replaced.
void widen(std::pair<qsizetype, qsizetype>& span, bool& any, qsizetype at, qsizetype removed, qsizetype added)
{
    const auto moved = [&](qsizetype offset, qsizetype inside) {
        if (offset <= at)
            return offset;
        if (offset >= at + removed)
            return offset + added - removed;
        return inside;
    };
    if (!any) {
        span = {at, at + added};
        any = true;
        return;
    }
    span.first = std::min(moved(span.first, at), at);
    span.second = std::max(moved(span.second, at + added), at + added);
}

}  // namespace

void EditHistory::apply(TextBuffer& buffer, qsizetype from, qsizetype to, QStringView text, bool join, Caret before,
                        Caret after)
{
    apply(buffer, from, to, text.toString(), join, before, after);
}

void EditHistory::apply(TextBuffer& buffer, qsizetype from, qsizetype to, const QString& text, bool join, Caret before,
                        Caret after)
{
    from = std::clamp<qsizetype>(from, 0, buffer.size());
    to = std::clamp<qsizetype>(to, from, buffer.size());
    if (from == to && text.isEmpty())
        return;
    TextEdit edit {from, buffer.text(from, to), text};
    buffer.replace(from, to, edit.inserted);
    _groups.resize(_done);
    if (join && _open && _done > 0) {
        Group& g = _groups.back();
        g.edits.push_back(std::move(edit));
        g.after = after;
    } else {
        _groups.push_back(Group {{std::move(edit)}, before, after});
        ++_done;
    }
    _open = true;
}

Caret EditHistory::undo(TextBuffer& buffer)
{
    if (!can_undo())
        return {};
    _open = false;
    const Group& g = _groups[--_done];
    bool any = false;
    for (auto e = g.edits.rbegin(); e != g.edits.rend(); ++e) {
        buffer.replace(e->at, e->at + e->inserted.size(), e->removed);
        widen(_changed, any, e->at, e->inserted.size(), e->removed.size());
    }
    return g.before;
}

Caret EditHistory::redo(TextBuffer& buffer)
{
    if (!can_redo())
        return {};
    _open = false;
    const Group& g = _groups[_done++];
    bool any = false;
    for (const TextEdit& e : g.edits) {
        buffer.replace(e.at, e.at + e.removed.size(), e.inserted);
        widen(_changed, any, e.at, e.removed.size(), e.inserted.size());
    }
    return g.after;
}

void EditHistory::clear()
{
    _groups.clear();
    _done = 0;
    _open = false;
    _changed = {0, 0};
}

}  // namespace voskel
