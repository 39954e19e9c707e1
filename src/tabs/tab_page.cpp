/*
 * Shows one note as a tab and puts off creating its editor widget until it is needed. Wrap, font,
 * speller, focus and caret requests that come earlier are kept in fields or in the note, and
 * _build_editor applies them once showEvent's timer or a call to text() gets there. Content,
 * replacements and moves to a given position go through the note, so they work without an editor.
 * Once built, the editor and its viewport pass their events through eventFilter, which picks out
 * the page's own keys and the right click and leads to the context menu with its spelling entries.
 */
#include "tabs/tab_page.h"

#include "core/constants.h"
#include "core/text.h"
#include "dialogs/prompter.h"
#include "editor/editor_key_map.h"
#include "editor/find.h"
#include "editor/note_editor.h"
#include "editor/speller.h"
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
#include <utility>

namespace voskel {

// name and category are references bound to the note's own fields, so a change made through the
// page is a change to the note. _own_note stays empty here.
TabPage::TabPage(QWidget* parent, WindowServices* services, Note& note, const QString& wrap, const QFont& font)
    : QFrame(parent), _note(note), name(note.name), category(note.category), _services(services), _wrap(wrap),
      _font(font)
{}

// Members initialise in declaration order, so _own_note is filled before _note is bound to what it
// holds. name and category must bind to the note's fields and not to the parameters of the same
// name, which need not outlive the call.
TabPage::TabPage(QWidget* parent, WindowServices* services, const QString& name, const QString& content,
                 const QString& wrap, const QFont& font, const std::optional<QString>& category)
    : QFrame(parent), _own_note(std::make_unique<Note>(name, content, category)), _note(*_own_note), name(_note.name),
      category(_note.category), _services(services), _wrap(wrap), _font(font)
{}

TabPage::~TabPage()
{
    // The editor is a view of the note's session and leaves it before the
    // note can go (a note of the page's own goes before the page's children).
    // Out of reach first: its own destruction still sends events through this
    // page's filter.
    delete std::exchange(_editor, nullptr);
}

// Builds the editor on the first call, even on a hidden page, and hands back the same one later.
// Methods that should leave an unbuilt page unbuilt test _editor instead.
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
            // The page may have been hidden again before the timer fires, as when tabs are
            // switched quickly; it then stays unbuilt until its next show event or a call to
            // text(). With the page as the timer's context, a page destroyed meanwhile gets no
            // call.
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
    const EditSession& session = _note.session();
    out.line = session.cursor_line();
    out.column = session.cursor_column();
    out.chars = session.char_count();
    out.words = session.word_count();
    return out;
}

void TabPage::take_tally(const TextTally& tally)
{
    _note.take_tally(tally);
}

void TabPage::_build_editor()
{
    auto* editor = new NoteEditor(_note.session(), this);
    editor->setFrameShape(QFrame::NoFrame);
    editor->setFont(_font);
    // Dots per inch over 2.54 gives the pixels in a centimetre: at 96 dpi, a tab stop about every
    // 37.8 pixels.
    editor->set_tab_stop(editor->logicalDpiX() / 2.54);
    Theme::ensure().follow(editor, [editor] {
        QPalette pal = editor->palette();
        pal.setColor(QPalette::Base, palette_color("surface"));
        pal.setColor(QPalette::Window, palette_color("surface"));
        pal.setColor(QPalette::Text, palette_color("text"));
        pal.setColor(QPalette::Highlight, palette_color("selection"));
        pal.setColor(QPalette::HighlightedText, palette_color("selection_text"));
        editor->setPalette(pal);
    });
    editor->setAutoFillBackground(true);
    editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The page raises its own menu from eventFilter, so Qt is told to offer none for the editor
    // and to leave right clicks as plain mouse presses.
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

    // Set before apply_wrap, which without an editor would only store the mode and return.
    _editor = editor;
    apply_wrap(_wrap);
    editor->spelling().set_speller(_speller);
    // The session holds the text, its caret and the edits made before the
    // view existed, so undo takes those back as in a page built all along.
    if (_reveal_when_built) {
        editor->ensure_cursor_visible();
    } else {
        // No caret was placed beforehand, so the page opens at the top left.
        editor->verticalScrollBar()->setValue(0);
        editor->horizontalScrollBar()->setValue(0);
    }

    // Key events arrive at the editor but mouse presses at its viewport, so the filter is needed
    // on both.
    editor->installEventFilter(this);
    editor->viewport()->installEventFilter(this);
    if (_focus_when_built) {
        _focus_when_built = false;
        editor->setFocus();
    }
    // Whatever the status bar showed came from the text; now the editor speaks.
    if (isVisible())
        _services->refresh_status();
}

