#include "find/find_dialog.h"

#include "core/constants.h"
#include "core/text.h"
#include "dialogs/long_work.h"
#include "dialogs/prompter.h"
#include "document/notebook_document.h"
#include "editor/find.h"
#include "editor/note_editor.h"
#include "editor/search_pattern.h"
#include "notebook/notebook.h"
#include "tabs/deck_sync.h"
#include "tabs/tab_deck.h"
#include "tabs/tab_page.h"
#include "theme/theme.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>

namespace voskel {

ReplaceAllLimits& replace_all_limits()
{
    static ReplaceAllLimits limits;
    return limits;
}

FindDialog::FindDialog(QWidget* owner, TabDeck& deck, DeckSync& sync, WindowServices& services, Prompter& prompter,
                       FindOptionsMemory& memory)
    : QWidget(owner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), _deck(deck), _sync(sync),
      _services(services), _prompter(prompter), _memory(memory)
{
    const Theme& theme = Theme::ensure();
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Find / Replace"));
    theme.follow_role(this, QPalette::Window, "window");
    setAutoFillBackground(true);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(14, 14, 14, 14);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    grid->setColumnStretch(1, 1);
    // Not resizable: the window keeps the size its contents ask for.
    grid->setSizeConstraint(QLayout::SetFixedSize);

    auto field_row = [&](int row, const QString& label) {
        auto* text = new QLabel(label, this);
        auto* field = new QLineEdit(this);
        // A pasted search is never cut short: a cut one would find, and
        // replace, what nobody searched for.
        field->setMaxLength(std::numeric_limits<int>::max());
        field->setMinimumWidth(field->fontMetrics().averageCharWidth() * 34);
        text->setContentsMargins(0, 3, 0, 3);
        auto* holder = new QWidget(this);
        auto* margins = new QHBoxLayout(holder);
        margins->setContentsMargins(6, 3, 0, 3);
        margins->addWidget(field);
        grid->addWidget(text, row, 0, Qt::AlignLeft);
        grid->addWidget(holder, row, 1, 1, 2);
        return field;
    };
    find_var = field_row(0, QStringLiteral("Find:"));
    // Under the search text, in a row of its own that takes no room while
    // hidden: shown only while the text is a broken pattern.
    _pattern_error = new QLabel(this);
    theme.style_muted(_pattern_error);
    _pattern_error->setWordWrap(true);
    _pattern_error->setContentsMargins(6, 0, 0, 3);
    _pattern_error->hide();
    grid->addWidget(_pattern_error, 1, 1, 1, 2);
    replace_var = field_row(2, QStringLiteral("Replace:"));

    case_var = new QCheckBox(QStringLiteral("Match case"), this);
    case_var->setContentsMargins(6, 6, 0, 0);
    grid->addWidget(case_var, 3, 1, Qt::AlignLeft);
    word_var = new QCheckBox(QStringLiteral("Whole word"), this);
    word_var->setContentsMargins(6, 0, 0, 0);
    word_var->setChecked(_memory.whole_word);
    grid->addWidget(word_var, 4, 1, Qt::AlignLeft);
    regex_var = new QCheckBox(QStringLiteral("Regular expression"), this);
    regex_var->setContentsMargins(6, 0, 0, 0);
    regex_var->setChecked(_memory.regex);
    grid->addWidget(regex_var, 5, 1, Qt::AlignLeft);
    all_tabs_var = new QCheckBox(QStringLiteral("Search all tabs in this notebook"), this);
    all_tabs_var->setContentsMargins(6, 0, 0, 0);
    all_tabs_var->setChecked(true);
    grid->addWidget(all_tabs_var, 6, 1, Qt::AlignLeft);
    connect(word_var, &QCheckBox::toggled, this, [this](bool on) { _memory.whole_word = on; });
    connect(regex_var, &QCheckBox::toggled, this, [this](bool on) {
        _memory.regex = on;
        _check_pattern();
    });
    connect(find_var, &QLineEdit::textChanged, this, &FindDialog::_check_pattern);

    auto* buttons = new QWidget(this);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 14, 0, 0);
    row->setSpacing(4);
    auto add_button = [&](const QString& text, std::function<void()> action) {
        auto* button = new QPushButton(text, buttons);
        theme.style_button(button, ButtonKind::Tool);
        connect(button, &QPushButton::clicked, this, std::move(action));
        row->addWidget(button);
        _buttons.append(button);
    };
    add_button(QStringLiteral("Find next"), [this] { find_next(); });
    add_button(QStringLiteral("Replace"), [this] { replace_one(); });
    add_button(QStringLiteral("Replace all"), [this] { replace_all(); });
    row->addStretch(1);
    add_button(QStringLiteral("Close"), [this] { close(); });
    grid->addWidget(buttons, 7, 0, 1, 3);

    _status = new QLabel(this);
    theme.style_muted(_status);
    _status->setContentsMargins(0, 10, 0, 0);
    grid->addWidget(_status, 8, 0, 1, 3, Qt::AlignLeft);

