#include "editor/editor_accessible.h"

#include "core/text.h"
#include "editor/note_editor.h"

#include <QGlyphRun>
#include <QRawFont>
#include <QScrollBar>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace voskel {
namespace {

// Units looked at either side of an offset when a long line is searched for
// a character, word or sentence: a word longer than this is cut.
constexpr qsizetype WINDOW = 4096;

EditorAccessible::Listener events_listener = nullptr;

bool reporting()
{
    return events_listener || QAccessible::isActive();
}

void send(QAccessibleEvent* event)
{
    if (events_listener)
        events_listener(event);
    else
        QAccessible::updateAccessibility(event);
}

QAccessibleInterface* make_interface(const QString&, QObject* object)
{
    // The editor has no meta-object of its own, so Qt asks with its base
    // class's name; the type tells.
    if (auto* editor = dynamic_cast<NoteEditor*>(object))
        return new EditorAccessible(editor);
    return nullptr;
}

bool is_pair_at(const TextBuffer& buffer, qsizetype offset)
{
    return offset + 1 < buffer.size() && QChar::isHighSurrogate(buffer.at(offset)) &&
        QChar::isLowSurrogate(buffer.at(offset + 1));
}

int as_int(qsizetype value)
{
    return int(std::min<qsizetype>(value, INT_MAX));
}

// The character, word or sentence of `type` holding `offset` (below the
// text's size), found in the offset's line, line feed included, or in the
// units near it on a long line. As in Qt's own text interfaces, an item runs
// between boundaries that start or end one, so a run of spaces between two
// words is one item.
std::pair<qsizetype, qsizetype> item_at(const TextBuffer& buffer, QTextBoundaryFinder::BoundaryType type,
                                        qsizetype offset)
{
    const qsizetype line = buffer.line_of(offset);
    qsizetype from = buffer.line_start(line);
    qsizetype to = buffer.line_end(line);
    if (to < buffer.size())
        ++to;  // the line feed, an item of its own or the end of one
    from = std::max(from, offset - WINDOW);
    to = std::min(to, offset + WINDOW);
    const QString text = buffer.text(from, to);
    const int local = int(offset - from);
    constexpr auto ends = QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem;

    QTextBoundaryFinder finder(type, text);
    finder.setPosition(local);
    qsizetype start = 0;
    for (;;) {
        if (finder.isAtBoundary() && (finder.boundaryReasons() & ends)) {
            start = finder.position();
            break;
        }
        if (finder.toPreviousBoundary() < 0)
            break;
    }
    finder.setPosition(local);
    qsizetype end = text.size();
    for (;;) {
        const qsizetype at = finder.toNextBoundary();
        if (at < 0 || at >= text.size())
            break;
        if (finder.boundaryReasons() & ends) {
            end = at;
            break;
        }
    }
    return {from + start, from + end};
}

}  // namespace

EditorAccessible::EditorAccessible(NoteEditor* editor) : QAccessibleWidget(editor, QAccessible::EditableText)
{}

void EditorAccessible::install()
{
    // Qt keeps a factory once however often it is given.
    QAccessible::installFactory(make_interface);
}

void EditorAccessible::listen(Listener listener)
{
    events_listener = listener;
}

NoteEditor* EditorAccessible::editor() const
{
    return static_cast<NoteEditor*>(widget());
}

// ---- events -----------------------------------------------------------------

void EditorAccessible::text_changed(NoteEditor* editor, const TextBuffer::Change& change)
{
    if (!reporting())
        return;
    const int at = as_int(change.at);
    const QString added = editor->buffer().text(change.at, change.at + change.added);
    // The buffer tells of a change once it is made, when the removed units
    // are gone; the reader is told how many there were, as Qt's own text
    // widgets do.
    const QString removed(change.removed, u' ');
    if (change.removed == 0) {
        QAccessibleTextInsertEvent event(editor, at, added);
        send(&event);
    } else if (change.added == 0) {
        QAccessibleTextRemoveEvent event(editor, at, removed);
        send(&event);
    } else {
        QAccessibleTextUpdateEvent event(editor, at, removed, added);
        send(&event);
    }
    // The caret followed the change without a move of its own.
    QAccessibleTextCursorEvent moved(editor, as_int(editor->text_cursor().position()));
    send(&moved);
}

