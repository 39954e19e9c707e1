// Spelling without widgets: which words are looked at, which are left
// alone, the dictionaries found and loaded (and the damaged ones refused),
// and the personal word list.

#include "editor/change_listeners.h"
#include "editor/dictionaries.h"
#include "editor/personal_words.h"
#include "editor/speller.h"
#include "editor/words.h"
#include "support/files.h"
#include "support/qstring_print.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace voskel {
namespace {

using testing::get;
using testing::put;

// The order is code, .aff path, .dic path, as in the braced values the tests below build.
const DictionaryFiles EN_US {QStringLiteral("en_US"), QStringLiteral("/usr/share/hunspell/en_US.aff"),
                             QStringLiteral("/usr/share/hunspell/en_US.dic")};

QStringList words_of(const QString& line)
{
    const TextBuffer buffer(line);
    QStringList out;
    // Each pair is a half-open range of offsets into the buffer, not a copy of the word, so the
    // text has to be fetched from the same buffer.
    for (const auto& [from, to] : spelling_words(buffer, 0, buffer.size()))
        out.append(buffer.text(from, to));
    return out;
}

TEST(SpellingWords, AreTheEditorsWordsLessAddresses)
{
    // An apostrophe, straight or curly, belongs to a word only between letters, so quotes fall
    // away. An address goes as a whole, its path included, while "@handle" has nothing before the
    // sign and keeps its word. Words with digits or underscores still come out here;
    // spelling_skips is what passes over them.
    const struct {
        const char* line;
        QStringList words;
    } rows[] = {
        {"two words", {"two", "words"}},
        {"don't stop", {"don't", "stop"}},
        {"rock\u2019n\u2019roll", {"rock\u2019n\u2019roll"}},
        {"'quoted' words", {"quoted", "words"}},
        {"end. Next,word", {"end", "Next", "word"}},
        {"see https://exmaple.com/wrod now", {"see", "now"}},
        {"(www.exmaple.org) and", {"and"}},
        {"mail joe@exmaple.com today", {"mail", "today"}},
        {"mailto:joe@x.org", {}},
        {"@handle", {"handle"}},
        {"snake_case abc123", {"snake_case", "abc123"}},
        {"Zürich café", {"Zürich", "café"}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(words_of(QString::fromUtf8(row.line)), row.words) << row.line;
}

TEST(SpellingWords, ARunLongerThanTheReachIsNotLookedInto)
{
    // A 100,000-character word and words around it: only those it does
    // not touch come out, and looking costs the reach, not the line.
    const QString line = QStringLiteral("before ") + QString(100'000, u'a') + QStringLiteral(" after");
    const TextBuffer buffer(line);
    QStringList found;
    // The line is read in windows of 2048. Most of them begin inside the long run, and none may
    // take its own edge for the start of a word. "after" starts at 100008 and comes from the last
    // window alone.
    for (qsizetype from = 0; from < buffer.size(); from += 2048)
        for (const auto& [a, b] : spelling_words(buffer, from, std::min(buffer.size(), from + 2048)))
            found.append(buffer.text(a, b));
    EXPECT_EQ(found, (QStringList {"before", "after"}));
}

TEST(SpellingWords, OnlyWordsStartingInTheRangeComeOut)
{
    const TextBuffer buffer(QStringLiteral("alpha beta gamma\ndelta"));
    // alpha starts at 0, before the range, and is left out. beta starts at 6 and comes out whole,
    // although it ends at 10, past the range's end.
    const auto words = spelling_words(buffer, 3, 8);  // from inside alpha to inside beta
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(buffer.text(words[0].first, words[0].second), QStringLiteral("beta"));
    EXPECT_TRUE(spelling_words(buffer, 20, 20).empty());
}

// A view subscribed again (handed the same speller twice) is told once, and
// one whose object went, even during a notification, is not told at all.
TEST(ChangeListeners, OneCallbackPerContextWhileItLives)
{
    ChangeListeners listeners;
    auto first = std::make_unique<QObject>();
    QObject second;
    int told_first = 0, told_second = 0;
    listeners.subscribe(first.get(), [&] { ++told_first; });
    // The same context again: told_first would reach 2 after one notify if both callbacks were
    // kept.
    listeners.subscribe(first.get(), [&] { ++told_first; });
    listeners.subscribe(&second, [&] { ++told_second; });
    listeners.notify();
    EXPECT_EQ(told_first, 1);
    EXPECT_EQ(told_second, 1);

    // The first callback ends the second's object; the second is not run.
    auto third = std::make_unique<QObject>();
    // first is subscribed already, so this callback takes the place of the counting one. It runs
    // before third's, which was subscribed later, and so third is gone when its turn comes.
    listeners.subscribe(first.get(), [&] { third.reset(); });
    listeners.subscribe(third.get(), [&] { ADD_FAILURE() << "told after its object went"; });
    listeners.notify();
    EXPECT_EQ(third, nullptr);
    first.reset();
    listeners.notify();
    // second is told in each of the three rounds: neither an object that goes midway nor one gone
    // beforehand costs the others their turn.
    EXPECT_EQ(told_second, 3);
}

TEST(SpellingSkips, DigitsCapitalsNamesAndLongWords)
{
    // A capital at the start or in the middle does not excuse a word, but all capitals do, even a
    // single letter or ones outside ASCII. The length limit is inclusive: 80 characters are
    // checked, 81 are skipped.
    const struct {
        QString word;
        bool skipped;
    } rows[] = {
        {"wrod", false},           {"Wrod", false}, {"McWrod", false},    {"NASA", true},   {"I", true},
        {"abc123", true},          {"x2", true},    {"snake_case", true}, {"ZÜRICH", true}, {QString(80, u'a'), false},
        {QString(81, u'a'), true},
    };
    for (const auto& row : rows)
        EXPECT_EQ(spelling_skips(row.word), row.skipped) << row.word.toStdString();
}

class SpellerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test's body from running, so a missing dictionary
        // gives one clear reason and not a row of wrong verdicts.
        ASSERT_TRUE(QFile::exists(EN_US.dic)) << "hunspell-en-us (scripts/setup installs it)";
        ASSERT_TRUE(dir.isValid());
    }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir dir;
    // As a member it outlives the spellers in a test's body, which go on asking it.
    PersonalWords personal {QString()};
};

TEST_F(SpellerTest, KnowsEnglishWordsAndSuggestsSpellings)
{
    Speller speller(EN_US, personal);
    // This has to be asked before wait_loaded: the same word is wrong once the dictionary is
    // there.
    EXPECT_TRUE(speller.is_correct(u"wrod")) << "every word is right while loading";
    speller.wait_loaded();
    ASSERT_EQ(speller.state(), Speller::State::ready) << speller.error().toStdString();
    // Not all of these are in the dictionary: "NASA", "wrod2" and "snake_caes" are right because
    // spelling_skips passes over them, and the words in other scripts because English cannot judge
    // them.
    for (const char16_t* right :
         {u"word", u"Word", u"don't", u"don\u2019t", u"isn't", u"NASA", u"wrod2", u"Москва", u"中文", u"snake_caes"})
        EXPECT_TRUE(speller.is_correct(right)) << QString::fromUtf16(right).toStdString();
    for (const char16_t* wrong : {u"wrod", u"Wrod", u"sentense", u"dont\u2019x"})
        EXPECT_FALSE(speller.is_correct(wrong)) << QString::fromUtf16(wrong).toStdString();
    // Asked again, from the cache.
    EXPECT_FALSE(speller.is_correct(u"wrod"));
    const QStringList suggestions = speller.suggestions(u"wrod");
    EXPECT_LE(suggestions.size(), 5);
    EXPECT_TRUE(suggestions.contains(QStringLiteral("word"))) << suggestions.join(u',').toStdString();
    // This is far past the 80 characters that are checked, so there is neither a verdict against
    // it nor a list of suggestions.
    EXPECT_TRUE(speller.is_correct(QString(100'000, u'q'))) << "a 100,000-character word is left alone";
    EXPECT_TRUE(speller.suggestions(QString(100'000, u'q')).isEmpty());
}

TEST_F(SpellerTest, LoadsOnAWorkerAndTellsTheGuiThreadOnce)
{
    // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so both
    // are declared before it. The application is needed for the worker's queued result to be
    // delivered.
    int argc = 1;
    char name[] = "spelling_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    {
        // Gone before it loaded: it waits for its worker, and what the
        // worker queued for it is dropped.
        Speller gone(EN_US, personal);
    }
    Speller speller(EN_US, personal);
    int told = 0;
    QObject context;
    // Subscribing after the speller was made is still in time, because the news arrives through
    // the event loop, which has not run since.
    speller.subscribe(&context, [&told] { ++told; });
    // The time limit turns a load that never ends into a failed check instead of a hanging test.
    QDeadlineTimer deadline(10'000);
    while (speller.state() == Speller::State::loading && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(speller.state(), Speller::State::ready);
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(speller.is_correct(u"wrod"));
    // A second notice still waiting in the queue would be delivered here and raise the count.
    QCoreApplication::processEvents();
    EXPECT_EQ(told, 1);
}

TEST_F(SpellerTest, PersonalAndIgnoredWordsCountAsRight)
{
    // The speller asks this very list, so words added later count at once. The list is declared
    // first and therefore outlives it.
    PersonalWords words(path("personal.txt"));
    Speller speller(EN_US, words);
    speller.wait_loaded();
    int told = 0;
    QObject context;
    speller.subscribe(&context, [&told] { ++told; });
    // Asking first puts the wrong verdict in the cache, so the check after add also shows that an
    // old verdict does not linger.
    ASSERT_FALSE(speller.is_correct(u"voskel"));
    EXPECT_TRUE(words.add(QStringLiteral("voskel")));
    EXPECT_TRUE(speller.is_correct(u"voskel"));
    EXPECT_TRUE(speller.is_correct(u"Voskel")) << "capitalised, as at the start of a sentence";
    EXPECT_FALSE(speller.is_correct(u"vOskel"));
    words.ignore(QStringLiteral("wrod"));
    EXPECT_TRUE(speller.is_correct(u"wrod"));
    // One call for add and one for ignore; the load was over before the subscription and is not
    // counted.
    EXPECT_EQ(told, 2);
    EXPECT_EQ(get(path("personal.txt")), QByteArray("voskel\n"));
    // Another list read from the same file (another process) knows it; the
    // ignored word was for this run only.
    PersonalWords again(path("personal.txt"));
    EXPECT_TRUE(again.accepts(u"voskel"));
    EXPECT_FALSE(again.accepts(u"wrod"));
}

TEST_F(SpellerTest, BadDictionariesAreRefusedWithAWord)
{
    const QByteArray aff = get(EN_US.aff);
    const QByteArray dic = get(EN_US.dic);
    // Where only one file is bad the other is the real one, so the refusal can only come from the
    // bad half. The binary rows give their length because a QByteArray made from a plain literal
    // would end at the first zero byte.
    const struct {
        const char* name;
        QByteArray aff;
        QByteArray dic;
    } rows[] = {
        {"no_count", aff, "word\nanother\n"},
        {"garbage_words", aff, "3\n\x01\x02\x03/zz\n\xff\xfe\n\x7f\n"},
        {"binary_dic", aff, QByteArray("10\nword\0\0\0", 11)},
        {"binary_aff", QByteArray("SET UTF-8\n\0\0\0\0", 14), dic},
        {"empty", QByteArray(), QByteArray()},
    };
    for (const auto& row : rows) {
        const QString code = QString::fromLatin1(row.name);
        put(path(row.name) + QStringLiteral(".aff"), row.aff);
        put(path(row.name) + QStringLiteral(".dic"), row.dic);
        Speller speller({code, path(row.name) + QStringLiteral(".aff"), path(row.name) + QStringLiteral(".dic")},
                        personal);
        speller.wait_loaded();
        EXPECT_EQ(speller.state(), Speller::State::failed) << row.name;
        EXPECT_EQ(speller.error(), QStringLiteral("damaged")) << row.name;
        EXPECT_TRUE(speller.is_correct(u"wrod")) << "a refused dictionary underlines nothing";
    }
    // A missing file, and one past the size limit.
    Speller missing({QStringLiteral("xx"), path("none.aff"), path("none.dic")}, personal);
    missing.wait_loaded();
    EXPECT_EQ(missing.error(), QStringLiteral("cannot be read"));
    // Both files start with good contents and only the size is wrong. The answer is "too large"
    // and not "damaged", although the added bytes are zeros, so the size is what decides.
    put(path("huge.aff"), aff);
    put(path("huge.dic"), dic);
    QFile huge(path("huge.dic"));
    ASSERT_TRUE(huge.resize(MAX_DIC_BYTES + 1));  // sparse: costs no disk
    Speller too_large({QStringLiteral("huge"), path("huge.aff"), path("huge.dic")}, personal);
    too_large.wait_loaded();
    EXPECT_EQ(too_large.error(), QStringLiteral("too large"));
}

TEST_F(SpellerTest, InstalledDictionariesAreListedByLanguageAndTheLocaleChoosesOne)
{
    const QString first = path("first");
    const QString second = path("second");
    QDir().mkpath(first);
    QDir().mkpath(second);
    for (const QString& name : {QStringLiteral("en_US"), QStringLiteral("de_DE"), QStringLiteral("en_GB")}) {
        put(first + u'/' + name + QStringLiteral(".aff"), "SET UTF-8\n");
        put(first + u'/' + name + QStringLiteral(".dic"), "1\nword\n");
    }
    put(first + QStringLiteral("/lonely.aff"), "SET UTF-8\n");  // no .dic
    put(second + QStringLiteral("/en_US.aff"), "SET UTF-8\n");  // the first folder's wins
    put(second + QStringLiteral("/en_US.dic"), "1\nword\n");
    put(second + QStringLiteral("/fr_FR.aff"), "SET UTF-8\n");
    put(second + QStringLiteral("/fr_FR.dic"), "1\nmot\n");
    QFile(second + QStringLiteral("/fr_FR.dic")).resize(MAX_DIC_BYTES + 1);
    const InstalledDictionaries found = installed_dictionaries({first, second, path("absent")});
    QStringList codes;
    for (const DictionaryFiles& d : found.usable)
        codes.append(d.code);
    // The order is that of the names shown, not of the codes, which would put de_DE first. en_US
    // is listed once although both folders have it.
    EXPECT_EQ(codes, (QStringList {"en_GB", "en_US", "de_DE"}));  // English (U…), English (U…), German
    EXPECT_EQ(found.usable[1].dic, first + QStringLiteral("/en_US.dic"));
    EXPECT_EQ(found.skipped, QStringList {"fr_FR (too large)"});

    EXPECT_EQ(language_name(QStringLiteral("en_US")), QStringLiteral("English (United States)"));
    EXPECT_EQ(language_name(QStringLiteral("de")), QStringLiteral("German"));
    // A part after the territory is kept as it stands, and a code that names no known language
    // comes back unchanged.
    EXPECT_EQ(language_name(QStringLiteral("de_DE_frami")), QStringLiteral("German (Germany) frami"));
    EXPECT_EQ(language_name(QStringLiteral("xyzzy")), QStringLiteral("xyzzy"));

    const auto choose = [&found](const char* locale) {
        return dictionary_for_locale(found.usable, QLocale(QString::fromLatin1(locale))).value_or("none");
    };
    EXPECT_EQ(choose("en_GB"), QStringLiteral("en_GB"));
    EXPECT_EQ(choose("en_US"), QStringLiteral("en_US"));
    // There is no en_AU; en_GB is the first English one in the list.
    EXPECT_EQ(choose("en_AU"), QStringLiteral("en_GB")) << "the same language";
    EXPECT_EQ(choose("de_AT"), QStringLiteral("de_DE"));
    // The French dictionary was skipped for its size, so it is not there to be chosen.
    EXPECT_EQ(choose("fr_FR"), QStringLiteral("none"));
    EXPECT_EQ(choose("C"), QStringLiteral("none"));
}

TEST_F(SpellerTest, APersonalListOfBadLinesOrAMillionLinesIsReadInPart)
{
    // Lines that are not UTF-8 and over-long lines are left out; the good
    // ones around them count.
    put(path("bad.txt"), QByteArray("good\n\xff\xfe\nbad\xc3\n") + QByteArray(200, 'x') + "\nlast");
    // The three lines left out are the two with broken UTF-8 and the one of 200 characters. The
    // last line counts although no line end follows it.
    PersonalWords bad(path("bad.txt"));
    EXPECT_TRUE(bad.accepts(u"good"));
    EXPECT_TRUE(bad.accepts(u"last"));
    EXPECT_EQ(bad.note(), QStringLiteral("Personal word list: 3 lines that are not words were left out"));
    // Adding keeps every byte there and starts a line of its own.
    EXPECT_TRUE(bad.add(QStringLiteral("added")));
    EXPECT_EQ(get(path("bad.txt")), QByteArray("good\n\xff\xfe\nbad\xc3\n") + QByteArray(200, 'x') + "\nlast\nadded\n");

    QByteArray million;
    million.reserve(9'000'000);
    for (int i = 0; i < 1'000'000; ++i)
        million += "w" + QByteArray::number(i) + '\n';
    put(path("million.txt"), million);
    PersonalWords many(path("million.txt"));
    EXPECT_TRUE(many.accepts(u"w0"));
    // Numbering starts at 0, so the first 100000 words end with w99999.
    EXPECT_FALSE(many.accepts(u"w999999")) << "past the cap";
    EXPECT_EQ(many.note(), QStringLiteral("Personal word list: only the first 100000 words are used"));
    // The cap limits what is read from the file, not what is added: a new word counts even when
    // the list is full.
    EXPECT_TRUE(many.add(QStringLiteral("w999999x")));
    EXPECT_TRUE(many.accepts(u"w999999x"));
    // The word has 8 characters and its line end makes 9. The file already ended with a line end,
    // so no other byte is needed.
    EXPECT_EQ(get(path("million.txt")).size(), million.size() + 9) << "nothing of the list is lost";
}

}  // namespace
}  // namespace voskel
