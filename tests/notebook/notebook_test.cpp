// The notebook as data: notes in order, what it announces, and its dirty flag.
#include "notebook/notebook.h"
#include "support/qstring_print.h"

#include "editor/find.h"

#include <gtest/gtest.h>

namespace voskel {
namespace {

// Writes down every announcement as one line.
class Log : public NotebookListener {
public:
    // All kinds of announcement go into one list, so a test checks their order among each other as
    // well as their number.
    QStringList lines;
    void note_added(Note& note, int index) override
    {
        lines << QStringLiteral("added %1 at %2").arg(note.name).arg(index);
    }
    void note_removed(Note& note, int index) override
    {
        lines << QStringLiteral("removed %1 at %2").arg(note.name).arg(index);
    }
    void note_moved(Note& note, int from, int to) override
    {
        lines << QStringLiteral("moved %1 %2>%3").arg(note.name).arg(from).arg(to);
    }
    void note_renamed(Note& note) override { lines << QStringLiteral("renamed %1").arg(note.name); }
    void note_edited(Note& note) override { lines << QStringLiteral("edited %1").arg(note.name); }
    // Asks the note for its state during the call, so the line also shows that the flag had
    // already changed when the listener was told.
    void note_dirty_changed(Note& note) override
    {
        lines << QStringLiteral("%1 %2").arg(note.name,
                                             note.dirty() ? QStringLiteral("dirty") : QStringLiteral("clean"));
    }
    void dirty_changed(bool dirty) override
    {
        lines << (dirty ? QStringLiteral("notebook dirty") : QStringLiteral("notebook clean"));
    }
};

class NotebookTest : public ::testing::Test {
protected:
    NotebookTest() { book.add_listener(&log); }
    // The log is declared after the book and so is destroyed before it. Without this step the book
    // would be left for a moment with a pointer to a listener that is gone.
    ~NotebookTest() override { book.remove_listener(&log); }

    // The book takes over the note, and the reference returned is to that same object, so it stays
    // usable while the note changes place. Without a position the note goes to the end.
    Note& add(const QString& name, std::optional<int> at = std::nullopt, const QString& text = QString())
    {
        return book.insert_note(at, std::make_unique<Note>(name, text));
    }
    QString order() const
    {
        QStringList names;
        for (int i = 0; i < book.size(); ++i)
            names << book.note(i).name;
        return names.join(u' ');
    }