void EditorAccessible::caret_moved(NoteEditor* editor, bool selection_changed)
{
    if (!reporting())
        return;
    const TextCursor cursor = editor->text_cursor();
    if (selection_changed) {
        QAccessibleTextSelectionEvent event(editor, as_int(cursor.selection_start()), as_int(cursor.selection_end()));
        event.setCursorPosition(as_int(cursor.position()));
        send(&event);
    }
    QAccessibleTextCursorEvent event(editor, as_int(cursor.position()));
    send(&event);
}

// ---- the object -------------------------------------------------------------

QAccessible::State EditorAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = true;
    state.multiLine = true;
    state.selectableText = true;
    state.focusable = true;
    return state;
}

void* EditorAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

// ---- selection and caret ----------------------------------------------------

qsizetype EditorAccessible::_clamped(int offset) const
{
    return std::clamp<qsizetype>(offset, 0, editor()->buffer().size());
}

void EditorAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = 0;
    const TextCursor cursor = editor()->text_cursor();
    if (selectionIndex != 0 || !cursor.has_selection())
        return;
    *startOffset = as_int(cursor.selection_start());
    *endOffset = as_int(cursor.selection_end());
}

int EditorAccessible::selectionCount() const
{
    return editor()->text_cursor().has_selection() ? 1 : 0;
}

void EditorAccessible::addSelection(int startOffset, int endOffset)
{
    // One selection at most: a new one takes the old one's place.
    setSelection(0, startOffset, endOffset);
}

void EditorAccessible::removeSelection(int selectionIndex)
{
    TextCursor cursor = editor()->text_cursor();
    if (selectionIndex != 0 || !cursor.has_selection())
        return;
    cursor.clear_selection();
    editor()->set_text_cursor(cursor);
}

void EditorAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    TextCursor cursor = editor()->text_cursor();
    cursor.set_position(_clamped(startOffset));
    cursor.set_position(_clamped(endOffset), QTextCursor::KeepAnchor);
    editor()->set_text_cursor(cursor);
}

int EditorAccessible::cursorPosition() const
{
    return as_int(editor()->text_cursor().position());
}

void EditorAccessible::setCursorPosition(int position)
{
    TextCursor cursor = editor()->text_cursor();
    cursor.set_position(_clamped(position));
    editor()->set_text_cursor(cursor);
}

// ---- text -------------------------------------------------------------------

QString EditorAccessible::text(int startOffset, int endOffset) const
{
    const TextBuffer& buffer = editor()->buffer();
    // A negative end is the end of the text, as some readers ask.
    const qsizetype end = endOffset < 0 ? buffer.size() : _clamped(endOffset);
    const qsizetype start = std::min(_clamped(startOffset), end);
    return buffer.text(start, end);
}

int EditorAccessible::characterCount() const
{
    return as_int(editor()->buffer().size());
}

std::pair<int, int> EditorAccessible::_preedit_in(Paragraph p) const
{
    const NoteEditor* e = editor();
    if (e->preedit().isEmpty() || e->layouts().paragraph_of(e->session().position()) != p)
        return {-1, 0};
    return {int(e->session().position() - e->layouts().range(p).first), int(e->preedit().size())};
}

