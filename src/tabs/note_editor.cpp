#include "tabs/note_editor.h"

#include "core/text.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextDocument>

namespace voskel {
namespace {

// QTextDocument stores these as block breaks; a block that follows one
// carries the original character in this block-format property.
constexpr int BREAK_PROPERTY = QTextFormat::UserProperty + 1;

bool is_block_break_char(char16_t c)
{
    return c == 0x2029 || c == 0xFDD0 || c == 0xFDD1;
}

bool has_block_break_char(QStringView s)
{
    for (QChar c : s)
        if (is_block_break_char(c.unicode()))
            return true;
    return false;
}

// Per-block counts; gives its share back when the document drops the block.
class BlockCounts : public QTextBlockUserData {
public:
    BlockCounts(std::shared_ptr<TextCounts> totals) : _totals(std::move(totals)) {}
    ~BlockCounts() override
    {
        _totals->chars -= chars;
        _totals->words -= words;
    }
    void set(qint64 c, qint64 w)
    {
        _totals->chars += c - chars;
        _totals->words += w - words;
        chars = c;
        words = w;
    }
    qint64 chars = 0;
    qint64 words = 0;

private:
    std::shared_ptr<TextCounts> _totals;
};

void count_block(const QTextBlock& block, const std::shared_ptr<TextCounts>& totals)
{
    QTextBlock b = block;
    const QString text = b.text();
    auto* data = static_cast<BlockCounts*>(b.userData());
    if (!data) {
        data = new BlockCounts(totals);
        b.setUserData(data);
    }
    data->set(code_point_count(text), voskel::word_count(text));
}

}  // namespace

NoteEditor::NoteEditor(QWidget* parent) : QPlainTextEdit(parent), _counts(std::make_shared<TextCounts>())
{
    document()->setDocumentMargin(0);
    setViewportMargins(10, 8, 10, 8);
    connect(document(), &QTextDocument::contentsChange, this, &NoteEditor::_on_contents_change);
}

void NoteEditor::set_content(const QString& text)
{
    _counting = false;
    *_counts = {};
    if (!has_block_break_char(text)) {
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
        cursor.insertText(text.mid(start, i - start));
        if (end)
            break;
        QTextBlockFormat format = cursor.blockFormat();
        if (is_block_break_char(c)) {
            format.setProperty(BREAK_PROPERTY, int(c));
            _has_marked_breaks = true;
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
    QTextCursor cursor = textCursor();
    if (has_block_break_char(text)) {
        _insert_marked(cursor, text);
    } else {
        cursor.insertText(text);
        // A new block copies its predecessor's format, marks included.
        if (_has_marked_breaks && text.contains(u'\n')) {
            QTextBlockFormat format = cursor.blockFormat();
            format.clearProperty(BREAK_PROPERTY);
            cursor.setBlockFormat(format);
        }
    }
    setTextCursor(cursor);
}

QString NoteEditor::content() const
{
    if (!_has_marked_breaks)
        return document()->toRawText().replace(QChar::ParagraphSeparator, u'\n');
    QString out;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        if (b != document()->begin()) {
            const QVariant mark = b.blockFormat().property(BREAK_PROPERTY);
            out += mark.isValid() ? QChar(char16_t(mark.toInt())) : QChar(u'\n');
        }
        out += b.text();
    }
    return out;
}

void NoteEditor::insertFromMimeData(const QMimeData* source)
{
    if (source && source->hasText())
        insert_text(normalize_line_ends(source->text()));
}

void NoteEditor::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter && has_block_break_char(event->text())) {
        insert_text(event->text());
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
    if (enter && _has_marked_breaks) {
        QTextCursor cursor = textCursor();
        QTextBlockFormat format = cursor.blockFormat();
        if (format.hasProperty(BREAK_PROPERTY)) {
            format.clearProperty(BREAK_PROPERTY);
            cursor.setBlockFormat(format);
        }
    }
}

void NoteEditor::inputMethodEvent(QInputMethodEvent* event)
{
    if (has_block_break_char(event->commitString()) && event->preeditString().isEmpty()) {
        insert_text(event->commitString());
        event->accept();
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}

void NoteEditor::_ensure_counts()
{
    if (_counting)
        return;
    // Blocks may still carry counts from before the totals were reset.
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
        if (auto* data = static_cast<BlockCounts*>(b.userData()))
            data->chars = data->words = 0;
    *_counts = {};
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
        count_block(b, _counts);
    _counting = true;
}

void NoteEditor::_on_contents_change(int position, int, int added)
{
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
}

qint64 NoteEditor::char_count()
{
    _ensure_counts();
    return _counts->chars + document()->blockCount() - 1;
}

qint64 NoteEditor::word_count()
{
    _ensure_counts();
    return _counts->words;
}

int NoteEditor::cursor_column() const
{
    const QTextCursor cursor = textCursor();
    const int units = cursor.positionInBlock();
    const QTextBlock block = cursor.block();
    if (const auto* data = static_cast<const BlockCounts*>(block.userData()); data && data->chars == block.length() - 1)
        return units;  // no surrogate pairs in this line
    return int(code_point_count(QStringView(block.text()).left(units)));
}

}  // namespace voskel