    // Return and Escape act wherever the focus is in the dialog, ahead of
    // the focused control's own handling.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] { find_next(); });
    }
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    setTabOrder(find_var, replace_var);
    setTabOrder(replace_var, case_var);
    setTabOrder(case_var, word_var);
    setTabOrder(word_var, regex_var);
    setTabOrder(regex_var, all_tabs_var);
    QWidget* previous = all_tabs_var;
    for (QPushButton* button : _buttons) {
        setTabOrder(previous, button);
        previous = button;
    }

    _check_pattern();
    _place_over(owner);
    show();
    bring_up();
}

void FindDialog::_place_over(QWidget* owner)
{
    // Over the upper right of the notebook, clear of the menu and toolbar,
    // where it hides the least of the text; window managers put a plain
    // tool window wherever they like, often far from its notebook.
    if (!owner)
        return;
    adjustSize();
    const QRect area = owner->geometry();
    QPoint at(area.right() - width() - 40, area.top() + 90);
    if (const QScreen* screen = owner->screen()) {
        const QRect room = screen->availableGeometry();
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - width())));
        at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() - height())));
    }
    move(at);
}

QPushButton* FindDialog::button(const QString& text) const
{
    for (QPushButton* button : _buttons)
        if (button->text() == text)
            return button;
    return nullptr;
}

void FindDialog::bring_up()
{
    raise();
    activateWindow();
    find_var->setFocus(Qt::OtherFocusReason);
}

QList<Note*> FindDialog::_targets() const
{
    TabPage* current = _deck.current();
    if (!all_tabs_var->isChecked())
        return current ? QList<Note*> {&current->note()} : QList<Note*> {};
    const Notebook& book = _sync.notebook();
    QList<Note*> notes;
    notes.reserve(book.size());
    for (int i = 0; i < book.size(); ++i)
        notes.append(&book.note(i));
    const qsizetype at = current ? book.index_of(current->note()) : -1;
    if (at < 0)
        return notes;
    return notes.mid(at) + notes.mid(0, at);
}

SearchPattern FindDialog::_pattern() const
{
    return SearchPattern(
        find_var->text(),
        {.match_case = case_var->isChecked(), .whole_word = word_var->isChecked(), .regex = regex_var->isChecked()});
}

void FindDialog::_check_pattern()
{
    const QString error = regex_var->isChecked() ? _pattern().error() : QString();
    _pattern_error->setText(error);
    _pattern_error->setVisible(!error.isEmpty());
}

TabPage* FindDialog::find_next()
{
    const QString needle = find_var->text();
    if (needle.isEmpty())
        return nullptr;
    const SearchPattern pattern = _pattern();
    // A broken pattern finds nothing; the line under the field says why.
    if (!pattern.usable())
        return nullptr;
    const QList<Note*> targets = _targets();
    for (qsizetype i = 0; i < targets.size(); ++i) {
        Note* note = targets[i];
        std::optional<FoundMatch> found;
        if (i == 0) {
            // The current page is searched from its cursor, wrapping once.
            NoteEditor* editor = _sync.page_of(*note)->text();
            found = pattern.find_next(editor->buffer(), editor->text_cursor().position());
        } else {
            // The note's text: an editor not built yet stays unbuilt unless a match is shown in it.
            const TextBuffer& text = note->session().buffer();
            found = pattern.find_in(text, 0, text.size() + 1);
        }
        if (found) {
            TabPage* page = _sync.page_of(*note);
            _show_match(page, found->start, found->length);
            _status->setText(QStringLiteral("Found in ") + repr(note->name));
            return page;
        }
    }
    _status->setText(QStringLiteral("No match for ") + repr(needle));
    return nullptr;
}

void FindDialog::_show_match(TabPage* page, qsizetype at, qsizetype length)
{
    if (_deck.current() != page)
        _deck.select(page);
    NoteEditor* editor = page->text();
    TextCursor cursor(&editor->buffer(), at);
    cursor.set_position(at + length, QTextCursor::KeepAnchor);
    editor->set_text_cursor(cursor, false);
    editor->center_cursor();
    editor->setFocus(Qt::OtherFocusReason);
    _services.refresh_status();
}

void FindDialog::replace_one()
{
    const QString needle = find_var->text();
    TabPage* page = _deck.current();
    if (needle.isEmpty() || !page)
        return;
    NoteEditor* editor = page->text();
    const TextCursor cursor = editor->text_cursor();
    const SearchPattern pattern = _pattern();
    if (cursor.has_selection() && pattern.usable()) {
        const qsizetype from = cursor.selection_start();
        const qsizetype to = cursor.selection_end();
        // The selection is replaced when it is the match a search from its
        // start finds, whole: what Find next selected.
        if (const auto found = pattern.match_at(editor->buffer(), from); found && found->length == to - from) {
            const QString replacement = pattern.replacement_for(editor->buffer(), *found, replace_var->text());
            editor->replace_range(from, to, replacement);
            editor->set_text_cursor(TextCursor(&editor->buffer(), from + replacement.size()));
        }
    }
    find_next();
}

