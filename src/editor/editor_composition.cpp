/*
 * Handles input method events for an editor, keeping text still being composed apart from the
 * buffer. Committed text goes into the session as an edit, while composed text is held here and
 * handed to the layouts as a preedit at the caret. The order matters: the edit comes first,
 * because laying out reads the caret position it leaves. Queries from the input method are
 * answered from the session, relative to the caret's paragraph.
 */
#include "editor/editor_composition.h"

#include "editor/editor_scroller.h"
#include "editor/note_editor.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>

#include <algorithm>

namespace voskel {

EditorComposition::EditorComposition(NoteEditor& editor, ParagraphLayouts& layouts, EditorScroller& scroller)
    : _editor(editor), _layouts(layouts), _scroller(scroller)
{}

void EditorComposition::input(QInputMethodEvent* event)
{
    EditSession& session = _editor.session();
    const TextBuffer& buffer = session.buffer();
    const QString commit = event->commitString();
    // An event that only updates the composition skips this, so the buffer and selection stay as
    // they are.
    if (!commit.isEmpty() || event->replacementLength() > 0) {
        qsizetype from = std::min(session.anchor(), session.position());
        qsizetype to = std::max(session.anchor(), session.position());
        // The replacement range counts from the caret and is used instead of the selection: with
        // the caret at 10, start -3 and length 3 replace 7 to 10.
        if (event->replacementLength() > 0 || event->replacementStart() != 0) {
            from = std::clamp<qsizetype>(session.position() + event->replacementStart(), 0, buffer.size());
            to = std::clamp<qsizetype>(from + event->replacementLength(), from, buffer.size());
        }
        // A committed text is typing, as a key with text is.
        session.edit(from, to, commit,
                     event->replacementLength() == 0 ? EditSession::Run::typing : EditSession::Run::none);
    }
    _text = event->preeditString();
    // Without a Cursor attribute the caret is shown at the end of the composed text; an attribute
    // of length 0 hides it.
    _cursor = int(_text.size());
    _caret_shown = true;
    _formats.clear();
    for (const QInputMethodEvent::Attribute& a : event->attributes()) {
        if (a.type == QInputMethodEvent::Cursor) {
            _cursor = std::clamp(a.start, 0, int(_text.size()));
            _caret_shown = a.length != 0;
        } else if (a.type == QInputMethodEvent::TextFormat) {
            const QTextCharFormat format = qvariant_cast<QTextFormat>(a.value).toCharFormat();
            if (format.isValid() && a.length > 0)
                _formats.append({a.start, a.length, format});
        }
    }
    lay_out();
    _scroller.sync_scroll_bars();
    _editor.viewport()->update();
    event->accept();
}

void EditorComposition::lay_out()
{
    if (_text.isEmpty()) {
        _layouts.set_preedit(std::nullopt, 0, {});
        return;
    }
    const qsizetype position = _editor.session().position();
    const Paragraph p = _layouts.paragraph_of(position);
    // The layouts take an offset within the paragraph: caret 120 in a paragraph starting at 100
    // gives 20.
    _layouts.set_preedit(p, int(position - _layouts.range(p).first), _text, _formats);
}

void EditorComposition::clear()
{
    // The formats may stay: lay_out() ignores them while the text is empty, and the next input()
    // resets them.
    _text.clear();
    _layouts.set_preedit(std::nullopt, 0, {});
}

void EditorComposition::end()
{
    if (_text.isEmpty())
        return;
    // The input method may answer with an event handled by input(), so clearing waits until after
    // this call.
    QGuiApplication::inputMethod()->commit();
    clear();
    _editor.viewport()->update();
}

std::optional<QVariant> EditorComposition::query(Qt::InputMethodQuery query) const
{
    const EditSession& session = _editor.session();
    const TextBuffer& buffer = session.buffer();
    const Paragraph p = _layouts.paragraph_of(session.position());
    const auto [start, end] = _layouts.range(p);
    switch (query) {
    case Qt::ImEnabled: return true;
    case Qt::ImHints: return int(Qt::ImhMultiLine);
    case Qt::ImFont: return _editor.font();
    case Qt::ImCursorRectangle: {
        const QRect r = _editor.cursor_rect();
        return QRectF(r.translated(_editor.viewport()->pos()));
    }
    case Qt::ImCursorPosition: return int(session.position() - start);
    // An anchor outside the caret's paragraph is cut to its nearer edge, to match the surrounding
    // text: in a paragraph from 100 to 150, anchor 40 gives 0.
    case Qt::ImAnchorPosition: return int(std::clamp(session.anchor(), start, end) - start);
    case Qt::ImSurroundingText: return buffer.text(start, end);
    case Qt::ImCurrentSelection: return _editor.text_cursor().selected_text();
    case Qt::ImAbsolutePosition: return qlonglong(session.position());
    case Qt::ImTextBeforeCursor: return buffer.text(start, session.position());
    case Qt::ImTextAfterCursor: return buffer.text(session.position(), end);
    default: return std::nullopt;
    }
}

}  // namespace voskel