// Any mode but "none" wraps. Wrapped lines fit the width and need no horizontal bar, while
// unwrapped ones keep it shown at all times. Without an editor the mode is only stored, for
// _build_editor to apply.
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
        // The distance depends on the screen's resolution alone, so the same value is passed at
        // every font size.
        _editor->set_tab_stop(_editor->logicalDpiX() / 2.54);
    }
}

void TabPage::apply_speller(std::shared_ptr<Speller> speller)
{
    _speller = std::move(speller);
    if (_editor)
        _editor->spelling().set_speller(_speller);
}

QString TabPage::get_content() const
{
    return _note.get_content();
}

TabRecord TabPage::to_dict() const
{
    return _note.to_dict();
}

TabToWrite TabPage::to_write() const
{
    return _note.to_write();
}

bool TabPage::set_cursor(const QString& position)
{
    // A position the note rejects leaves the view and the reveal flag as they were.
    if (!_note.set_cursor(position))
        return false;
    if (_editor)
        _editor->ensure_cursor_visible();
    else
        _reveal_when_built = true;
    return true;
}

void TabPage::apply_replacement(const Replacement& replacement)
{
    // With no matches nothing is touched, so take_back_replacement belongs only after a
    // replacement that got past this check: it takes back from the session without asking whether
    // there was one.
    if (replacement.count() == 0)
        return;
    if (!_editor) {
        _note.apply_replacement(replacement);
        // Keeps the old flag for take_back_replacement. On a page with no caret placed, false is
        // saved and true set, so the editor would open at the caret; taking the replacement back
        // restores false and it opens at the top again.
        _reveal_before_replacement = std::exchange(_reveal_when_built, true);
        return;
    }
    // Read before the edit, since changing the text can scroll the view. If the text gets shorter,
    // the scroll bars limit the old values to their new range.
    const int v = _editor->verticalScrollBar()->value();
    const int h = _editor->horizontalScrollBar()->value();
    _note.apply_replacement(replacement);
    _editor->verticalScrollBar()->setValue(v);
    _editor->horizontalScrollBar()->setValue(h);
}

void TabPage::take_back_replacement(bool was_dirty)
{
    if (!_editor) {
        _note.session().take_back();
        _reveal_when_built = _reveal_before_replacement;
    } else {
        const int v = _editor->verticalScrollBar()->value();
        const int h = _editor->horizontalScrollBar()->value();
        _note.session().take_back();
        _editor->verticalScrollBar()->setValue(v);
        _editor->horizontalScrollBar()->setValue(h);
    }
    // A page that was dirty before keeps its mark, because its earlier edits are still unsaved.
    if (!was_dirty)
        _note.set_dirty(false);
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
    if (cursor.has_selection()) {
        editor->replace_range(cursor.selection_start(), cursor.selection_end(), QString());
        return;
    }
    const qsizetype pos = cursor.position();
    if (pos == 0)
        return;
    const qsizetype start = editor->delete_word_start();
    editor->set_text_cursor(TextCursor(&editor->buffer(), pos));
    editor->replace_range(start, pos, QString());
}

// Returning true ends an event here, false lets the editor have it. Qt sends ShortcutOverride
// ahead of a key press: accepting it claims the key for the focus widget, and leaving it
// unaccepted lets a matching shortcut run. One key can thus pass through twice, and both cases
// must agree on which keys are the window's.
bool TabPage::eventFilter(QObject* watched, QEvent* event)
{
    if (!_editor || (watched != _editor && watched != _editor->viewport()))
        return QFrame::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (_services->is_window_key(key))
            return true;  // left unaccepted: the window's shortcut runs, not the editor's key
        if (EditorKeyMap::page_overrides_shortcut(key)) {
            key->accept();
            return true;  // delivered as a key press below
        }
        return false;
    }
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // A window key can still arrive as a press, for instance when its action is disabled. It
        // is swallowed so that the editor does not act on it.
        if (_services->is_window_key(key))
            return true;
        switch (EditorKeyMap::page_key(key)) {
        case EditorCommand::context_menu: _popup_menu_at_caret(); return true;
        case EditorCommand::select_all: _select_all(); return true;
        case EditorCommand::delete_word_back: delete_word_back(); return true;
        case EditorCommand::swallow: return true;
        default: return false;
        }
    }
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::RightButton)
            return false;
        // Either watched widget may have got the press, so the point goes through global
        // coordinates to the viewport's. The editor never sees the press, which leaves its
        // selection alone for Cut and Copy.
        _popup_menu(mouse->globalPosition().toPoint(),
                    _editor->offset_at(_editor->viewport()->mapFromGlobal(mouse->globalPosition().toPoint())));
        return true;
    }
    case QEvent::ContextMenu:
        // The right press has already opened the menu, so only a request from elsewhere, such as
        // the menu key, opens it here.
        if (static_cast<QContextMenuEvent*>(event)->reason() != QContextMenuEvent::Mouse) {
            _popup_menu_at_caret();
            return true;
        }
        return false;
    default: return false;
    }
}

