#pragma once
// Keeps the deck in step with the notebook: it owns the making, moving and
// deleting of the pages as the notebook's notes come, move and go, the
// repainting of the strip as their names and marks change, and the look
// (wrap, font and speller) each page takes.

#include "notebook/notebook_listener.h"

#include <QFont>
#include <QString>

#include <memory>
#include <optional>

namespace voskel {

class Notebook;
class Speller;
class TabDeck;
class TabPage;
class WindowServices;
struct TextTally;

class DeckSync final : private NotebookListener {
public:
    // Pages take the word-wrapped default font until told otherwise.
    DeckSync(TabDeck& deck, Notebook& notebook, WindowServices& services);
    ~DeckSync();
    DeckSync(const DeckSync&) = delete;
    DeckSync& operator=(const DeckSync&) = delete;

    Notebook& notebook() { return _notebook; }

    // A new note in the notebook (named "NoteN" when no name is given), and
    // its page, made current with the keyboard when `select` or when no page
    // is current. `tally`, when given, is what counting its content would find.
    TabPage* add_note(const std::optional<QString>& name, const QString& content = QString(), bool select = true,
                      std::optional<int> position = std::nullopt, const std::optional<QString>& category = std::nullopt,
                      const TextTally* tally = nullptr);
    // The page that shows the note, if any.
    TabPage* page_of(const Note& note) const;

    void apply_wrap(const QString& wrap);
    void apply_font(const QFont& font);
    // None turns spelling off.
    void apply_speller(const std::shared_ptr<Speller>& speller);

private:
    void note_added(Note& note, int index) override;
    void note_removed(Note& note, int index) override;
    void note_moved(Note& note, int from, int to) override;
    void notes_cleared() override;
    void note_renamed(Note& note) override;
    void note_dirty_changed(Note& note) override;

    TabDeck& _deck;
    Notebook& _notebook;
    WindowServices& _services;
    QString _wrap = QStringLiteral("word");
    QFont _font;
    std::shared_ptr<Speller> _speller;
};

}  // namespace voskel
