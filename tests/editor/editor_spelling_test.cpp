// Spelling in the view and its page: the wave under a misspelled word and
// none under a correct one, drawn as the speller loads and as the user types,
// and the context menu's suggestions, "Add to dictionary" and "Ignore".

#include "editor/editor_spelling.h"
#include "editor/note_editor.h"
#include "support/files.h"
#include "support/qstring_print.h"
#include "support/wait_until.h"
#include "tabs/fake_host.h"
#include "tabs/tab_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace voskel {
namespace {

using testing::FakeHost;
using testing::wait_until;

// These are the system's own files, so the tests need the dictionary installed; SetUp looks for
// the .dic before a test body can build a page.
const DictionaryFiles EN_US {QStringLiteral("en_US"), QStringLiteral("/usr/share/hunspell/en_US.aff"),
                             QStringLiteral("/usr/share/hunspell/en_US.dic")};

// Each page builds a Speller of its own over the PersonalWords it is given, so two pages with the
// same list share its words but not the speller.
struct SpelledPage {
    explicit SpelledPage(const QString& text, PersonalWords& personal, bool wait = true)
        : speller(std::make_shared<Speller>(EN_US, personal)),
          page(nullptr, &host, QStringLiteral("n"), text, QStringLiteral("word"),
               QFontDatabase::systemFont(QFontDatabase::FixedFont))
    {
        // Without the wait the page may be shown while the dictionary is still loading, which is
        // the state the late-wave test starts from.
        if (wait)
            speller->wait_loaded();
        page.resize(500, 200);
        page.apply_speller(speller);
        page.show();
        // EXPECT and not ASSERT, because a fatal assertion returns from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&page));
        editor = page.text();
        editor->setFocus();
        editor->set_text_cursor(TextCursor(&editor->buffer(), 0));
        QApplication::processEvents();
    }

    // Pixels of the wave's colour below the characters [from, to).
    int wave_pixels(qsizetype from, qsizetype to) const
    {
        // grab() renders the viewport afresh, so the count shows the editor's present state and
        // needs no earlier paint on screen. Both offsets have to lie on the same row: the height
        // scanned comes from `from` alone, and `to` gives just the right edge.
        const QImage shot = editor->viewport()->grab().toImage();
        const QRect start = editor->cursor_rect(from);
        const QRect end = editor->cursor_rect(to);
        int count = 0;
        // Scanning starts at the row's middle and ends two pixels below it, so the wave is found
        // even if it hangs a little under the row, while the upper half of the letters is left
        // out.
        for (int y = start.top() + start.height() / 2; y <= start.bottom() + 2 && y < shot.height(); ++y)
            for (int x = start.left() + 1; x < end.left(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                // The comparison adds 1 or 0. A red of (200, 40, 40) passes, since 200 > 170 and
                // both differences are 160; a grey of (180, 180, 180) fails because its
                // differences are 0.
                count += c.red() > 170 && c.red() - c.green() > 60 && c.red() - c.blue() > 60;
            }
        return count;
    }

    // Members are built in this order and destroyed in reverse: the page takes the host's address,
    // so the host must come before it and outlive it.
    FakeHost host;
    std::shared_ptr<Speller> speller;
    TabPage page;
    NoteEditor* editor = nullptr;
};

class EditorSpellingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes the framework skip the test body, so a missing dictionary
        // is reported once, by this message, and not as a row of missing waves.
        ASSERT_TRUE(QFile::exists(EN_US.dic)) << "hunspell-en-us (scripts/setup installs it)";
        ASSERT_TRUE(dir.isValid());
    }
    // Opens the context menu with the Menu key or a right press at `point`,
    // gives its entries' texts and triggers the one called `pick`, if any.
    QStringList context_menu(SpelledPage& shown, const QString& pick, std::optional<QPoint> point = {})
    {
        QStringList texts;
        // Queued before the key or press is sent, because the open menu runs an event loop of its
        // own and the call below returns only when it has closed. The lambda runs inside that
        // loop, which is also why it may capture locals by reference.
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // With no menu the list stays empty, so a caller can tell that nothing opened.
            if (!menu)
                return;
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions()) {
                // A menu text may carry its shortcut after a tab: "Cut\tCtrl+X" is listed as
                // "Cut". `pick` is compared with the whole text, so it matches just entries
                // without a shortcut.
                texts.append(action->isSeparator() ? QStringLiteral("-") : action->text().section(u'\t', 0, 0));
                if (action->text() == pick && action->isEnabled())
                    chosen = action;
            }
            // The menu is closed before the action is triggered, so that no popup is open while
            // its effects run, such as an error being shown.
            menu->close();
            if (chosen)
                chosen->trigger();
        });
        if (point)
            QTest::mousePress(shown.editor->viewport(), Qt::RightButton, {}, *point);
        else
            QTest::keyClick(shown.editor, Qt::Key_Menu);
        return texts;
    }

    // Declared before `personal`, whose initializer asks it for a path. Each test gets a new
    // directory, so words added by one test are unknown to the next.
    QTemporaryDir dir;
    PersonalWords personal {dir.filePath(QStringLiteral("personal_words.txt"))};
};