EditorAccessible::Span EditorAccessible::_row_at(qsizetype offset) const
{
    NoteEditor* e = editor();
    ParagraphLayouts& layouts = e->layouts();
    const TextBuffer& buffer = e->buffer();
    const Paragraph p = layouts.paragraph_of(offset);
    const auto [start, end] = layouts.range(p);
    QTextLayout* layout = layouts.layout(p);
    // Text being composed is laid out before the character at the caret.
    const std::pair<int, int> composing = _preedit_in(p);
    const int preedit_at = composing.first;
    const int preedit = composing.second;
    const int at = int(offset - start);
    QTextLine row = layout->lineForTextPosition(preedit_at >= 0 && at >= preedit_at ? at + preedit : at);
    if (!row.isValid())
        row = layout->lineAt(layout->lineCount() - 1);
    auto in_text = [&, base = start](int position) {
        if (preedit_at >= 0 && position > preedit_at)
            position = std::max(preedit_at, position - preedit);
        return base + position;
    };
    const qsizetype from = in_text(row.textStart());
    qsizetype to = row.lineNumber() + 1 < layout->lineCount() ? in_text(row.textStart() + row.textLength()) : end;
    if (to == end && end < buffer.size() && buffer.at(end) == u'\n')
        ++to;
    // A reader going through a text line by line lays out paragraphs far
    // from the view; they go as the view's own would.
    e->trim_layouts();
    return {from, to};
}

EditorAccessible::Span EditorAccessible::_unit_at(qsizetype offset, QAccessible::TextBoundaryType boundary) const
{
    const TextBuffer& buffer = editor()->buffer();
    switch (boundary) {
    case QAccessible::CharBoundary: return item_at(buffer, QTextBoundaryFinder::Grapheme, offset);
    case QAccessible::WordBoundary: return item_at(buffer, QTextBoundaryFinder::Word, offset);
    case QAccessible::SentenceBoundary: return item_at(buffer, QTextBoundaryFinder::Sentence, offset);
    case QAccessible::LineBoundary: return _row_at(offset);
    case QAccessible::ParagraphBoundary: {
        const qsizetype line = buffer.line_of(offset);
        const qsizetype end = buffer.line_end(line);
        return {buffer.line_start(line), end < buffer.size() ? end + 1 : end};
    }
    case QAccessible::NoBoundary: break;
    }
    return {0, buffer.size()};
}

QString EditorAccessible::_step(int offset, QAccessible::TextBoundaryType boundary, Step step, int* startOffset,
                                int* endOffset) const
{
    const TextBuffer& buffer = editor()->buffer();
    const qsizetype size = buffer.size();
    // -1 stands for the end of the text, as in Qt's own text interfaces.
    const qsizetype at = offset == -1 ? size : offset;
    *startOffset = *endOffset = -1;
    if (at < 0 || at > size)
        return {};
    *startOffset = *endOffset = as_int(at);
    if (boundary == QAccessible::NoBoundary) {
        if (step != Step::at)
            return {};
        *startOffset = 0;
        *endOffset = as_int(size);
        return editor()->content();
    }
    // The caret at the end of the text is on the last row or line; no
    // character, word or sentence is there.
    const bool lines = boundary == QAccessible::LineBoundary || boundary == QAccessible::ParagraphBoundary;
    Span unit = at == size && !lines ? Span {size, size} : _unit_at(at, boundary);
    if (step == Step::before) {
        if (unit.first == 0)
            return {};
        unit = _unit_at(unit.first - 1, boundary);
    } else if (step == Step::after) {
        if (unit.second >= size)
            return {};
        unit = _unit_at(unit.second, boundary);
    }
    *startOffset = as_int(unit.first);
    *endOffset = as_int(unit.second);
    return buffer.text(unit.first, unit.second);
}

QString EditorAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                           int* endOffset) const
{
    return _step(offset, boundaryType, Step::before, startOffset, endOffset);
}

QString EditorAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                          int* endOffset) const
{
    return _step(offset, boundaryType, Step::after, startOffset, endOffset);
}

QString EditorAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                       int* endOffset) const
{
    return _step(offset, boundaryType, Step::at, startOffset, endOffset);
}

QString EditorAccessible::attributes(int offset, int* startOffset, int* endOffset) const
{
    // Plain text: one run without attributes.
    const bool valid = offset >= 0 && offset <= characterCount();
    *startOffset = valid ? 0 : -1;
    *endOffset = valid ? characterCount() : -1;
    return {};
}

// ---- geometry ---------------------------------------------------------------

