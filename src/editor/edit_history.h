#pragma once
// The undo and redo history of one editor: groups of edits, each group one
// step for the user. The editor decides where a group ends (a run of typing
// is one group, a paste or a replace-all another); the history only keeps
// what each edit removed and inserted, so that undo puts back exactly the
// characters that were there.

#include "editor/text_buffer.h"

#include <QString>

#include <optional>
#include <vector>

namespace voskel {

struct Replacement;

// One replacement: at `at`, `removed` was replaced by `inserted`.
struct TextEdit {
    qsizetype at = 0;
    QString removed;
    QString inserted;
};

// A replace-all kept small: where the matches stood and what they held, and
// what replaced them. Either text is rebuilt from the other, so the history
// holds neither.
struct MatchEdit {
    std::vector<qsizetype> starts;  // the matches' starts in the text before
    qsizetype needle_size = 0;
    // What each match held, in order, `needle_size` units each; one match
    // only when all held the same.
    QString matched;
    QString replacement;
    // For matches of their own lengths (a regular expression): each match's
    // and each replacement's length; `matched` and `replacement` then hold
    // every one of them in order.
    std::vector<qsizetype> match_sizes;
    std::vector<qsizetype> replacement_sizes;
    bool varies() const { return !match_sizes.empty(); }
};

// The selection before and after a group: anchor and cursor position.
struct Caret {
    qsizetype anchor = 0;
    qsizetype position = 0;
    bool operator==(const Caret&) const = default;
};

class EditHistory {
public:
    // Applies `edit` to `buffer` (edit.removed is filled in from the buffer)
    // and records it. With `join` and an open group, the edit joins that
    // group; otherwise it starts a new one whose caret before is `before`.
    // Recording drops everything that could be redone.
    void apply(TextBuffer& buffer, qsizetype from, qsizetype to, QStringView text, bool join, Caret before,
               Caret after);
    // The same for a text the history and the buffer then share: a long
    // paste or a replacement is held once, and undoing and redoing it any
    // number of times holds nothing more.
    void apply(TextBuffer& buffer, qsizetype from, qsizetype to, const QString& text, bool join, Caret before,
               Caret after);
    // Replaces every match of `replacement` (found in the buffer's text) by
    // the new text it carries, which the buffer then shares, as a group of
    // its own that holds only the matches and their replacement.
    void apply_matches(TextBuffer& buffer, const Replacement& replacement, Caret before, Caret after);
    // Undoes the last group and forgets it, leaving nothing to redo of it.
    Caret take_back(TextBuffer& buffer);
    // The next edit starts a new group even when it asks to join.
    void close_group() { _open = false; }

    bool can_undo() const { return _done > 0; }
    bool can_redo() const { return _done < _groups.size(); }
    // Reverts the last group on `buffer` and gives the caret before it.
    Caret undo(TextBuffer& buffer);
    // Makes the next undone group again and gives the caret after it.
    Caret redo(TextBuffer& buffer);
    void clear();

    // The offsets the last undo or redo changed, as [from, to) of the text
    // after it (for views that re-lay out only what changed).
    std::pair<qsizetype, qsizetype> last_changed() const { return _changed; }

private:
    struct Group {
        std::vector<TextEdit> edits;
        std::optional<MatchEdit> matches;  // instead of edits
        Caret before;
        Caret after;
    };
    std::vector<Group> _groups;
    size_t _done = 0;  // groups applied; the rest can be redone
    bool _open = false;
    std::pair<qsizetype, qsizetype> _changed {0, 0};
};

}  // namespace voskel