void FindDialog::replace_all()
{
    const QString needle = find_var->text();
    if (needle.isEmpty())
        return;
    QList<TabPage*> pages;
    if (all_tabs_var->isChecked())
        pages = _deck.pages();
    else if (TabPage* current = _deck.current())
        pages = {current};
    const QString replacement = replace_var->text();
    const SearchPattern pattern = _pattern();
    if (!pattern.usable())
        return;

    // The texts are searched, and the new ones built, on a thread of their
    // own. Each new text is applied here as soon as it is built, before the
    // next is begun, so that one tab's old and new texts at most are held at
    // once; Cancel takes back the tabs already replaced, leaving every tab
    // as it was.
    struct Work {
        QPointer<TabPage> page;
        QString text;  // shared with the page: no copy
        MatchList matches;
        QString result;
    };
    std::vector<Work> work;
    for (TabPage* page : pages)
        work.push_back({page, page->get_content(), {}, {}});
    qint64 total = 0;
    std::atomic<bool> cancel {false};
    std::atomic<qint64> done {0};
    LongWork how;
    how.progress_after_ms = replace_all_limits().progress_after_ms;
    how.cancel = &cancel;
    how.per_mille = [&] { return total > 0 ? int(1000 * double(done.load()) / double(total)) : 0; };
    // Runs `step` over the texts it is for on the worker; how far it has come
    // is counted in units of the texts. False when cancelled.
    using Step = std::function<bool(Work&, const std::function<bool(qsizetype)>&)>;
    const auto run_steps = [&](const QString& label, bool matched_only, const Step& step) {
        total = 0;
        done = 0;
        for (const Work& w : work)
            if (!matched_only || w.matches.count() > 0)
                total += w.text.size();
        how.label = [label] { return label; };
        run_long_work(this, how, [&] {
            qint64 before = 0;
            for (Work& w : work) {
                if (matched_only && w.matches.count() == 0)
                    continue;
                const qsizetype size = w.text.size();
                const auto go_on = [&](qsizetype at) {
                    done = before + at;
                    return !cancel.load();
                };
                if (!step(w, go_on))
                    return;
                before += size;
            }
        });
        if (cancel)
            _status->setText(QStringLiteral("Replace all cancelled; nothing was replaced"));
        return !cancel;
    };

    const bool searched = run_steps(QStringLiteral("Searching..."), false, [&](Work& w, const auto& go_on) {
        auto matches = pattern.find_all(w.text, replacement, go_on);
        if (matches)
            w.matches = std::move(*matches);
        return matches.has_value();
    });
    if (!searched)
        return;
    qsizetype count = 0;
    qint64 biggest = 0;
    for (const Work& w : work) {
        count += w.matches.count();
        if (w.matches.count() > 0)
            biggest = std::max(
                biggest, SearchPattern::replaced_size(w.text.size(), w.matches, needle.size(), replacement.size()));
    }
    // A result as big as a file that opening asks about is built only when
    // the user agrees (its size in UTF-16 units is at least its size in
    // UTF-8 bytes for most text).
    if (biggest > open_limits().ask_above &&
        !_prompter.ask_yes_no(
            this, APP_NAME,
            QStringLiteral("Replacing all gives a text of %1 million characters. It takes a while and needs several "
                           "times that much memory. Replace anyway?")
                .arg(biggest / 1000000))) {
        _status->setText(QStringLiteral("Nothing was replaced"));
        return;
    }

    struct Applied {
        QPointer<TabPage> page;
        bool was_dirty = false;
    };
    std::vector<Applied> applied;
    const auto apply = [&](Work& w) {
        Replacement r =
            SearchPattern::replacement(std::move(w.matches), std::move(w.result), needle.size(), replacement.size());
        w.text = QString();  // the page's old text is then held by nobody
        if (w.page) {
            applied.push_back({w.page, w.page->dirty()});
            w.page->apply_replacement(r);
        }
    };
    // The worker waits for each text it built to be applied here.
    QObject context;
    std::mutex handover;
    std::condition_variable handed;
    bool taken = false;
    const bool built = run_steps(QStringLiteral("Replacing..."), true, [&](Work& w, const auto& go_on) {
        if (const auto& hold = replace_all_limits().before_building)
            hold();
        auto result = SearchPattern::replaced(w.text, w.matches, needle.size(), replacement, go_on);
        if (!result)
            return false;
        w.result = std::move(*result);
        std::unique_lock lock(handover);
        taken = false;
        QMetaObject::invokeMethod(
            &context,
            [&] {
                apply(w);
                const std::lock_guard guard(handover);
                taken = true;
                handed.notify_one();
            },
            Qt::QueuedConnection);
        handed.wait(lock, [&taken] { return taken; });
        return true;
    });
    if (!built) {
        for (auto a = applied.rbegin(); a != applied.rend(); ++a)
            if (a->page)
                a->page->take_back_replacement(a->was_dirty);
        _services.refresh_status();
        return;
    }
    _status->setText(QStringLiteral("Replaced %1 occurrence%2").arg(count).arg(count == 1 ? "" : "s"));
    _services.refresh_status();
}

}  // namespace voskel
