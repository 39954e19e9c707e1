#pragma once
// The text an input method is composing in an editor until it commits it:
// the text itself, shown at the caret, the caret within it and its formats.

#include "editor/paragraph_layouts.h"

#include <QList>
#include <QString>
#include <QTextLayout>
#include <QVariant>

#include <optional>

class QInputMethodEvent;

namespace voskel {

class EditorScroller;
class NoteEditor;

class EditorComposition {
public:
    // The composition of `editor`, laid out in `layouts`, which scroll with
    // `scroller`; all three outlive it.
    EditorComposition(NoteEditor& editor, ParagraphLayouts& layouts, EditorScroller& scroller);

    // Empty when nothing is being composed.
    const QString& text() const { return _text; }
    // Where the input method puts the caret in the text, and whether it
    // shows one at all.
    int cursor() const { return _cursor; }
    bool caret_shown() const { return _caret_shown; }

    // The editor's input method event: commits what the input method
    // commits and shows what it composes.
    void input(QInputMethodEvent* event);
    // What the editor answers an input method; none for what it leaves to
    // QWidget.
    std::optional<QVariant> query(Qt::InputMethodQuery query) const;
    // Lays the text out at the caret again (the layouts were reset).
    void lay_out();
    // Forgets the text (the edit that committed it is done).
    void clear();
    // Ends a composition, as a press in the text does in Qt's own editors:
    // the input method commits it if it will, and what it keeps is dropped,
    // so that it does not stay laid out where the caret no longer is.
    void end();

private:
    NoteEditor& _editor;
    ParagraphLayouts& _layouts;
    EditorScroller& _scroller;
    QString _text;
    int _cursor = 0;
    bool _caret_shown = true;
    QList<QTextLayout::FormatRange> _formats;
};

}  // namespace voskel
