#include "tabs/note_editor.h"

#include "core/text.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <utility>

namespace voskel {
namespace {

// QTextDocument stores these as block breaks; a block that follows one
// carries the original character in this block-format property.
constexpr int BREAK_PROPERTY = QTextFormat::UserProperty + 1;

// The mark of a break that stands for no character: the block goes on with
// the line before. Qt lays a block out whole on every change in it, and a
// line of a megabyte took seconds per key, so longer lines are kept in
// pieces of about this many UTF-16 units.
constexpr int SOFT_BREAK = -1;
constexpr qsizetype LONG_LINE = 2048;
// A piece ends after white space when there is some this close to its end,
// so that under word wrap the piece's end looks like any other wrap.
constexpr qsizetype PIECE_SLACK = 256;

// Carriage return included: QTextCursor::insertText turns it into a block
// break too, and folds CR LF into one.
bool is_block_break_char(char16_t c)
{
    return c == 0x2029 || c == 0xFDD0 || c == 0xFDD1 || c == u'\r';
}

bool has_block_break_char(QStringView s)
{
    for (QChar c : s)
        if (is_block_break_char(c.unicode()))
            return true;
    return false;
}

// Typed or committed text that needs the marking insert. A carriage return
// is left out: Ctrl+M types one, and the editor ignores it.
bool has_typed_break_char(QStringView s)
{
    for (QChar c : s)
        if (c.unicode() != u'\r' && is_block_break_char(c.unicode()))
            return true;
    return false;
}

// The character a block break stands for, or nothing for a line feed.
QVariant break_mark(const QTextBlock& block)
{
    return block.blockFormat().property(BREAK_PROPERTY);
}

bool is_soft(const QTextBlock& block)
{
    const QVariant mark = break_mark(block);
    return mark.isValid() && mark.toInt() == SOFT_BREAK;
}

// What the break before a block adds to the text.
QString break_text(const QTextBlock& block)
{
    const QVariant mark = break_mark(block);
    if (!mark.isValid())
        return QStringLiteral("\n");
    return mark.toInt() == SOFT_BREAK ? QString() : QString(QChar(char16_t(mark.toInt())));
}

bool has_long_line(QStringView s)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i <= s.size(); ++i) {
        if (i < s.size() && s[i] != u'\n' && !is_block_break_char(s[i].unicode()))
            continue;
        if (i - start > LONG_LINE)
            return true;
        start = i + 1;
    }
    return false;
}

// Where the first piece of an over-long line ends: after the last white
// space near the limit, else at the limit, moved back so that neither a
// surrogate pair nor a letter and its combining marks are cut apart.
qsizetype piece_end(QStringView line)
{
    for (qsizetype i = LONG_LINE; i > LONG_LINE - PIECE_SLACK; --i)
        if (is_white(line[i - 1].unicode()))
            return i;
    qsizetype cut = LONG_LINE;
    for (int back = 0; back < 32 && (line[cut].isLowSurrogate() || line[cut].isMark()); ++back)
        --cut;
    return line[cut].isLowSurrogate() ? cut - 1 : cut;
}

bool starts_white(const QString& text)
{
    return !text.isEmpty() && is_white(text.front().unicode());
}

// Per-block counts; gives its share back when the document drops the block.
class BlockCounts : public QTextBlockUserData {
public:
    BlockCounts(std::shared_ptr<TextCounts> totals) : _totals(std::move(totals)) {}
    ~BlockCounts() override
    {
        _totals->chars -= chars;
        _totals->words -= words;
        _totals->soft -= soft;
    }
    void set(qint64 c, qint64 w, qint64 s)
    {
        _totals->chars += c - chars;
        _totals->words += w - words;
        _totals->soft += s - soft;
        chars = c;
        words = w;
        soft = s;
    }
    qint64 chars = 0;
    qint64 words = 0;
    qint64 soft = 0;

private:
    std::shared_ptr<TextCounts> _totals;
};

// Whether a piece's first word goes on from the piece before.
bool joins_previous_piece(const QTextBlock& block, const QString& text)
{
    if (text.isEmpty() || starts_white(text))
        return false;
    QTextBlock before = block;
    while (is_soft(before)) {
        before = before.previous();
        const QString previous = before.text();
        if (!previous.isEmpty())
            return !is_white(previous.back().unicode());
    }
    return false;
}

