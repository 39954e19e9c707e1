#include "tabs/tab_page.h"

#include "core/text.h"
#include "editor/editor_key_map.h"
#include "editor/find.h"
#include "editor/note_editor.h"
#include "theme/theme.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace voskel {

QString cursor_text(int line, int column)
{
    return QStringLiteral("%1.%2").arg(line).arg(column);
}

std::optional<std::pair<int, int>> parse_cursor(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^([0-9]+)\\.([0-9]+)$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    bool ok_line = false, ok_col = false;
    const int line = m.captured(1).toInt(&ok_line);
    const int col = m.captured(2).toInt(&ok_col);
    if (!ok_line || !ok_col)
        return std::nullopt;
    return std::pair {std::max(line, 1), col};
}

// The cursor text of an offset in a text.
static QString cursor_of_offset(const QString& text, qsizetype offset)
{
    const QStringView before = QStringView(text).left(offset);
    const qsizetype line_start = before.lastIndexOf(u'\n') + 1;
    return cursor_text(int(before.count(u'\n')) + 1, int(code_point_count(before.mid(line_start))));
}

QString end_cursor_of(const QString& text)
{
    return cursor_of_offset(text, text.size());
}

// The cursor text of a line and column within a text, moved back to the end
// of the line or of the text as the editor would.
static QString clamped_cursor_of(const QString& text, int line, int column)
{
    qsizetype start = 0;
    for (int at = 1; at < line; ++at) {
        const qsizetype next = text.indexOf(u'\n', start);
        if (next < 0)
            return end_cursor_of(text);
        start = next + 1;
    }
    qsizetype end = text.indexOf(u'\n', start);
    if (end < 0)
        end = text.size();
    const int length = int(code_point_count(QStringView(text).mid(start, end - start)));
    return cursor_text(line, std::min(column, length));
}

// Where a cursor text stands in a text, in UTF-16 units, moved back to the
// end of its line or of the text as the editor would.
static qsizetype offset_of_cursor(const QString& text, const QString& position)
{
    const auto [line, column] = parse_cursor(position).value_or(std::pair {1, 0});
    qsizetype at = 0;
    for (int l = 1; l < line; ++l) {
        const qsizetype next = text.indexOf(u'\n', at);
        if (next < 0)
            return text.size();
        at = next + 1;
    }
    qsizetype line_end = text.indexOf(u'\n', at);
    if (line_end < 0)
        line_end = text.size();
    for (int c = 0; c < column && at < line_end; ++c)
        at += text[at].isHighSurrogate() && at + 1 < line_end && text[at + 1].isLowSurrogate() ? 2 : 1;
    return at;
}

TabPage::TabPage(QWidget* parent, PageHost* app, const QString& name, const QString& content, const QString& wrap,
                 const QFont& font, const std::optional<QString>& category)
    : QFrame(parent), Filed {category}, app(app), name(name), _pending_content(content), _wrap(wrap), _font(font)
{
    if (this->category && this->category->isEmpty())
        this->category.reset();
}

TabPage::~TabPage() = default;

NoteEditor* TabPage::text()
{
    if (!_editor)
        _build_editor();
    return _editor;
}

void TabPage::showEvent(QShowEvent* event)
{
    // Built on the next turn of the event loop, so that a window opened on a
    // huge file appears at once instead of after the text is laid out.
    if (!_editor)
        QTimer::singleShot(0, this, [this] {
            if (isVisible())
                text();
        });
    QFrame::showEvent(event);
}

void TabPage::focus_editor()
{
    if (_editor)
        _editor->setFocus();
    else
        _focus_when_built = true;
}

TabPage::Stats TabPage::stats()
{
    Stats out;
    if (_editor) {
        out.line = _editor->cursor_line();
        out.column = _editor->cursor_column();
        out.chars = _editor->char_count();
        out.words = _editor->word_count();
        return out;
    }
    if (!_pending_counts)
        _pending_counts = std::pair {code_point_count(_pending_content), voskel::word_count(_pending_content)};
    out.chars = _pending_counts->first;
    out.words = _pending_counts->second;
    if (const auto at = parse_cursor(_cursor_text())) {
        out.line = at->first;
        out.column = at->second;
    }
    return out;
}

void TabPage::take_tally(const TextTally& tally)
{
    if (_editor || !_pending_edits.empty())
        return;
    _pending_counts = std::pair {tally.code_points, tally.words};
    if (!_pending_cursor)
        _end_cursor = cursor_text(int(tally.line_feeds + 1), int(tally.last_line));
}

