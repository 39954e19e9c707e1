#pragma once
// What a screen reader sees of an editor: its text, caret and selection,
// read and changed through Qt's accessibility interfaces, and the events that
// tell the reader of each change. Offsets are UTF-16 units, as the editor's
// (Qt's own text widgets count the same way). A query reads the units near
// its offset, never the whole text, so asking about a 100 MB text costs what
// asking about a note does; edits go through the editor's own edit path, one
// undo step each.

#include "editor/paragraph_layouts.h"
#include "editor/text_buffer.h"

#include <QAccessibleWidget>

#include <utility>

namespace voskel {

class NoteEditor;

class EditorAccessible : public QAccessibleWidget,
                         public QAccessibleTextInterface,
                         public QAccessibleEditableTextInterface {
public:
    explicit EditorAccessible(NoteEditor* editor);

    // Makes Qt hand this interface out for every editor. Qt asks the
    // factories installed last first, so this runs once the application
    // object exists (the widgets' own factory comes with it), as an editor
    // is made; calling it again does nothing.
    static void install();
    // Tell a screen reader, when one is listening, what the editor did: a
    // change of its text (the caret having followed it), or a move of its
    // caret or selection.
    static void text_changed(NoteEditor* editor, const TextBuffer::Change& change);
    static void caret_moved(NoteEditor* editor, bool selection_changed);
    // Sends those events to `listener` instead of Qt's accessibility layer,
    // which passes nothing on unless the platform turned it on (it never
    // does offscreen); null goes back to Qt's.
    using Listener = void (*)(QAccessibleEvent* event);
    static void listen(Listener listener);

    NoteEditor* editor() const;

    // QAccessibleInterface
    QAccessible::State state() const override;
    using QAccessibleWidget::text;
    void* interface_cast(QAccessible::InterfaceType type) override;

    // QAccessibleTextInterface
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                             int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                            int* endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

    // QAccessibleEditableTextInterface
    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int startOffset, int endOffset, const QString& text) override;

private:
    using Span = std::pair<qsizetype, qsizetype>;
    enum class Step { at, before, after };

    qsizetype _clamped(int offset) const;
    // Where text being composed sits in a paragraph's layout and how long
    // it is; -1 where there is none.
    std::pair<int, int> _preedit_in(Paragraph p) const;
    // The unit of `boundary` holding `offset` (below the text's size, or any
    // offset for rows and lines).
    Span _unit_at(qsizetype offset, QAccessible::TextBoundaryType boundary) const;
    // The row on screen holding `offset`, its line feed with the last row of
    // its line.
    Span _row_at(qsizetype offset) const;
    QString _step(int offset, QAccessible::TextBoundaryType boundary, Step step, int* startOffset,
                  int* endOffset) const;
    // The character at `offset` in viewport coordinates; empty when it is
    // not on screen.
    QRect _character_box(qsizetype offset) const;
};

}  // namespace voskel
