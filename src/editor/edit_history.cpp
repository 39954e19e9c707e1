/*
 * Records changes to a text buffer as groups and plays them back or forth. The groups before the
 * done count are applied and those after it can be redone, so recording first cuts the list at
 * that count, while undo and redo only move it. A group holds either single edits, replayed one at
 * a time, or one replace-all, from which the whole text is built anew. Offsets hold only for the
 * text as it stood at that step, so the buffer must not change except through this history between
 * recording and replay.
 */
#include "editor/edit_history.h"

#include "editor/find.h"

#include <algorithm>

namespace voskel {

namespace {

// Grows [from, to), offsets of the text before a replacement of `removed`
// units at `at` by `added`, into the span of the text after it that covers
// both what it held and what was replaced.
void widen(std::pair<qsizetype, qsizetype>& span, bool& any, qsizetype at, qsizetype removed, qsizetype added)
{
    // Carries an old offset over the replacement: one before it stays, one after it shifts by the
    // change in length, one inside goes to the side that keeps the span widest. With [10, 14) and
    // 3 units at 2 replaced by 1, the ends become 8 and 12, and the span [2, 12).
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

// Replaces the buffer's text by the same text with each of `count` spans,
// the k-th starting at `start(k)` in it and `from_size(k)` units long,
// replaced by `put(k)`, the new text being `size` units long; built whole,
// so the buffer lets the text it had go.
template <class Start, class FromSize, class Put>
void rebuild(TextBuffer& buffer, size_t count, qsizetype size, Start&& start, FromSize&& from_size, Put&& put)
{
    // The text starts uninitialized and is written through a bare pointer, so `size` must be
    // exactly the units copied below, and the starts must ascend without overlapping.
    QString text(size, Qt::Uninitialized);
    QChar* out = text.data();
    const auto copy = [&buffer, &out](qsizetype from, qsizetype to) {
        buffer.visit(from, to, [&out](QStringView v) {
            out = std::copy(v.begin(), v.end(), out);
            return true;
        });
    };
    qsizetype at = 0;
    for (size_t k = 0; k < count; ++k) {
        const qsizetype s = start(k);
        copy(at, s);
        const QStringView p = put(k);
        out = std::copy(p.begin(), p.end(), out);
        at = s + from_size(k);
    }
    copy(at, buffer.size());
    buffer.replace(0, buffer.size(), text);
}

// Where each match's own text begins in `MatchEdit::matched` or
// `MatchEdit::replacement`, for matches of their own lengths.
std::vector<qsizetype> offsets_of(const std::vector<qsizetype>& sizes)
{
    // One entry more than there are sizes: the last is the total length, which the callers use to
    // work out the size of the new text.
    std::vector<qsizetype> out(sizes.size() + 1, 0);
    for (size_t k = 0; k < sizes.size(); ++k)
        out[k + 1] = out[k] + sizes[k];
    return out;
}

// Puts the matches back into the text that holds their replacements. The stored starts belong to
// the text before, so each is first moved by the growth of the matches ahead of it.
void undo_matches(TextBuffer& buffer, const MatchEdit& m)
{
    if (m.varies()) {
        const auto held = offsets_of(m.match_sizes);
        const auto put = offsets_of(m.replacement_sizes);
        // The replacements' starts in the text after: each match's old start
        // moved by what the ones before it changed.
        rebuild(
            buffer, m.starts.size(), buffer.size() - put.back() + held.back(),
            [&](size_t k) { return m.starts[k] + put[k] - held[k]; }, [&](size_t k) { return m.replacement_sizes[k]; },
            [&](size_t k) { return QStringView(m.matched).mid(held[k], m.match_sizes[k]); });
        return;
    }
    // With 3 units replaced by 5, the shift is 2: matches that began at 0 and 10 have their
    // replacements at 0 and 12, and the text shrinks by 4 in all.
    const qsizetype shift = m.replacement.size() - m.needle_size;
    // A single stored match serves for every place; otherwise the k-th is cut out at k times the
    // needle size.
    const bool one = m.matched.size() == m.needle_size;
    rebuild(
        buffer, m.starts.size(), buffer.size() - qsizetype(m.starts.size()) * shift,
        [&](size_t k) { return m.starts[k] + qsizetype(k) * shift; }, [&](size_t) { return m.replacement.size(); },
        [&](size_t k) { return QStringView(m.matched).mid(one ? 0 : qsizetype(k) * m.needle_size, m.needle_size); });
}

// The buffer holds the text before the replace-all again, so the stored starts apply as they are,
// without the shift undoing needs.
void redo_matches(TextBuffer& buffer, const MatchEdit& m)
{
    if (m.varies()) {
        const auto held = offsets_of(m.match_sizes);
        const auto put = offsets_of(m.replacement_sizes);
        rebuild(
            buffer, m.starts.size(), buffer.size() - held.back() + put.back(), [&](size_t k) { return m.starts[k]; },
            [&](size_t k) { return m.match_sizes[k]; },
            [&](size_t k) { return QStringView(m.replacement).mid(put[k], m.replacement_sizes[k]); });
        return;
    }
    rebuild(
        buffer, m.starts.size(), buffer.size() + qsizetype(m.starts.size()) * (m.replacement.size() - m.needle_size),
        [&](size_t k) { return m.starts[k]; }, [&](size_t) { return m.needle_size; },
        [&](size_t) { return QStringView(m.replacement); });
}

// Keeps what each match of their own lengths held and what replaced it.
MatchEdit varied_matches(const TextBuffer& buffer, const Replacement& r)
{
    MatchEdit m {r.starts, 0, {}, {}, {}, {}};
    m.match_sizes.reserve(r.starts.size());
    m.replacement_sizes.reserve(r.starts.size());
    qsizetype shift = 0;
    for (size_t k = 0; k < r.starts.size(); ++k) {
        const qsizetype s = r.starts[k];
        const qsizetype held = r.match_size(k);
        const qsizetype put = r.put_size(k);
        buffer.visit(s, s + held, [&m](QStringView v) {
            m.matched.append(v);
            return true;
        });
        // The replacement is read from the new text, where it begins later by what earlier matches
        // added. With starts 4 and 10, matches of 3 and 2 units and replacements of 5 and 1, the
        // second is read at 12. The match itself comes from the buffer, which must still hold the
        // old text.
        m.replacement.append(QStringView(r.text).mid(s + shift, put));
        m.match_sizes.push_back(held);
        m.replacement_sizes.push_back(put);
        shift += put - held;
    }
    return m;
}

}  // namespace

void EditHistory::apply_matches(TextBuffer& buffer, const Replacement& replacement, Caret before, Caret after)
{
    // Leaves the redo steps alone, and keeps the calls to front() below off an empty list.
    if (replacement.count() == 0)
        return;
    if (!replacement.match_sizes.empty() || !replacement.replacement_sizes.empty()) {
        MatchEdit varied = varied_matches(buffer, replacement);
        buffer.replace(0, buffer.size(), replacement.text);
        _groups.resize(_done);
        _groups.push_back(Group {{}, std::move(varied), before, after});
        ++_done;
        _open = false;
        return;
    }
    MatchEdit m {replacement.starts, replacement.needle_size, {}, {}, {}, {}};
    // Nothing ahead of the first match moves, so its start is the same in the old and the new
    // text.
    m.replacement = replacement.text.mid(m.starts.front(), replacement.replacement_size);
    const QString first = buffer.text(m.starts.front(), m.starts.front() + m.needle_size);
    QString held;  // one match at a time, in the one allocation
    held.reserve(m.needle_size);
    bool same = true;
    for (const qsizetype s : m.starts) {
        held.resize(0);
        buffer.visit(s, s + m.needle_size, [&held](QStringView v) {
            held.append(v);
            return true;
        });
        if (same && held != first) {
            // Matched without regard to case, differently: each is kept.
            same = false;
            m.matched.reserve(qsizetype(m.starts.size()) * m.needle_size);
            // Every match before this one equalled the first, so copies of it fill their places.
            // For "Foo", "Foo", "foo" the third match adds "FooFoo" here and then itself, which
            // undo cuts into threes.
            for (const qsizetype t : m.starts) {
                if (t == s)
                    break;
                m.matched += first;
            }
        }
        if (!same)
            m.matched += held;
    }
    if (same)
        m.matched = first;
    buffer.replace(0, buffer.size(), replacement.text);
    _groups.resize(_done);
    _groups.push_back(Group {{}, std::move(m), before, after});
    ++_done;
    // A replace-all stays one undo step: typing after it cannot join it.
    _open = false;
}

Caret EditHistory::take_back(TextBuffer& buffer)
{
    const Caret caret = undo(buffer);
    // Undo has lowered the count, so this drops the group just undone along with those undone
    // earlier.
    _groups.resize(_done);
    return caret;
}

void EditHistory::apply(TextBuffer& buffer, qsizetype from, qsizetype to, QStringView text, bool join, Caret before,
                        Caret after)
{
    apply(buffer, from, to, text.toString(), join, before, after);
}

void EditHistory::apply(TextBuffer& buffer, qsizetype from, qsizetype to, const QString& text, bool join, Caret before,
                        Caret after)
{
    // Offsets past the text go to its end, and an end before the start becomes the start: in a
    // text of 10 units, 12 and 5 give an insertion at 10.
    from = std::clamp<qsizetype>(from, 0, buffer.size());
    to = std::clamp<qsizetype>(to, from, buffer.size());
    // An edit that changes nothing keeps the redo steps and leaves an open group open.
    if (from == to && text.isEmpty())
        return;
    // The removed text is read before the buffer changes, as undo has no other source for it.
    TextEdit edit {from, buffer.text(from, to), text};
    buffer.replace(from, to, edit.inserted);
    _groups.resize(_done);
    if (join && _open && _done > 0) {
        Group& g = _groups.back();
        g.edits.push_back(std::move(edit));
        // Only the caret after moves on; the caret before stays that of the group's first edit,
        // where undo returns to.
        g.after = after;
    } else {
        _groups.push_back(Group {{std::move(edit)}, {}, before, after});
        ++_done;
    }
    _open = true;
}

Caret EditHistory::undo(TextBuffer& buffer)
{
    if (!can_undo())
        return {};
    // Typing after an undo must not join the group that is now last, so it starts its own.
    _open = false;
    const Group& g = _groups[--_done];
    if (g.matches) {
        undo_matches(buffer, *g.matches);
        _changed = {0, buffer.size()};
        return g.before;
    }
    bool any = false;
    // Last edit first, since each edit's offset counts in the text the earlier ones left.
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
    // The count goes up only after the index is taken, so this is the first group not applied.
    const Group& g = _groups[_done++];
    if (g.matches) {
        redo_matches(buffer, *g.matches);
        _changed = {0, buffer.size()};
        return g.after;
    }
    bool any = false;
    // In the order they were made, the reverse of undo, with removed and inserted trading places.
    for (const TextEdit& e : g.edits) {
        buffer.replace(e.at, e.at + e.removed.size(), e.inserted);
        widen(_changed, any, e.at, e.removed.size(), e.inserted.size());
    }
    return g.after;
}

void EditHistory::clear()
{
    // The buffer is not touched; the groups go because their offsets mean nothing in another text.
    _groups.clear();
    _done = 0;
    _open = false;
    _changed = {0, 0};
}

}  // namespace voskel