void TabPage::_build_editor()
{
    auto* editor = new NoteEditor(this);
    editor->setFrameShape(QFrame::NoFrame);
    editor->setFont(_font);
    editor->set_tab_stop(editor->logicalDpiX() / 2.54);
    QPalette pal = editor->palette();
    pal.setColor(QPalette::Base, palette_color("surface"));
    pal.setColor(QPalette::Window, palette_color("surface"));
    pal.setColor(QPalette::Text, palette_color("text"));
    pal.setColor(QPalette::Highlight, QColor(0xcd, 0xdc, 0xff));
    pal.setColor(QPalette::HighlightedText, palette_color("text"));
    editor->setPalette(pal);
    editor->setAutoFillBackground(true);
    editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    editor->setContextMenuPolicy(Qt::PreventContextMenu);
    // What a screen reader calls the text: the tab's name.
    editor->setAccessibleName(name);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->addWidget(editor, 0, 0);
    // Shown now, not by the layout's queued show: a window that becomes
    // active in between (the event is often waiting once a big text is in)
    // gives the keyboard to its focus widget only when that is visible, and
    // else to whatever comes first in the focus chain.
    editor->show();

    _editor = editor;
    apply_wrap(_wrap);
    // Replacements made before the editor existed are replayed on the text
    // they were made on, so that undo takes them back as in a built page.
    const QString& initial = _pending_edits.empty() ? _pending_content : _undo_base;
    if (!initial.isEmpty()) {
        editor->set_content(initial);
        if (_pending_counts && _pending_edits.empty())
            editor->set_counts(_pending_counts->first, _pending_counts->second);
        editor->set_text_cursor(TextCursor(&editor->buffer(), editor->buffer().size()), false);
    }
    for (const PendingEdit& edit : _pending_edits)
        editor->replace_range(edit.from, edit.to, edit.text);
    _pending_edits.clear();
    _undo_base = QString();
    _pending_content = QString();
    if (_pending_cursor) {
        set_cursor(*_pending_cursor);
        _pending_cursor.reset();
    } else {
        editor->verticalScrollBar()->setValue(0);
        editor->horizontalScrollBar()->setValue(0);
    }

    editor->installEventFilter(this);
    editor->viewport()->installEventFilter(this);
    editor->on_edited = [this] { _on_edited(); };
    editor->on_selection_changed = [this] { app->update_status(); };
    _pending_counts.reset();
    if (_focus_when_built) {
        _focus_when_built = false;
        editor->setFocus();
    }
    // Whatever the status bar showed came from the text; now the editor speaks.
    if (isVisible())
        app->update_status();
}

