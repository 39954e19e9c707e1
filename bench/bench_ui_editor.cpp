// The editor as a user feels it, offscreen in a shown page: a key typed into
// texts of every size and shape (painted before the next one), a page scrolled
// in a 100 MB text, and a page made ready for a big text; typing and
// scrolling in English text with spelling on and off.
#include "dialogs/prompter.h"
#include "editor/note_editor.h"
#include "editor/speller.h"
#include "tabs/tab_page.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QScrollBar>

#include <functional>
#include <memory>

namespace {

struct NoHost final : voskel::WindowServices {
    voskel::QtPrompter dialogs;
    QWidget* host_widget() override { return nullptr; }
    voskel::Prompter& prompter() override { return dialogs; }
    bool is_window_key(const QKeyEvent*) const override { return false; }
    void remember_recent(const QString&) override {}
    void refresh_status() override {}
    void refresh_sidebar() override {}
    void show_all_categories() override {}
    void notebook_opened(const QString&) override {}
    void show_status_message(const QString&) override {}
};

// Lines of words like a real note, about 80 units each.
QString prose(qsizetype units)
{
    static const QString line =
        QStringLiteral("the quick brown fox jumps over the lazy dog while Zürich sleeps and 中文 waits\n");
    QString text;
    text.reserve(units + line.size());
    while (text.size() < units)
        text += line;
    return text;
}

enum Shape { prose_1mb, prose_20mb, line_5mb, empty_lines_10m, combining_runs, rtl_mixed, controls, paragraphs_8k };

QString text_of(Shape shape)
{
    switch (shape) {
    case prose_1mb: return prose(1'000'000);
    case prose_20mb: return prose(20'000'000);
    case line_5mb: return prose(5'000'000).replace(u'\n', u' ');
    case empty_lines_10m: return QString(10'000'000, u'\n');
    case combining_runs: {
        // Letters carrying thousands of marks each.
        QString text;
        for (int i = 0; i < 200; ++i)
            text += QStringLiteral("a") + QString(5000, QChar(0x0301)) + u'\n';
        return text;
    }
    case rtl_mixed: {
        QString text;
        for (int i = 0; i < 20000; ++i)
            text += QStringLiteral("مرحبا بالعالم hello עולם world 123\n");
        return text;
    }
    case paragraphs_8k: {
        // Long paragraphs of prose, just under a screenful of rows each.
        QString text;
        const QString paragraph = prose(8000).replace(u'\n', u' ');
        for (int i = 0; i < 100; ++i)
            text += paragraph + u'\n';
        return text;
    }
    case controls: {
        QString text;
        for (int i = 0; i < 100000; ++i)
            text += QString(QChar(char16_t(i % 32 == 10 ? 9 : i % 32)));
        return text;
    }
    }
    return {};
}

struct ShownPage {
    NoHost host;
    std::unique_ptr<voskel::TabPage> page;
    voskel::NoteEditor* editor = nullptr;

