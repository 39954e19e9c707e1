#pragma once
// Where an editor's view stands in its text: the paragraph at the top and
// the pixels of it above the view, which it keeps inside the text, and the
// scroll bars' ranges and values, which it keeps in step with them.

#include "editor/caret_motion.h"
#include "editor/paragraph_layouts.h"

#include <QtGlobal>

#include <optional>

class QAbstractScrollArea;
class QRect;
class QWheelEvent;

namespace voskel {

class EditorScroller {
public:
    // A scroller of `view`'s viewport and bars over the paragraphs of
    // `layouts`; all three outlive it.
    EditorScroller(QAbstractScrollArea& view, ParagraphLayouts& layouts, const CaretMotion& motion);

    // The first paragraph in view and the pixels of it above the view.
    Paragraph top() const { return _top; }
    qreal top_y() const { return _top_y; }
    // The view goes to the start of the text, sideways too.
    void to_start();
    // The view starts at the top of its first paragraph (its rows changed).
    void to_top_of_paragraph() { _top_y = 0; }
    // The top of the view stays on its line unless that line went.
    void keep_top_in_text(qsizetype line_count);

    // Where paragraph `p` starts in the view; none when it is not on screen.
    std::optional<qreal> y_of(Paragraph p) const;
    // Scrolls `dy` pixels down (up when negative), never past the text;
    // `sync` puts the bars in step.
    void scroll_by(qreal dy, bool sync = true);
    void scroll_rows(int rows) { scroll_by(_layouts.row_height() * rows); }
    void sync_scroll_bars();
    // The view follows the vertical bar moved to `value`; the bar stays
    // where it was dragged.
    void follow_bar(int value);
    // Scrolls as a wheel or touchpad asks.
    void wheel(QWheelEvent* event);

    // Scrolls as little as shows the row of a caret at `offset`.
    void ensure_visible(qsizetype offset);
    // Shows the row of a caret at `offset`, drawn at `caret`, whole: where
    // it is if it is on screen, else in the middle of the view.
    void center(qsizetype offset, const QRect& caret);

private:
    qsizetype _last_top_index() const;

    QAbstractScrollArea& _view;
    ParagraphLayouts& _layouts;
    const CaretMotion& _motion;
    Paragraph _top;    // the first paragraph in view
    qreal _top_y = 0;  // pixels of it above the view
    bool _syncing = false;
};

}  // namespace voskel