void TabPage::apply_wrap(const QString& wrap)
{
    _wrap = wrap;
    if (!_editor)
        return;
    const bool none = wrap == QLatin1String("none");
    _editor->setHorizontalScrollBarPolicy(none ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    _editor->set_wrap(!none);
}

void TabPage::apply_font(const QFont& font)
{
    _font = font;
    if (_editor) {
        _editor->setFont(font);
        _editor->set_tab_stop(_editor->logicalDpiX() / 2.54);
    }
}

QString TabPage::get_content() const
{
    return _editor ? _editor->content() : _pending_content;
}

QString TabPage::_cursor_text() const
{
    if (!_editor) {
        if (_pending_cursor)
            return *_pending_cursor;
        // Asked on every refresh of the status bar; the text does not change
        // without setting a cursor.
        if (!_end_cursor)
            _end_cursor = end_cursor_of(_pending_content);
        return *_end_cursor;
    }
    return cursor_text(_editor->cursor_line(), _editor->cursor_column());
}

TabRecord TabPage::to_dict() const
{
    TabRecord record;
    record.name = name;
    record.content = get_content();
    record.cursor = _cursor_text();
    if (has_category())
        record.category = category;
    return record;
}

TabToWrite TabPage::to_write() const
{
    TabToWrite out;
    out.name = name;
    out.text = [this](const std::function<void(QStringView)>& part) {
        if (!_editor) {
            part(_pending_content);
            return;
        }
        const TextBuffer& text = _editor->buffer();
        text.visit(0, text.size(), [&part](QStringView piece) {
            part(piece);
            return true;
        });
    };
    out.cursor = _cursor_text();
    if (has_category())
        out.category = category;
    return out;
}

bool TabPage::set_cursor(const QString& position)
{
    const auto parsed = parse_cursor(position);
    if (!parsed)
        return false;
    if (!_editor) {
        // Applied when the editor is built; the record reports it clamped
        // already, as the editor would.
        _pending_cursor = clamped_cursor_of(_pending_content, parsed->first, parsed->second);
        return true;
    }
    _editor->set_text_cursor(TextCursor(&_editor->buffer(), _editor->position_at(parsed->first, parsed->second)));
    return true;
}

void TabPage::apply_replacement(const Replacement& replacement)
{
    if (replacement.count() == 0)
        return;
    // The new text replaces the whole text, so that the history and the
    // editor's buffer share the one string built for it (and the old text,
    // held whole, is shared with the history too) instead of copying a
    // changed span that can be as big as the text.
    if (!_editor) {
        const QString cursor = _cursor_text();
        const qsizetype offset = replacement.map(offset_of_cursor(_pending_content, cursor));
        if (_pending_edits.empty())
            _undo_base = _pending_content;
        _pending_edits.push_back({0, _pending_content.size(), replacement.text});
        _pending_content = replacement.text;
        _pending_counts.reset();
        _pending_cursor = cursor_of_offset(_pending_content, offset);
        _on_edited();
        return;
    }
    NoteEditor* editor = _editor;
    const TextCursor before = editor->text_cursor();
    const qsizetype anchor = replacement.map(before.anchor());
    const qsizetype position = replacement.map(before.position());
    const int v = editor->verticalScrollBar()->value();
    const int h = editor->horizontalScrollBar()->value();
    editor->replace_range(0, editor->buffer().size(), replacement.text, Caret {anchor, position});
    editor->verticalScrollBar()->setValue(v);
    editor->horizontalScrollBar()->setValue(h);
}

void TabPage::clear_modified()
{
    if (_editor)
        _editor->end_undo_step();
}

void TabPage::_on_edited()
{
    if (!dirty) {
        dirty = true;
        app->refresh_tab_label(this);
    }
    app->mark_dirty(false);
    // The status bar follows the key now, so that it is painted with the
    // text in one frame; at the key's release it is the same and stays.
    if (isVisible())
        app->update_status();
}

void TabPage::_select_all()
{
    text()->select_all();  // the view stays where it is
}

void TabPage::delete_word_back()
{
    NoteEditor* editor = text();
    const TextCursor cursor = editor->text_cursor();
    // A selection goes as Backspace takes it.
    if (cursor.hasSelection()) {
        editor->replace_range(cursor.selectionStart(), cursor.selectionEnd(), QString());
        return;
    }
    const qsizetype pos = cursor.position();
    if (pos == 0)
        return;
    const qsizetype start = editor->delete_word_start();
    editor->set_text_cursor(TextCursor(&editor->buffer(), pos));
    editor->replace_range(start, pos, QString());
}

bool TabPage::eventFilter(QObject* watched, QEvent* event)
{
    if (!_editor || (watched != _editor && watched != _editor->viewport()))
        return QFrame::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (app->is_window_key(key))
            return true;  // left unaccepted: the window's shortcut runs, not the editor's key
        if (EditorKeyMap::page_overrides_shortcut(key)) {
            key->accept();
            return true;  // delivered as a key press below
        }
        return false;
    }
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (app->is_window_key(key))
            return true;
        switch (EditorKeyMap::page_key(key)) {
        case EditorCommand::context_menu: _popup_menu_at_caret(); return true;
        case EditorCommand::select_all: _select_all(); return true;
        case EditorCommand::delete_word_back: delete_word_back(); return true;
        case EditorCommand::swallow: return true;
        default: return false;
        }
    }
    case QEvent::KeyRelease: app->update_status(); return false;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            app->update_status();
        return false;
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::RightButton)
            return false;
        _popup_menu(mouse->globalPosition().toPoint());
        return true;
    }
    case QEvent::ContextMenu:
        if (static_cast<QContextMenuEvent*>(event)->reason() != QContextMenuEvent::Mouse) {
            _popup_menu_at_caret();
            return true;
        }
        return false;
    default: return false;
    }
}

void TabPage::_popup_menu_at_caret()
{
    NoteEditor* editor = text();
    editor->ensure_cursor_visible();
    QRect caret = editor->cursor_rect();
    if (!caret.isValid())
        caret = QRect(editor->viewport()->rect().center(), QSize(1, 1));
    _popup_menu(editor->viewport()->mapToGlobal(caret.bottomLeft() + QPoint(0, 1)));
}

void TabPage::_popup_menu(const QPoint& global)
{
    NoteEditor* editor = text();
    editor->setFocus(Qt::PopupFocusReason);
    const bool selection = editor->text_cursor().hasSelection();
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    const bool can_paste = mime && mime->hasText() && !mime->text().isEmpty();

    const std::unique_ptr<QMenu> menu(Theme::ensure().styled_menu(this));
    for (const EditorKeyMap::MenuEntry& entry : EditorKeyMap::context_menu()) {
        switch (entry.command) {
        case EditorCommand::cut: menu->addAction(entry.label, editor, &NoteEditor::cut)->setEnabled(selection); break;
        case EditorCommand::copy: menu->addAction(entry.label, editor, &NoteEditor::copy)->setEnabled(selection); break;
        case EditorCommand::paste:
            menu->addAction(entry.label, editor, &NoteEditor::paste)->setEnabled(can_paste);
            break;
        case EditorCommand::select_all: menu->addAction(entry.label, this, &TabPage::_select_all); break;
        default: menu->addSeparator(); break;
        }
    }
    menu->exec(global);
}

QList<Filed*> as_filed(const QList<TabPage*>& pages)
{
    QList<Filed*> out;
    out.reserve(pages.size());
    for (TabPage* page : pages)
        out.append(page);
    return out;
}

}  // namespace voskel