TEST_F(EditorSpellingTest, AWaveIsDrawnUnderAMisspelledWordAndNoneUnderACorrectOne)
{
    SpelledPage shown(QStringLiteral("wrod word NASA x2y"), personal);
    // Asking for more than 6 pixels, and not just one, keeps a few stray reddish pixels from
    // passing as a wave.
    EXPECT_GT(shown.wave_pixels(0, 4), 6) << "wrod";
    EXPECT_EQ(shown.wave_pixels(5, 9), 0) << "word";
    EXPECT_EQ(shown.wave_pixels(10, 14), 0) << "capitals are not checked";
    EXPECT_EQ(shown.wave_pixels(15, 18), 0) << "nor words with digits";

    // The text stays as it was, so the missing wave can come only from taking the speller away.
    shown.page.apply_speller(nullptr);
    QApplication::processEvents();
    EXPECT_EQ(shown.wave_pixels(0, 4), 0) << "spelling off";
}

TEST_F(EditorSpellingTest, TheWaveComesOnceTheDictionaryHasLoadedAndAsTheUserTypes)
{
    SpelledPage shown(QStringLiteral("wrod"), personal, /*wait=*/false);
    // Nothing is typed while waiting, so the wave has to come from the speller's loading alone.
    EXPECT_TRUE(wait_until([&] { return shown.wave_pixels(0, 4) > 6; })) << "painted again when loading ends";
    shown.editor->set_text_cursor(TextCursor(&shown.editor->buffer(), 4));
    // The text becomes "wrod fine sentense", with "fine" at 5 to 9 and "sentense" at 10 to 18. The
    // caret stands right at the end of the last word, which is checked all the same.
    QTest::keyClicks(shown.editor, QStringLiteral(" fine sentense"));
    QApplication::processEvents();
    EXPECT_EQ(shown.wave_pixels(5, 9), 0);
    EXPECT_GT(shown.wave_pixels(10, 18), 6) << "a word just typed";
    // Mended, the wave goes.
    QTest::keyClick(shown.editor, Qt::Key_Backspace);
    QTest::keyClick(shown.editor, Qt::Key_Backspace);
    QTest::keyClick(shown.editor, Qt::Key_Backspace);
    // Three Backspaces leave "sente", and "nce" makes it "sentence". It has eight letters as
    // before, so the range 10 to 18 still covers it.
    QTest::keyClicks(shown.editor, QStringLiteral("nce"));
    QApplication::processEvents();
    EXPECT_EQ(shown.editor->content(), QStringLiteral("wrod fine sentence"));
    EXPECT_EQ(shown.wave_pixels(10, 18), 0);
}

TEST_F(EditorSpellingTest, ASuggestionReplacesTheWordAtTheCaretAsOneUndoStep)
{
    SpelledPage shown(QStringLiteral("a wrod here"), personal);
    // Offset 4 is inside "wrod", between "r" and "o", so the editor has to find both ends of the
    // word itself.
    shown.editor->set_text_cursor(TextCursor(&shown.editor->buffer(), 4));
    const QStringList texts = context_menu(shown, QStringLiteral("word"));
    ASSERT_FALSE(texts.isEmpty()) << "a menu opened";
    const qsizetype add = texts.indexOf(ADD_TO_DICTIONARY);
    // The expected order is suggestions, separator, add, ignore, separator, Cut. One suggestion
    // puts the add entry at index 2, five put it at 6, and the suggestions are the first `add - 1`
    // entries.
    ASSERT_GE(add, 2) << texts.join(u'|').toStdString();
    EXPECT_LE(add, 6) << "at most five suggestions, then a separator";
    EXPECT_TRUE(texts.mid(0, add - 1).contains(QStringLiteral("word")));
    EXPECT_EQ(texts[add - 1], QStringLiteral("-"));
    EXPECT_EQ(texts[add + 1], IGNORE_WORD);
    EXPECT_EQ(texts[add + 2], QStringLiteral("-"));
    EXPECT_EQ(texts[add + 3], QStringLiteral("Cut"));
    EXPECT_EQ(shown.editor->content(), QStringLiteral("a word here"));
    // The word runs from 2 to 6, so the caret moved from inside it to the end of the replacement.
    EXPECT_EQ(shown.editor->text_cursor().position(), 6);
    shown.editor->undo();
    EXPECT_EQ(shown.editor->content(), QStringLiteral("a wrod here"));
    shown.editor->redo();
    EXPECT_EQ(shown.editor->content(), QStringLiteral("a word here"));

    // On a correct word, the menu is the usual one.
    EXPECT_EQ(context_menu(shown, QString()).first(), QStringLiteral("Cut"));
}