void count_block(const QTextBlock& block, const std::shared_ptr<TextCounts>& totals)
{
    QTextBlock b = block;
    const QString text = b.text();
    const bool soft = is_soft(b);
    auto* data = static_cast<BlockCounts*>(b.userData());
    if (!data) {
        // An empty line counts nothing, and a text of millions of them
        // should not carry as many objects that say so.
        if (text.isEmpty() && !soft)
            return;
        data = new BlockCounts(totals);
        b.setUserData(data);
    }
    const qint64 words = voskel::word_count(text) - (soft && joins_previous_piece(b, text) ? 1 : 0);
    data->set(code_point_count(text), words, soft ? 1 : 0);
}

}  // namespace

NoteEditor::NoteEditor(QWidget* parent) : QPlainTextEdit(parent), _counts(std::make_shared<TextCounts>())
{
    document()->setDocumentMargin(0);
    setViewportMargins(10, 8, 10, 8);
    connect(document(), &QTextDocument::contentsChange, this, &NoteEditor::_on_contents_change);
    // Told once the layout has caught up with the change too; an edit block
    // that changed nothing tells nothing.
    connect(document(), &QTextDocument::contentsChanged, this, [this] {
        if (std::exchange(_edited, false) && on_edited)
            on_edited();
    });
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        if (!_in_keystroke)
            end_undo_step();
    });
}

void NoteEditor::end_undo_step()
{
    _run = Run::none;
    // QTextDocument merges a change into the undo command before it only
    // while its modified flag is set: a clear flag is its step separator.
    document()->setModified(false);
}

NoteEditor::Run NoteEditor::_run_of(const QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    if (mods == Qt::NoModifier && (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete))
        return Run::deleting;
    const QString text = event->text();
    if ((mods & ~Qt::ShiftModifier) != Qt::NoModifier || text.isEmpty() || has_typed_break_char(text))
        return Run::none;
    return text.front().isPrint() || text.front() == u'\t' ? Run::typing : Run::none;
}

void NoteEditor::set_content(const QString& text)
{
    _loading = true;
    const auto loaded = qScopeGuard([this] {
        _loading = false;
        end_undo_step();
    });
    _counting = false;
    *_counts = {};
    _has_marked_breaks = false;
    _has_joining_breaks = false;
    if (!has_block_break_char(text) && !has_long_line(text)) {
        setPlainText(text);
        return;
    }
    QTextDocument* doc = document();
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    doc->clear();
    QTextCursor cursor(doc);
    _insert_marked(cursor, text);
    doc->setUndoRedoEnabled(undo);
    setTextCursor(QTextCursor(doc));
}

void NoteEditor::_insert_marked(QTextCursor& cursor, const QString& text)
{
    cursor.beginEditBlock();
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool end = i == text.size();
        const char16_t c = end ? 0 : text[i].unicode();
        if (!end && c != u'\n' && !is_block_break_char(c))
            continue;
        QStringView line = QStringView(text).mid(start, i - start);
        while (line.size() > LONG_LINE) {
            const qsizetype cut = piece_end(line);
            cursor.insertText(line.left(cut).toString());
            QTextBlockFormat piece = cursor.blockFormat();
            piece.setProperty(BREAK_PROPERTY, SOFT_BREAK);
            cursor.insertBlock(piece);
            _has_marked_breaks = true;
            line = line.mid(cut);
        }
        cursor.insertText(line.toString());
        if (end)
            break;
        QTextBlockFormat format = cursor.blockFormat();
        if (is_block_break_char(c)) {
            format.setProperty(BREAK_PROPERTY, int(c));
            _has_marked_breaks = true;
            if (!is_white(c))
                _has_joining_breaks = true;
        } else {
            format.clearProperty(BREAK_PROPERTY);
        }
        cursor.insertBlock(format);
        start = i + 1;
    }
    cursor.endEditBlock();
}

void NoteEditor::insert_text(const QString& text)
{
    end_undo_step();
    QTextCursor cursor = textCursor();
    // A new block copies its predecessor's format, marks included, so once
    // there are marks every line break is inserted with a clean format, in
    // the same undo step as the text.
    if (has_block_break_char(text) || (_has_marked_breaks && text.contains(u'\n')) || has_long_line(text))
        _insert_marked(cursor, text);
    else
        cursor.insertText(text);
    setTextCursor(cursor);
}

void NoteEditor::replace_range(qsizetype from, qsizetype to, const QString& text)
{
    end_undo_step();
    QTextCursor cursor(document());
    cursor.setPosition(position_of(from));
    cursor.setPosition(position_of(to), QTextCursor::KeepAnchor);
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    // As insert_text: marked breaks, and clean line breaks once there are marks.
    if (has_block_break_char(text) || (_has_marked_breaks && text.contains(u'\n')) || has_long_line(text))
        _insert_marked(cursor, text);
    else
        cursor.insertText(text);
    cursor.endEditBlock();
}

