#pragma once
// Where the caret goes on each move over the text as it is laid out: a
// character or a word the way the line is shown (Right goes back in a
// right-to-left line), rows up and down keeping the column it started from,
// and the edges of a row. Owns that column and whether the caret stands at
// the end of the row above rather than at the start of the next; the text
// and the layouts are the view's.

#include "editor/paragraph_layouts.h"
#include "editor/text_buffer.h"

#include <QTextLayout>

#include <optional>
#include <utility>

namespace voskel {

class CaretMotion {
public:
    CaretMotion(const TextBuffer& text, ParagraphLayouts& layouts);

    // The next or previous place a caret can stand in the text's order (a
    // whole cluster with SkipCharacters), over line feeds.
    qsizetype next_place(qsizetype offset, QTextLayout::CursorMode mode) const;
    qsizetype previous_place(qsizetype offset, QTextLayout::CursorMode mode) const;
    // Left or Right from `offset` the way the characters are shown; at a
    // row's edge on to the next or previous line as the paragraph reads.
    qsizetype visual(qsizetype offset, bool right) const;
    // Ctrl+Left or Ctrl+Right: the next or previous word (editor/words) in
    // the direction the line is shown.
    qsizetype word(qsizetype offset, bool right) const;
    // The caret `rows` rows down (up when negative) from `offset`, at the
    // column the first of a series of such moves started from; a move up
    // past the first row goes to the text's start, or with
    // `stop_at_first_row` stays on that row.
    qsizetype vertical(qsizetype offset, int rows, bool stop_at_first_row = false);
    // The start or end of the caret's row.
    qsizetype row_edge(qsizetype offset, bool end) const;
    bool right_to_left(qsizetype offset) const;

    // The row a place is shown on; for the caret (`caret`), the row above
    // when it stands at that row's end.
    QTextLine row_of(QTextLayout* layout, int at, bool caret) const;

    // Any other move than up and down forgets the column.
    void forget_column() { _goal_x.reset(); }
    // End put the caret at the end of a row wrapped inside a run without
    // spaces, which is also the start of the next row: it is drawn on this
    // one until it moves.
    void stand_at_end_of_row() { _end_of_row = true; }
    // Clears that, telling whether it was so.
    bool leave_end_of_row() { return std::exchange(_end_of_row, false); }

private:
    const TextBuffer& _text;
    ParagraphLayouts& _layouts;
    std::optional<qreal> _goal_x;  // the column kept through up and down moves
    bool _end_of_row = false;
};

}  // namespace voskel
