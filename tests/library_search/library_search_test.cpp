// The search over folders on its worker threads: every notebook once,
// open notebooks in their own text instead of their files, and a stop that
// ends it at once.

#include "library_search/library_search.h"

#include "support/files.h"
#include "support/qstring_print.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace voskel {
namespace {

// Content is pasted in unescaped, so callers pass JSON escapes: "\\n" in the C++ source is a
// backslash and an n in the file, and a line break once parsed.
QByteArray notebook(const QByteArray& content)
{
    return "{\"format\":\"Voskel\",\"tabs\":[{\"name\":\"T\",\"content\":\"" + content + "\"}]}";
}

// Everything the callbacks were told, waited for on the test's thread.
struct Outcome {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<NotebookHits> hits;
    // Stays -1 until the first callback runs, which tells "not told yet" from a total of 0.
    int total = -1;
    bool finished = false;

    SearchCallbacks callbacks()
    {
        // The callbacks hold this, so an Outcome must outlive the search using it. The tests
        // declare it outside the block that holds the search.
        return {[this](int n) {
                    std::lock_guard g(lock);
                    total = n;
                },
                [this](NotebookHits h) {
                    std::lock_guard g(lock);
                    hits.push_back(std::move(h));
                    changed.notify_all();
                },
                [this] {
                    std::lock_guard g(lock);
                    finished = true;
                    changed.notify_all();
                }};
    }
    bool wait_finished()
    {
        std::unique_lock g(lock);
        // The predicate is checked under the lock before waiting, so a search that finished
        // earlier is not missed. After 30 seconds the result is false instead of a hang.
        return changed.wait_for(g, std::chrono::seconds(30), [this] { return finished; });
    }
};

TEST(LibrarySearch, EveryNotebookOnceAndOpenOnesInTheirOwnText)
{
    QTemporaryDir one, two;
    // Every fourth file matches: i = 0, 4, ... 36 makes 10 of the 40, each with two matches on two
    // lines.
    for (int i = 0; i < 40; ++i)
        testing::put(one.filePath(QStringLiteral("n%1.vsk").arg(i, 2, 10, QChar(u'0'))),
                     notebook(i % 4 == 0 ? "a word\\nword" : "nothing"));
    // The length is given because the bytes start with zeros, where a plain C string would end.
    testing::put(two.filePath(QStringLiteral("bad.vsk")), QByteArray("\0\0word", 6));
    testing::put(two.filePath(QStringLiteral("open.vsk")), notebook("word on disk"));
    testing::put(two.filePath(QStringLiteral("skip.txt")), "word");  // not a notebook's name

    SearchSources sources;
    // The first folder is listed twice, yet its files must count once.
    sources.folders = {one.path(), two.path(), one.path()};
    const QString open_path = QDir::cleanPath(two.filePath(QStringLiteral("open.vsk")));
    // The open text lacks the word while the file on disk has it, so a hit under this path can
    // only come from the disk.
    sources.open.push_back(
        {open_path, QStringLiteral("open.vsk"), 7, {{QStringLiteral("T"), QStringLiteral("unsaved")}}});
    sources.open.push_back({{}, QStringLiteral("Untitled"), 9, {{QStringLiteral("N"), QStringLiteral("x\nmy word")}}});

    Outcome outcome;
    {
        LibrarySearch search({QStringLiteral("word"), false, true}, sources, outcome.callbacks(), 3);
        ASSERT_TRUE(outcome.wait_finished());
        // Two open notebooks, 40 files and bad.vsk make 43; skip.txt and the file of open.vsk are
        // not counted.
        EXPECT_EQ(search.total(), 2 + 40 + 1);
        EXPECT_EQ(search.searched(), search.total());
    }
    EXPECT_EQ(outcome.total, 43);
    int with_matches = 0, noted = 0;
    for (const NotebookHits& h : outcome.hits) {
        EXPECT_NE(h.path, open_path) << "the open notebook's file was read";
        if (!h.note.isEmpty()) {
            ++noted;
            EXPECT_TRUE(h.path.endsWith(QStringLiteral("bad.vsk")));
            continue;
        }
        ++with_matches;
        if (h.origin == 9) {
            ASSERT_EQ(h.tabs.size(), 1u);
            EXPECT_EQ(h.tabs[0].lines.at(0).line, 1);
            EXPECT_EQ(h.tabs[0].lines.at(0).spans.at(0).column, 3);
            continue;
        }
        EXPECT_EQ(h.matches, 2);
        EXPECT_EQ(h.tabs.at(0).lines.size(), 2u);
    }
    // The 10 matching files and the untitled notebook.
    EXPECT_EQ(with_matches, 10 + 1);
    EXPECT_EQ(noted, 1);
}

TEST(LibrarySearch, StopEndsAtOnceAndNothingFollows)
{
    QTemporaryDir dir;
    QByteArray big;
    // Each round adds 31 bytes, so a file holds about 9.3 million and the eight together about 74
    // million.
    for (int i = 0; i < 300000; ++i)
        big += "some text that goes on and on\\n";
    for (int i = 0; i < 8; ++i)
        testing::put(dir.filePath(QStringLiteral("big%1.vsk").arg(i)), notebook(big));
    Outcome outcome;
    const auto started = std::chrono::steady_clock::now();
    {
        // A pattern that reads every byte keeps the workers busy.
        LibrarySearch search({QStringLiteral("x\\d{9}"), false, false, true}, {{dir.path()}, {}}, outcome.callbacks(),
                             2);
        search.stop();
    }
    // The time covers starting the search, stopping it and destroying it, since the block has
    // ended by now.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    std::lock_guard g(outcome.lock);
    // The text never has an x followed by a digit, so hits would be empty even after a full run;
    // finished staying false is what shows the early end.
    EXPECT_FALSE(outcome.finished);
    EXPECT_TRUE(outcome.hits.empty());
}

TEST(LibrarySearch, ListedLinesAreCappedButAllCounted)
{
    QTemporaryDir dir;
    QByteArray many;
    for (int i = 0; i < 3000; ++i)
        many += "hit\\n";
    testing::put(dir.filePath(QStringLiteral("many.vsk")), notebook(many));
    Outcome outcome;
    {
        LibrarySearch search({QStringLiteral("hit")}, {{dir.path()}, {}}, outcome.callbacks(), 1);
        ASSERT_TRUE(outcome.wait_finished());
    }
    ASSERT_EQ(outcome.hits.size(), 1u);
    const NotebookHits& h = outcome.hits[0];
    EXPECT_EQ(h.matches, 3000);
    // With 1000 lines listed, unlisted must be 2000 for the sum to reach 3000.
    EXPECT_EQ(qsizetype(h.tabs.at(0).lines.size()) + h.unlisted, 3000);
    EXPECT_EQ(h.tabs.at(0).lines.size(), 1000u);
}

}  // namespace
}  // namespace voskel