int NoteEditor::position_of(qsizetype offset) const
{
    const int last = document()->characterCount() - 1;
    if (!_has_marked_breaks)
        return int(std::clamp<qsizetype>(offset, 0, last));
    // The last block whose text starts at or before the offset holds it.
    qsizetype soft = 0;
    QTextBlock holder = document()->begin();
    for (QTextBlock b = holder.next(); b.isValid(); b = b.next()) {
        const qsizetype soft_here = soft + (is_soft(b) ? 1 : 0);
        if (b.position() - soft_here > offset)
            break;
        soft = soft_here;
        holder = b;
    }
    return int(std::clamp<qsizetype>(offset + soft, holder.position(), last));
}

qsizetype NoteEditor::offset_of(int position) const
{
    if (!_has_marked_breaks)
        return position;
    qsizetype soft = 0;
    for (QTextBlock b = document()->begin().next(); b.isValid() && b.position() <= position; b = b.next())
        if (is_soft(b))
            ++soft;
    return position - soft;
}

QString NoteEditor::content() const
{
    if (!_content)
        _content = _has_marked_breaks ? _text_between(0, document()->characterCount() - 1)
                                      : document()->toRawText().replace(QChar::ParagraphSeparator, u'\n');
    return *_content;
}

QString NoteEditor::_text_between(int from, int to) const
{
    QString out;
    for (QTextBlock b = document()->findBlock(from); b.isValid() && b.position() <= to; b = b.next()) {
        if (b.position() > from)
            out += break_text(b);
        const int start = std::max(from - b.position(), 0);
        out += QStringView(b.text()).mid(start, to - b.position() - start);
    }
    return out;
}

QMimeData* NoteEditor::createMimeDataFromSelection() const
{
    // Qt's own copy writes every block break as a line break.
    if (!_has_marked_breaks)
        return QPlainTextEdit::createMimeDataFromSelection();
    const QTextCursor cursor = textCursor();
    auto* mime = new QMimeData;
    mime->setText(_text_between(cursor.selectionStart(), cursor.selectionEnd()));
    return mime;
}

void NoteEditor::step_over_piece_breaks(QTextCursor& cursor, bool back) const
{
    if (back) {
        while (!cursor.hasSelection() && cursor.atBlockStart() && is_soft(cursor.block()))
            cursor.setPosition(cursor.position() - 1);
    } else {
        while (!cursor.hasSelection() && cursor.atBlockEnd() && is_soft(cursor.block().next()))
            cursor.setPosition(cursor.position() + 1);
    }
}

void NoteEditor::insertFromMimeData(const QMimeData* source)
{
    if (source && source->hasText())
        insert_text(normalize_line_ends(source->text()));
}