// Scrolls first, so that the caret has a place on screen to hang the menu from. The menu opens one
// pixel below it: a caret 18 pixels high at y 40 ends at 57 and the menu starts at 58. Without a
// valid caret rectangle the middle of the viewport serves instead.
void TabPage::_popup_menu_at_caret()
{
    NoteEditor* editor = text();
    editor->ensure_cursor_visible();
    QRect caret = editor->cursor_rect();
    if (!caret.isValid())
        caret = QRect(editor->viewport()->rect().center(), QSize(1, 1));
    _popup_menu(editor->viewport()->mapToGlobal(caret.bottomLeft() + QPoint(0, 1)), editor->session().position());
}

// Needs a built editor with a speller set; _popup_menu calls it only for a word the spelling has
// just reported. The pair holds the word's start and end offsets in the buffer.
void TabPage::_add_spelling_entries(QMenu& menu, std::pair<qsizetype, qsizetype> word)
{
    NoteEditor* editor = _editor;
    Speller* speller = editor->spelling().speller();
    const QString text = editor->buffer().text(word.first, word.second);
    const QStringList suggestions = speller->suggestions(text);
    for (const QString& suggestion : suggestions)
        menu.addAction(suggestion, editor, [editor, word, text, suggestion] {
            // The word may have changed while the menu was open.
            if (editor->buffer().size() < word.second || editor->buffer().text(word.first, word.second) != text)
                return;
            // Closes the step in progress, so that undo takes back the correction without the
            // typing before it.
            editor->end_undo_step();
            // Both ends of the caret are equal, so nothing is selected: a word at offset 10
            // replaced by five letters leaves it at 15.
            editor->replace_range(word.first, word.second, suggestion,
                                  Caret {word.first + suggestion.size(), word.first + suggestion.size()});
        });
    if (suggestions.isEmpty())
        menu.addAction(NO_SUGGESTIONS)->setEnabled(false);
    menu.addSeparator();
    PersonalWords& personal = speller->personal();
    menu.addAction(ADD_TO_DICTIONARY, this, [this, &personal, text] {
        if (!personal.add(text))
            _services->prompter().error(_services->host_widget(), APP_NAME,
                                        QStringLiteral("The word could not be written to %1.").arg(personal.path()));
    });
    menu.addAction(IGNORE_WORD, this, [&personal, text] { personal.ignore(text); });
    menu.addSeparator();
}

void TabPage::_popup_menu(const QPoint& global, qsizetype offset)
{
    NoteEditor* editor = text();
    editor->setFocus(Qt::PopupFocusReason);
    const bool selection = editor->text_cursor().has_selection();
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    const bool can_paste = mime && mime->hasText() && !mime->text().isEmpty();

    // The page is the menu's parent, but the pointer deletes the menu when this call ends, so
    // menus do not pile up on the page. exec returns only once the menu has closed.
    const std::unique_ptr<QMenu> menu(Theme::ensure().styled_menu(this));
    if (const auto word = editor->spelling().misspelled_at(offset))
        _add_spelling_entries(*menu, *word);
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

// The pointers refer to the notes themselves, in the pages' order, and own nothing. No page in the
// list may be null.
QList<Filed*> as_filed(const QList<TabPage*>& pages)
{
    QList<Filed*> out;
    out.reserve(pages.size());
    for (TabPage* page : pages)
        out.append(&page->note());
    return out;
}

}  // namespace voskel
