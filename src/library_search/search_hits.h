#pragma once
// What the library search found in one notebook, as the results show it:
// its tabs with matches, each with its matching lines and the matches'
// places. Lines are counted from 0 and columns in UTF-16 units from the
// line's start, as the editor counts them.

#include <QString>

#include <vector>

namespace voskel {

struct MatchSpan {
    qsizetype column = 0;
    qsizetype length = 0;
};

struct LineHit {
    qsizetype line = 0;
    // The line as shown: all of it, or a stretch around its first match
    // for a long one, starting at `text_column`.
    QString text;
    qsizetype text_column = 0;
    std::vector<MatchSpan> spans;
};

struct TabHits {
    int index = 0;  // among the notebook's tabs as it opens
    QString name;
    std::vector<LineHit> lines;
    qsizetype matches = 0;
    // Why the search of this tab stopped early; empty when it did not.
    QString note;
};

struct NotebookHits {
    int order = 0;        // the notebook's place in the search's list
    QString path;         // empty for an untitled notebook
    QString title;        // what the results call it
    quintptr origin = 0;  // the window holding it, when it was searched open
    std::vector<TabHits> tabs;
    qsizetype matches = 0;
    // Matching lines counted but not kept (too many to list).
    qsizetype unlisted = 0;
    // Why the notebook was not searched (unreadable, no text); empty else.
    QString note;
};

}  // namespace voskel