QRect EditorAccessible::_character_box(qsizetype offset) const
{
    NoteEditor* e = editor();
    const TextBuffer& buffer = e->buffer();
    const QRect caret = e->cursor_rect(offset);
    if (caret.isEmpty())
        return {};
    if (offset >= buffer.size() || buffer.at(offset) == u'\n')
        return QRect(caret.topLeft(), QSize(1, caret.height()));
    // Where its glyphs are drawn: in mixed-direction text the caret after a
    // character need not be drawn beside it.
    ParagraphLayouts& layouts = e->layouts();
    const Paragraph p = layouts.paragraph_of(offset);
    QTextLayout* layout = layouts.layout(p);
    int at = int(offset - layouts.range(p).first);
    if (const auto [preedit_at, preedit] = _preedit_in(p); preedit_at >= 0 && at >= preedit_at)
        at += preedit;
    const int units = is_pair_at(buffer, offset) ? 2 : 1;
    qreal lead = qInf();
    qreal trail = -qInf();
    for (const QGlyphRun& run : layout->glyphRuns(at, units)) {
        const QList<QPointF> positions = run.positions();
        const QList<QPointF> advances = run.rawFont().advancesForGlyphIndexes(run.glyphIndexes());
        for (qsizetype i = 0; i < positions.size() && i < advances.size(); ++i) {
            lead = std::min(lead, positions[i].x());
            trail = std::max(trail, positions[i].x() + advances[i].x());
        }
    }
    if (lead > trail) {
        // No glyph (a tab, a control character): the space up to the caret
        // after it.
        const QRect next = e->cursor_rect(offset + units);
        if (next.isEmpty() || next.y() != caret.y())
            return QRect(caret.topLeft(), QSize(1, caret.height()));
        return QRect(std::min(caret.x(), next.x()), caret.y(), std::max(1, std::abs(next.x() - caret.x())),
                     caret.height());
    }
    const qreal shift = e->horizontalScrollBar()->value() - layouts.x_of(p);
    // Rounded alike, neighbours meet without overlapping.
    const int left = qRound(lead - shift);
    const int right = qRound(trail - shift);
    return QRect(left, caret.y(), std::max(1, right - left), caret.height());
}

QRect EditorAccessible::characterRect(int offset) const
{
    if (offset < 0 || offset > characterCount())
        return {};
    const QRect box = _character_box(offset);
    if (box.isEmpty())
        return {};
    return QRect(editor()->viewport()->mapToGlobal(box.topLeft()), box.size());
}

int EditorAccessible::offsetAtPoint(const QPoint& point) const
{
    NoteEditor* e = editor();
    const QPoint local = e->viewport()->mapFromGlobal(point);
    if (!e->viewport()->rect().contains(local))
        return -1;
    const qsizetype at = e->offset_at(local);
    // The editor gives the place between characters nearest the point; over
    // the right half of a character that is the place after it.
    if (at > 0 && !_character_box(at).contains(local)) {
        const TextBuffer& buffer = e->buffer();
        const qsizetype before = at >= 2 && is_pair_at(buffer, at - 2) ? at - 2 : at - 1;
        if (_character_box(before).contains(local))
            return as_int(before);
    }
    return as_int(at);
}

void EditorAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    // The view scrolls as it would to bring a caret at each end into sight,
    // the start last so that it wins; the caret itself stays where it is.
    NoteEditor* e = editor();
    e->ensure_visible(_clamped(endIndex));
    e->ensure_visible(_clamped(startIndex));
    e->viewport()->update();
}

// ---- editing ----------------------------------------------------------------

void EditorAccessible::deleteText(int startOffset, int endOffset)
{
    replaceText(startOffset, endOffset, QString());
}

void EditorAccessible::insertText(int offset, const QString& text)
{
    replaceText(offset, offset, text);
}

void EditorAccessible::replaceText(int startOffset, int endOffset, const QString& text)
{
    const qsizetype start = _clamped(startOffset);
    const qsizetype end = _clamped(endOffset);
    // Text from outside gets the line ends typed text has, as a paste does.
    editor()->replace_range(std::min(start, end), std::max(start, end), normalize_line_ends(text));
}

}  // namespace voskel