void NoteEditor::keyPressEvent(QKeyEvent* event)
{
    if (const Run run = _run_of(event); run != Run::none) {
        // A keystroke that goes on with the run of the one before joins its
        // undo step; Qt itself keeps apart what is not adjacent.
        document()->setModified(run == _run);
        _in_keystroke = true;
        if (run == Run::deleting && _has_marked_breaks) {
            // The break between two pieces of a line is no character: the
            // key deletes the one beyond it.
            QTextCursor cursor = textCursor();
            step_over_piece_breaks(cursor, event->key() == Qt::Key_Backspace);
            if (cursor.position() != textCursor().position())
                setTextCursor(cursor);
        }
        QPlainTextEdit::keyPressEvent(event);
        _in_keystroke = false;
        document()->setModified(false);
        _run = run;
        return;
    }
    end_undo_step();
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers mods = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    if (enter && mods == Qt::NoModifier && !isReadOnly()) {
        // Our own line break: Qt inserts U+2028 for Shift+Enter, and on an
        // empty block that carries a format (a marked break) it drops the
        // format instead of inserting a line.
        QTextCursor cursor = textCursor();
        cursor.beginEditBlock();
        cursor.removeSelectedText();
        QTextBlockFormat format = cursor.blockFormat();
        format.clearProperty(BREAK_PROPERTY);
        cursor.insertBlock(format);
        cursor.endEditBlock();
        setTextCursor(cursor);
        ensureCursorVisible();
        event->accept();
        return;
    }
    if (!enter && has_typed_break_char(event->text())) {
        insert_text(event->text());
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void NoteEditor::inputMethodEvent(QInputMethodEvent* event)
{
    if (has_typed_break_char(event->commitString()) && event->preeditString().isEmpty()) {
        insert_text(event->commitString());
        event->accept();
        return;
    }
    // A committed text is typing, as a key with text is; a composition
    // that only changes the text being composed leaves the run as it is.
    const bool composing = event->commitString().isEmpty() && event->replacementLength() == 0;
    const bool typing = !event->commitString().isEmpty() && event->replacementLength() == 0;
    if (!composing)
        document()->setModified(typing && _run == Run::typing);
    _in_keystroke = true;
    QPlainTextEdit::inputMethodEvent(event);
    _in_keystroke = false;
    document()->setModified(false);
    if (!composing)
        _run = typing ? Run::typing : Run::none;
}

void NoteEditor::_ensure_counts()
{
    if (_counting)
        return;
    // Blocks may still carry counts from before the totals were reset.
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
        if (auto* data = static_cast<BlockCounts*>(b.userData()))
            data->chars = data->words = data->soft = 0;
    *_counts = {};
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
        count_block(b, _counts);
    _counting = true;
}

void NoteEditor::_on_contents_change(int position, int, int added)
{
    _content.reset();
    if (_loading)
        return;
    if (!_in_keystroke)
        end_undo_step();  // a paste, undo, redo or command is a step of its own
    _edited = true;
    if (!_counting)
        return;
    QTextDocument* doc = document();
    QTextBlock block = doc->findBlock(position);
    const QTextBlock last = doc->findBlock(position + added);
    while (block.isValid()) {
        count_block(block, _counts);
        if (block == last)
            break;
        block = block.next();
    }
    // A piece after the changed text may now join a word before it or not.
    for (QTextBlock next = last.next(); next.isValid() && is_soft(next); next = next.next()) {
        count_block(next, _counts);
        if (!next.text().isEmpty())
            break;
    }
}

qint64 NoteEditor::char_count()
{
    _ensure_counts();
    return _counts->chars + document()->blockCount() - 1 - _counts->soft;
}

qint64 NoteEditor::word_count()
{
    if (_has_joining_breaks)
        return voskel::word_count(content());
    _ensure_counts();
    return _counts->words;
}

int NoteEditor::cursor_line() const
{
    const QTextBlock block = textCursor().block();
    if (!_has_marked_breaks)
        return block.blockNumber() + 1;
    int line = 1;
    for (QTextBlock b = document()->begin(); b.isValid() && b != block; b = b.next())
        if (!break_mark(b.next()).isValid())
            ++line;
    return line;
}

int NoteEditor::cursor_column() const
{
    const QTextCursor cursor = textCursor();
    const int units = cursor.positionInBlock();
    QTextBlock block = cursor.block();
    if (!_has_marked_breaks || !break_mark(block).isValid()) {
        if (const auto* data = static_cast<const BlockCounts*>(block.userData());
            data && data->chars == block.length() - 1)
            return units;  // no surrogate pairs in this line
        return int(code_point_count(QStringView(block.text()).left(units)));
    }
    // The line began in an earlier block: each marked break is one
    // character, a break between pieces none.
    qsizetype column = code_point_count(QStringView(block.text()).left(units));
    while (break_mark(block).isValid() && block != document()->begin()) {
        column += is_soft(block) ? 0 : 1;
        block = block.previous();
        const auto* data = static_cast<const BlockCounts*>(block.userData());
        column += data && _counting ? data->chars : code_point_count(block.text());
    }
    return int(column);
}

int NoteEditor::position_at(int line, int column) const
{
    const QTextDocument* doc = document();
    line = std::max(line, 1);
    QTextBlock block;
    if (!_has_marked_breaks) {
        block = doc->findBlockByNumber(line - 1);
    } else {
        int at = 1;
        block = doc->begin();
        while (block.isValid() && at < line) {
            block = block.next();
            if (block.isValid() && !break_mark(block).isValid())
                ++at;
        }
    }
    if (!block.isValid())
        return doc->characterCount() - 1;
    for (int remaining = column;;) {
        const QString text = block.text();
        qsizetype offset = 0;
        for (; remaining > 0 && offset < text.size(); --remaining)
            offset += (text[offset].isHighSurrogate() && offset + 1 < text.size()) ? 2 : 1;
        const QTextBlock next = block.next();
        if (remaining == 0 || !next.isValid() || !break_mark(next).isValid())
            return block.position() + int(offset);
        if (!is_soft(next))
            --remaining;  // the marked break itself
        block = next;
    }
}

}  // namespace voskel