    ShownPage(const QString& text, const QString& wrap = QStringLiteral("word"))
    {
        page = std::make_unique<voskel::TabPage>(nullptr, &host, QStringLiteral("n"), text, wrap);
        page->resize(1000, 700);
        page->show();
        editor = page->text();
        QApplication::processEvents();
    }
    // A key and everything it makes Qt do, painting included.
    void key(Qt::Key key, const QString& text = QString())
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(editor, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(editor, &release);
        QApplication::processEvents();  // painted as Qt paints: what changed
    }
    // Typing at `at` for the benchmark: a letter, then a Backspace, so the
    // text stays as it was.
    void type_at(benchmark::State& state, qsizetype at)
    {
        editor->set_text_cursor(voskel::TextCursor(&editor->buffer(), at));
        QApplication::processEvents();
        for (auto _ : state) {
            key(Qt::Key_X, QStringLiteral("x"));
            key(Qt::Key_Backspace);
        }
        state.SetItemsProcessed(state.iterations() * 2);  // keys
        state.SetLabel("items = keys");
    }
};

// Typing into the middle of the text.
void BM_editor_key(benchmark::State& state)
{
    ShownPage shown(text_of(Shape(state.range(0))));
    shown.type_at(state, shown.editor->buffer().size() / 2);
}
BENCHMARK(BM_editor_key)->ArgName("shape")->DenseRange(prose_1mb, paragraphs_8k)->Unit(benchmark::kMicrosecond);

// Typing into the middle of a line without wrapping, as long as such a line
// gets before it is laid out in pieces (one row, laid out whole).
void BM_editor_key_unwrapped_line(benchmark::State& state)
{
    QString line = prose(state.range(0)).replace(u'\n', u' ');
    ShownPage shown(line + QStringLiteral("\nnext"), QStringLiteral("none"));
    shown.type_at(state, line.size() / 2);
}
BENCHMARK(BM_editor_key_unwrapped_line)
    ->ArgName("units")
    ->Arg(4000)
    ->Arg(16000)
    ->Arg(5'000'000)
    ->Unit(benchmark::kMicrosecond);

// The first trip to the far end of a 5 MB line, wrapped (arg 1) or not: the
// rows or the widths of every piece before it are found on the way.
void BM_editor_end_of_5mb_line(benchmark::State& state)
{
    const QString line = prose(5'000'000).replace(u'\n', u' ');
    for (auto _ : state) {
        state.PauseTiming();
        ShownPage shown(line + QStringLiteral("\nnext"),
                        state.range(0) ? QStringLiteral("word") : QStringLiteral("none"));
        shown.editor->set_text_cursor(voskel::TextCursor(&shown.editor->buffer(), 0));
        QApplication::processEvents();
        state.ResumeTiming();
        // Ctrl+End wrapped, to show the line's last rows above the next line.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_End, state.range(0) ? Qt::ControlModifier : Qt::NoModifier);
        QApplication::sendEvent(shown.editor, &press);
        QApplication::processEvents();
        benchmark::DoNotOptimize(shown.editor->cursor_rect());
    }
}
BENCHMARK(BM_editor_end_of_5mb_line)->ArgName("wrap")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// One page down and its painting, in a 100 MB text, from the middle on.
void BM_editor_page_down_100mb(benchmark::State& state)
{
    ShownPage shown(prose(100'000'000));
    const qsizetype middle = shown.editor->buffer().size() / 2;
    shown.editor->set_text_cursor(voskel::TextCursor(&shown.editor->buffer(), middle));
    QApplication::processEvents();
    for (auto _ : state)
        shown.key(Qt::Key_PageDown);
}
BENCHMARK(BM_editor_page_down_100mb)->Unit(benchmark::kMillisecond);

// The scroll bar dragged to a place far away in a 100 MB text, painted.
void BM_editor_scroll_bar_jump_100mb(benchmark::State& state)
{
    ShownPage shown(prose(100'000'000));
    QScrollBar* bar = shown.editor->verticalScrollBar();
    int at = 0;
    for (auto _ : state) {
        at = (at + bar->maximum() / 7) % bar->maximum();
        bar->setValue(at);
        shown.editor->viewport()->repaint();
    }
}
BENCHMARK(BM_editor_scroll_bar_jump_100mb)->Unit(benchmark::kMillisecond);

// From a page given a big text to its editor built and painted.
void BM_editor_ready(benchmark::State& state)
{
    const QString text = state.range(0) == 0 ? prose(100'000'000) : prose(5'000'000).replace(u'\n', u' ');
    for (auto _ : state) {
        ShownPage shown(text);
        shown.editor->viewport()->repaint();
        benchmark::DoNotOptimize(shown.editor->char_count());
    }
}
BENCHMARK(BM_editor_ready)->ArgName("line_5mb")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// Lines of English words, about 80 units each, drawn from the en_US word
// list with a fixed seed, one word in twenty misspelled (two letters
// swapped), so that the words on a page are mostly new to the speller.
QString english(qsizetype units)
{
    QFile file(QStringLiteral("/usr/share/hunspell/en_US.dic"));
    QStringList words;
    if (file.open(QIODevice::ReadOnly))
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QString word = QString::fromUtf8(line.left(line.indexOf('/')));
            if (word.size() > 1 && !word.front().isDigit())
                words.append(word);
        }
    if (words.isEmpty())
        words = {QStringLiteral("missing"), QStringLiteral("dictionary")};
    quint64 state = 88172645463325252ULL;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    QString text;
    text.reserve(units + 100);
    qsizetype line = 0;
    while (text.size() < units) {
        QString word = words[qsizetype(next() % quint64(words.size()))];
        if (next() % 20 == 0 && word.size() > 3)
            std::swap(word[1], word[2]);
        text += word;
        line += word.size() + 1;
        if (line > 80) {
            text += u'\n';
            line = 0;
        } else {
            text += u' ';
        }
    }
    return text;
}

struct SpelledPage : ShownPage {
    voskel::PersonalWords personal {QString()};
    std::shared_ptr<voskel::Speller> speller;

    SpelledPage(const QString& text, bool spelling) : ShownPage(text)
    {
        if (!spelling)
            return;
        speller = std::make_shared<voskel::Speller>(
            voskel::DictionaryFiles {QStringLiteral("en_US"), QStringLiteral("/usr/share/hunspell/en_US.aff"),
                                     QStringLiteral("/usr/share/hunspell/en_US.dic")},
            personal);
        speller->wait_loaded();
        page->apply_speller(speller);
        editor->viewport()->repaint();
    }
};

// A letter and a Backspace in the middle of 1 MB and 20 MB of English,
// spelling off (0) and on (1).
void BM_editor_key_spelling(benchmark::State& state)
{
    SpelledPage shown(english(state.range(0) * 1'000'000), state.range(1) != 0);
    shown.type_at(state, shown.editor->buffer().size() / 2);
}
BENCHMARK(BM_editor_key_spelling)
    ->ArgNames({"mb", "spelling"})
    ->ArgsProduct({{1, 20}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// One page down and its painting in 100 MB of English, from the middle on,
// spelling off (0) and on (1): every page shows words not yet asked about.
void BM_editor_page_down_100mb_spelling(benchmark::State& state)
{
    SpelledPage shown(english(100'000'000), state.range(0) != 0);
    shown.editor->set_text_cursor(voskel::TextCursor(&shown.editor->buffer(), shown.editor->buffer().size() / 2));
    QApplication::processEvents();
    for (auto _ : state)
        shown.key(Qt::Key_PageDown);
}
BENCHMARK(BM_editor_page_down_100mb_spelling)->ArgName("spelling")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
