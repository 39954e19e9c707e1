#pragma once
// The find-and-replace tool window of one notebook window. It searches the
// deck's pages (every page, the ones the category filter hides included),
// shows a match through its editor's ordinary selection and replaces through
// ordinary editor edits, so undo, the dirty mark and the text's exact
// characters hold as for typing.

#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace voskel {

class DeckSync;
class Note;
class Prompter;
class TabDeck;
class TabPage;
class WindowServices;

struct ReplaceAllLimits {
    // Replace all that takes longer shows its progress and a Cancel button.
    int progress_after_ms = 500;
    // Runs on the worker before each new text is built (tests hold it there).
    std::function<void()> before_building;
};
ReplaceAllLimits& replace_all_limits();

// The options a window's find dialogs share while the window lives: a dialog
// opened again starts with them as the last one left them.
struct FindOptionsMemory {
    bool whole_word = false;
    bool regex = false;
};

class SearchPattern;

class FindDialog : public QWidget {
public:
    // Shown at once, the focus in the "Find:" field. `owner` is the notebook
    // window it stays above; `services` hears of status changes.
    FindDialog(QWidget* owner, TabDeck& deck, DeckSync& sync, WindowServices& services, Prompter& prompter,
               FindOptionsMemory& memory);

    QLineEdit* find_field() const { return find_var; }
    QLineEdit* replace_field() const { return replace_var; }
    QCheckBox* case_box() const { return case_var; }
    QCheckBox* all_tabs_box() const { return all_tabs_var; }
    QCheckBox* word_box() const { return word_var; }
    QCheckBox* regex_box() const { return regex_var; }
    // Why the search text is no regular expression; hidden while it is one.
    QLabel* pattern_error() const { return _pattern_error; }
    QLabel* status() const { return _status; }
    QPushButton* button(const QString& text) const;

    // Raised above other windows with the focus in the "Find:" field.
    void bring_up();

    TabPage* find_next();
    void replace_one();
    void replace_all();

private:
    // The notes searched, the current one first and the rest in the
    // notebook's order from there, wrapping.
    QList<Note*> _targets() const;
    void _place_over(QWidget* owner);
    void _show_match(TabPage* page, qsizetype at, qsizetype length);
    // The search text with the options ticked now.
    SearchPattern _pattern() const;
    void _check_pattern();

    TabDeck& _deck;
    DeckSync& _sync;
    WindowServices& _services;
    Prompter& _prompter;
    FindOptionsMemory& _memory;
    QLineEdit* find_var;
    QLineEdit* replace_var;
    QCheckBox* case_var;
    QCheckBox* word_var;
    QCheckBox* regex_var;
    QCheckBox* all_tabs_var;
    QLabel* _pattern_error;
    QLabel* _status;
    QList<QPushButton*> _buttons;
};

}  // namespace voskel