TEST_F(EditorSpellingTest, ARightPressAsksAboutTheWordUnderThePointer)
{
    SpelledPage shown(QStringLiteral("fine sentense"), personal);
    // Offset 8 is inside "sentense", which starts at 5. The caret is still at 0, on the correct
    // word "fine", so these suggestions can come only from the pointer's place.
    const QPoint over = shown.editor->cursor_rect(8).center();
    const QStringList texts = context_menu(shown, QStringLiteral("sentence"), over);
    EXPECT_TRUE(texts.contains(QStringLiteral("sentence"))) << texts.join(u'|').toStdString();
    EXPECT_EQ(shown.editor->content(), QStringLiteral("fine sentence"));
}

TEST_F(EditorSpellingTest, AddToDictionaryIsKeptAndSeenByEveryEditorIgnoreOnlyForThisRun)
{
    SpelledPage first(QStringLiteral("voskel wrod"), personal);
    SpelledPage second(QStringLiteral("voskel wrod"), personal);
    ASSERT_GT(first.wave_pixels(0, 6), 6);
    ASSERT_GT(second.wave_pixels(0, 6), 6);
    // The caret is at 0, so the menu asks about "voskel", the word that starts there.
    context_menu(first, ADD_TO_DICTIONARY);
    // Read before events are processed: the word must be on disk by the time the menu has closed.
    EXPECT_EQ(testing::get(personal.path()), QByteArray("voskel\n"));
    QApplication::processEvents();
    EXPECT_EQ(first.wave_pixels(0, 6), 0);
    EXPECT_EQ(second.wave_pixels(0, 6), 0) << "another editor, with a speller of its own";

    ASSERT_GT(second.wave_pixels(7, 11), 6);
    first.editor->set_text_cursor(TextCursor(&first.editor->buffer(), 9));
    context_menu(first, IGNORE_WORD);
    QApplication::processEvents();
    EXPECT_EQ(second.wave_pixels(7, 11), 0);
    EXPECT_EQ(testing::get(personal.path()), QByteArray("voskel\n")) << "ignoring writes nothing";
    // A second list read from the same path stands for the next start of the program: it knows
    // what was written and nothing that was merely ignored.
    PersonalWords next_run(personal.path());
    EXPECT_TRUE(next_run.accepts(u"voskel"));
    EXPECT_FALSE(next_run.accepts(u"wrod"));
}

TEST_F(EditorSpellingTest, AnUnwritableListSaysSoAndTheWordCountsForThisRun)
{
    // The list's folder is a file: nothing can be written there.
    testing::put(dir.filePath(QStringLiteral("blocked")), "a file");
    PersonalWords blocked(dir.filePath(QStringLiteral("blocked/personal_words.txt")));
    SpelledPage shown(QStringLiteral("voskel"), blocked);
    ASSERT_GT(shown.wave_pixels(0, 6), 6);
    // The reply is set up before the menu opens, because the error can be shown while the entry is
    // being triggered.
    shown.host.scripted.answer(std::monostate {});
    context_menu(shown, ADD_TO_DICTIONARY);
    QApplication::processEvents();
    // Fatal, since the lines below index the first request.
    ASSERT_EQ(shown.host.scripted.seen.size(), 1u);
    EXPECT_EQ(shown.host.scripted.seen[0].kind, QStringLiteral("error"));
    EXPECT_EQ(shown.host.scripted.seen[0].text,
              QStringLiteral("The word could not be written to %1.").arg(blocked.path()));
    EXPECT_EQ(shown.wave_pixels(0, 6), 0);
}

TEST_F(EditorSpellingTest, AHundredThousandCharacterWordIsDrawnWithoutAWave)
{
    const QString text = QStringLiteral("wrod ") + QString(100'000, u'q') + QStringLiteral(" wrod");
    SpelledPage shown(text, personal);
    EXPECT_GT(shown.wave_pixels(0, 4), 6);
    EXPECT_EQ(shown.wave_pixels(5, 40), 0);
    // Moving the caret to the end scrolls the last word into view; wave_pixels sees only what the
    // viewport shows.
    shown.editor->set_text_cursor(TextCursor(&shown.editor->buffer(), text.size()));
    QApplication::processEvents();
    EXPECT_GT(shown.wave_pixels(text.size() - 4, text.size()), 6) << "the word after it is checked";
}

}  // namespace
}  // namespace voskel