    Notebook book;
    Log log;
};

TEST_F(NotebookTest, AddingRemovingAndMovingAnnounceEachChangeOnce)
{
    add(QStringLiteral("A"));
    add(QStringLiteral("C"));
    Note& b = add(QStringLiteral("B"), 1);
    // Positions outside the list are brought to its nearest end: -5 becomes 0, and 99 below
    // becomes 4, the end of the four notes there by then.
    add(QStringLiteral("Z"), -5);
    add(QStringLiteral("E"), 99);
    EXPECT_EQ(order(), QStringLiteral("Z A B C E"));
    book.move_note(b, 0);
    book.move_note(b, 0);  // already there: nothing to tell
    // Z is at 1 after B moved to the front. The target 99 becomes 4, the last place once Z has
    // been taken out, and the log must show that place and not the 99 asked for.
    book.move_note(book.note(1), 99);
    EXPECT_EQ(order(), QStringLiteral("B A C E Z"));
    book.remove_note(book.note(2));
    EXPECT_EQ(order(), QStringLiteral("B A E Z"));
    EXPECT_EQ(book.index_of(b), 0);
    Note stranger(QStringLiteral("S"));
    EXPECT_EQ(book.index_of(stranger), -1);
    // A note that is not in the book is passed over: no error, and no line in the log.
    book.remove_note(stranger);
    EXPECT_EQ(log.lines,
              QStringList({"added A at 0", "added C at 1", "added B at 1", "added Z at 0", "added E at 4",
                           "moved B 2>0", "moved Z 1>4", "removed C at 2"}));
}

TEST_F(NotebookTest, RenameAnnouncesOnlyARealChange)
{
    Note& a = add(QStringLiteral("A"));
    log.lines.clear();
    // The same name again must not be announced, so the log holds one line for the two calls.
    a.rename(QStringLiteral("A"));
    a.rename(QStringLiteral("B"));
    EXPECT_EQ(log.lines, QStringList({"renamed B"}));
}

TEST_F(NotebookTest, DirtyFollowsEditsAndClearsOnSavePoint)
{
    Note& a = add(QStringLiteral("A"), std::nullopt, QStringLiteral("one two"));
    Note& b = add(QStringLiteral("B"));
    log.lines.clear();
    EXPECT_FALSE(book.is_dirty());

    a.session().insert_text(QStringLiteral("x"));
    a.session().insert_text(QStringLiteral("y"));
    b.session().insert_text(QStringLiteral("z"));
    EXPECT_TRUE(a.dirty());
    EXPECT_TRUE(book.is_dirty());
    // The first edit of a note announces its flag before the edit itself. The second edit of A
    // finds the flag set and tells only of the edit, and B's first finds the notebook already
    // dirty, so "notebook dirty" comes once.
    EXPECT_EQ(log.lines, QStringList({"A dirty", "notebook dirty", "edited A", "edited A", "B dirty", "edited B"}));

    log.lines.clear();
    book.set_save_point();
    EXPECT_FALSE(a.dirty());
    EXPECT_FALSE(book.is_dirty());
    // The notes become clean one by one in their order, and the notebook last.
    EXPECT_EQ(log.lines, QStringList({"A clean", "B clean", "notebook clean"}));

    // A change of structure marks the notebook alone, until the next save point.
    log.lines.clear();
    book.mark_structural();
    // The second mark finds the notebook dirty already and must add no line.
    book.mark_structural();
    EXPECT_TRUE(book.is_dirty());
    EXPECT_FALSE(a.dirty());
    book.set_save_point();
    EXPECT_EQ(log.lines, QStringList({"notebook dirty", "notebook clean"}));
}

// The notebook's flag depends on the notes it still holds, so when the only dirty one leaves,
// whether by remove_note or by clear_notes, nothing is left to save.
TEST_F(NotebookTest, RemovingTheLastDirtyNoteLeavesTheNotebookClean)
{
    Note& a = add(QStringLiteral("A"));
    a.session().insert_text(QStringLiteral("x"));
    book.remove_note(a);
    EXPECT_FALSE(book.is_dirty());
    add(QStringLiteral("B")).session().insert_text(QStringLiteral("x"));
    book.clear_notes();
    EXPECT_EQ(book.size(), 0);
    EXPECT_FALSE(book.is_dirty());
}

TEST_F(NotebookTest, AReplacementInAnUnshownNoteIsAnEditOfItsText)
{
    Note& a = add(QStringLiteral("A"), std::nullopt, QStringLiteral("x y x"));
    log.lines.clear();
    // Both x are replaced in one step, so the log shows one edit and not two.
    a.apply_replacement(replace_all(a.get_content(), u"x", u"zz", true));
    // Nothing is found, so the text stays and nothing may be announced.
    a.apply_replacement(replace_all(a.get_content(), u"none", u"q", true));
    EXPECT_EQ(a.get_content(), QStringLiteral("zz y zz"));
    EXPECT_EQ(log.lines, QStringList({"A dirty", "notebook dirty", "edited A"}));
    const TabRecord record = a.to_dict();
    EXPECT_EQ(record.content, QStringLiteral("zz y zz"));
    EXPECT_EQ(record.cursor, QStringLiteral("1.7"));
}

TEST_F(NotebookTest, UntitledNamesSkipTakenOnesAndCountOn)
{
    add(QStringLiteral("Note2"));
    // Note2 is taken, and the name given is Note3, not the free Note1.
    EXPECT_EQ(book.next_untitled_name(), QStringLiteral("Note3"));
    // The count moves on with every call, even though no note was made with the name Note3.
    EXPECT_EQ(book.next_untitled_name(), QStringLiteral("Note4"));
    // Both steps come before the next name: the counter starts over, and the notes that held names
    // are gone.
    book.reset_untitled_counter();
    book.clear_notes();
    EXPECT_EQ(book.next_untitled_name(), QStringLiteral("Note1"));
}

TEST_F(NotebookTest, AListenerMayLeaveWhileItIsTold)
{
    struct Leaver : NotebookListener {
        Notebook* book = nullptr;
        int told = 0;
        void note_added(Note&, int) override
        {
            ++told;
            // Changes the book's list of listeners while the book is going through it. The telling
            // must survive that and still reach the others.
            book->remove_listener(this);
        }
    } leaver;
    // Needs no removal at the end, as the leaver has left before it goes out of scope.
    leaver.book = &book;
    book.add_listener(&leaver);
    add(QStringLiteral("A"));
    add(QStringLiteral("B"));
    EXPECT_EQ(leaver.told, 1);
    EXPECT_EQ(log.lines, QStringList({"added A at 0", "added B at 1"}));
}

// What the closed store tells, one line a change.
class ClosedLog : public ClosedNotesListener {
public:
    // Closing, leaving the store and clearing share one list, so their order can be checked.
    QStringList lines;
    // The index is the note's place in the notebook when it was closed, while closed_note_gone
    // gives a place in the closed store.
    void note_closed(const Note& note, int index) override
    {
        lines << QStringLiteral("closed %1 from %2").arg(note.name).arg(index);
    }
    void closed_note_gone(const Note& note, int entry) override
    {
        lines << QStringLiteral("gone %1 (entry %2)").arg(note.name).arg(entry);
    }
    void closed_notes_cleared() override { lines << QStringLiteral("cleared"); }
};

TEST_F(NotebookTest, AClosedNoteComesBackWhereItWasWithItsHistoryAndDirtyMark)
{
    ClosedLog closed;
    book.closed().add_listener(&closed);
    add(QStringLiteral("A"));
    Note& b = add(QStringLiteral("B"), std::nullopt, QStringLiteral("base"));
    add(QStringLiteral("C"));
    b.session().insert_text(QStringLiteral(" typed"));
    // Ends the step here, so that the "!" typed later is a step of its own and one undo takes back
    // only that.
    b.session().end_undo_step();
    book.set_save_point();
    // Typed after the save point, so B is the only dirty note when it is closed.
    b.session().insert_text(QStringLiteral("!"));
    ASSERT_TRUE(book.is_dirty());
    log.lines.clear();

    book.close_note(b);
    EXPECT_EQ(order(), QStringLiteral("A C"));
    // The dirty note left with the notebook's only change.
    EXPECT_FALSE(book.is_dirty());
    EXPECT_EQ(log.lines, QStringList({"removed B at 1", "notebook clean"}));
    EXPECT_EQ(book.closed().size(), 1);
    // The store remembers the place the note had, which is how it can come back between A and C.
    EXPECT_EQ(book.closed().index(0), 1);

    Note* back = book.reopen_note(0);
    ASSERT_EQ(back, &b);  // the same note, not a copy
    EXPECT_EQ(order(), QStringLiteral("A B C"));
    // The note brings its unsaved change back with it, and the notebook is dirty again without a
    // new edit.
    EXPECT_TRUE(book.is_dirty());
    EXPECT_EQ(book.index_of(b), 1);
    EXPECT_TRUE(b.session().undo());
    EXPECT_EQ(b.get_content(), QStringLiteral("base typed"));
    EXPECT_TRUE(book.closed().empty());
    // With no such entry there is no note to give back, so the result is null.
    EXPECT_EQ(book.reopen_note(0), nullptr);
    EXPECT_EQ(closed.lines, QStringList({"closed B from 1", "gone B (entry 0)"}));
    // The log is a local object and goes before the fixture's book, so it has to be taken off the
    // store first.
    book.closed().remove_listener(&closed);
}

TEST_F(NotebookTest, TheClosedStoreKeepsTheNewestFiftyAndEmptiesWithTheNotebook)
{
    ClosedLog closed;
    book.closed().add_listener(&closed);
    add(QStringLiteral("Keep"));
    // Closes 52 notes, N0 to N51, each from place 1 behind "Keep". Two more than fit, so N0 and N1
    // drop out and the store runs from N2 at entry 0 to N51 at entry 49.
    for (int i = 0; i < ClosedNotes::CAPACITY + 2; ++i)
        book.close_note(add(QStringLiteral("N%1").arg(i)));
    ASSERT_EQ(ClosedNotes::CAPACITY, 50);
    EXPECT_EQ(book.closed().size(), 50);
    EXPECT_EQ(book.closed().note(0).name, QStringLiteral("N2"));
    EXPECT_EQ(book.closed().note(49).name, QStringLiteral("N51"));
    EXPECT_EQ(closed.lines.at(50), QStringLiteral("gone N0 (entry 0)"));
    EXPECT_EQ(closed.lines.at(51), QStringLiteral("closed N50 from 1"));

    // Past the end now: at the end.
    book.closed().push(std::make_unique<Note>(QStringLiteral("Far")), 7);
    // Pushing "Far" drops N2 and leaves "Far" at entry 49. Its remembered place 7 is beyond a
    // notebook that holds only "Keep", so it comes back at 1.
    EXPECT_EQ(book.index_of(*book.reopen_note(49)), 1);
    EXPECT_EQ(order(), QStringLiteral("Keep Far"));

    closed.lines.clear();
    book.clear_notes();
    EXPECT_TRUE(book.closed().empty());
    // Emptying the store is told once for all, not with a "gone" line for each of the notes still
    // in it.
    EXPECT_EQ(closed.lines, QStringList({"cleared"}));
    book.closed().remove_listener(&closed);
}

TEST(NoteTest, AnEmptyCategoryIsLoose)
{
    // An empty string as category is stored as no category at all, so code that asks whether a
    // note has one need not check for empty text too.
    EXPECT_FALSE(Note(QStringLiteral("a"), QString(), QString()).category);
    EXPECT_EQ(Note(QStringLiteral("a"), QString(), QStringLiteral("W")).to_dict().category, QStringLiteral("W"));
}

}  // namespace
}  // namespace voskel
