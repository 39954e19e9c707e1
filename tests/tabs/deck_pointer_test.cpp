// The strip driven by real pointer and key events at the chips' coordinates:
// ticks, drag to reorder and out of the strip, the close mark, middle and
// right presses, the wheel, hover tips and the in-place rename box.
#include "support/qstring_print.h"
#include "support/wait_until.h"
#include "tabs/fake_host.h"
#include "tabs/inline_rename.h"
#include "tabs/tab_deck.h"
#include "tabs/tab_page.h"
#include "theme/theme.h"
#include "theme/tooltip.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLineEdit>
#include <QStyleHints>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <memory>

namespace voskel {
namespace {

using QuietHost = testing::FakeHost;

// One report from a deck callback that carries a position: the page it names and the point in
// global screen coordinates, which tests compare with global() of the strip position they pressed.
struct Call {
    // Null when the report names no page, as with a right press on the empty strip or a drag that
    // has come back into it.
    TabPage* page;
    QPoint global;
};

// Chips named with one letter are the least width, 96, so chip i spans
// i * 99 to i * 99 + 96 while the strip is not scrolled.
constexpr int PITCH = 96 + 3;
// A strip position inside chip i and clear of its close mark: for chip 2, x is 2 * 99 + 48 = 246.
// The index counts shown chips, so under a filter chip i need not be p[i].
QPoint centre(int i)
{
    return {i * PITCH + 48, 20};
}
// A strip position on the close mark of chip i, 15 pixels in from the chip's right edge: for chip
// 2, x is 198 + 96 - 15 = 279.
QPoint close_box(int i)
{
    return {i * PITCH + 96 - 15, 18};
}

// Puts a real deck in a real window and records what its callbacks report. The records pile up
// over a test, so a later check compares the running total, not just the latest step. Each test
// calls open() first, because the constructor adds no pages.
class Pointer : public ::testing::Test {
protected:
    // The callbacks only record: they close, move and rename nothing, so what changes in the deck
    // during a test is the deck's own doing. The layout has no margins, which makes the strip as
    // wide as the window, as open() requires.
    Pointer()
    {
        TabDeck::Callbacks cb;
        cb.on_select = [this](TabPage* p) { selected.append(p); };
        cb.on_close = [this](TabPage* p) { closed.append(p); };
        cb.on_context = [this](TabPage* p, int x, int y) {
            context.push_back({p, {x, y}});
            // Read inside the callback, so it shows which page was current at the moment the menu
            // was asked for, not after the click had ended.
            current_at_context = deck->current();
        };
        cb.on_reorder = [this] { ++reorders; };
        cb.on_drag_out = [this](TabPage* p, int x, int y) { drag_out.push_back({p, {x, y}}); };
        cb.on_drop_out = [this](TabPage* p, int x, int y) { drop_out.push_back({p, {x, y}}); };
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        deck = new TabDeck(&window, Theme::ensure(), std::move(cb));
        layout->addWidget(deck);
        deck->on_rename_commit = [this](TabPage* p, const QString& name) { renamed.push_back({p, name}); };
    }

    // Fills the deck with pages named A, B, C and so on, makes the first one current and shows the
    // window. The asserts end only this helper, not the calling test. Call it once per test, since
    // it appends to p and the tests take p[0] to be the first page.
    void open(int width, int count)
    {
        for (int i = 0; i < count; ++i) {
            auto* page = new TabPage(deck->body(), &host, QString(QChar(u'A' + i)));
            deck->insert(std::nullopt, page);
            p.append(page);
        }
        deck->select(p[0]);
        // Drops anything the set-up selection reported, so tests count only their own clicks.
        selected.clear();
        window.resize(width, 200);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_EQ(strip()->width(), width);
        // centre() and close_box() are worked out from this width; with any other the clicks would
        // land in the wrong places.
        ASSERT_EQ(deck->chip_width(), 96);
    }

    QWidget* strip() const { return deck->strip(); }
    QPoint global(QPoint local) const { return strip()->mapToGlobal(local); }
    // Walks the deck's pages, so the result is in deck order, whatever order the chips were ticked
    // in.
    QList<TabPage*> ticked() const
    {
        QList<TabPage*> out;
        for (TabPage* page : deck->pages())
            if (deck->is_ticked(page))
                out.append(page);
        return out;
    }
    // Turns creation indices into pages for comparison: order({0, 2, 1}) means A, C, B. The
    // indices refer to p, which keeps its order when the deck is rearranged.
    QList<TabPage*> order(std::initializer_list<int> positions) const
    {
        QList<TabPage*> out;
        for (int i : positions)
            out.append(p[i]);
        return out;
    }
    // Null while no rename is open. Fetch it again after each begin_rename, because the previous
    // line edit is on its way out.
    QLineEdit* entry() const { return deck->rename_box() ? deck->rename_box()->entry() : nullptr; }

    // Declared before the window so that it is destroyed after it: the pages are given its
    // address, and the deck goes down with the window.
    QuietHost host;
    QWidget window;
    TabDeck* deck;
    QList<TabPage*> p;
    QList<TabPage*> selected, closed;
    std::vector<Call> context, drag_out, drop_out;
    std::vector<std::pair<TabPage*, QString>> renamed;
    // Set by on_context; it stays null until the first context report.
    TabPage* current_at_context = nullptr;
    int reorders = 0;
};

// Three steps share one deck: a tick on chip 2, its removal with both modifiers held, then a Ctrl
// press on chip 1 that is moved to chip 3. The last leaves chip 1 ticked and the order as it was.
TEST_F(Pointer, CtrlClickTogglesATickAndKeepsTheCurrentPage)
{
    open(800, 5);
    QTest::mouseClick(strip(), Qt::LeftButton, Qt::ControlModifier, centre(2));
    EXPECT_EQ(ticked(), order({2}));
    EXPECT_EQ(deck->current(), p[0]);
    // Ctrl wins over Shift.
    QTest::mouseClick(strip(), Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier, centre(2));
    EXPECT_TRUE(ticked().isEmpty());
    EXPECT_EQ(deck->current(), p[0]);
    EXPECT_TRUE(selected.isEmpty());
    // No drag starts from a Ctrl press.
    QTest::mousePress(strip(), Qt::LeftButton, Qt::ControlModifier, centre(1));
    QTest::mouseMove(strip(), centre(3));
    QTest::mouseRelease(strip(), Qt::LeftButton, Qt::ControlModifier, centre(3));
    EXPECT_EQ(deck->pages(), order({0, 1, 2, 3, 4}));
    EXPECT_EQ(deck->selection(), order({1}));
}

// The current page is the fixed end of the range and stays current. With page 1 current and page 5
// already ticked, a Shift click on 4 adds 1 to 4 and leaves 5 ticked, which gives 1 to 5.
TEST_F(Pointer, ShiftClickTicksTheRangeFromTheCurrentPage)
{
    open(800, 6);
    QTest::mouseClick(strip(), Qt::LeftButton, {}, centre(1));
    QTest::mouseClick(strip(), Qt::LeftButton, Qt::ControlModifier, centre(5));
    QTest::mouseClick(strip(), Qt::LeftButton, Qt::ShiftModifier, centre(4));
    EXPECT_EQ(ticked(), order({1, 2, 3, 4, 5}));
    EXPECT_EQ(deck->current(), p[1]);
    // A plain click removes every tick.
    QTest::mouseClick(strip(), Qt::LeftButton, {}, centre(3));
    EXPECT_TRUE(ticked().isEmpty());
    EXPECT_EQ(deck->current(), p[3]);
    // The Ctrl and Shift clicks reported no selection; only the two plain clicks did.
    EXPECT_EQ(selected, order({1, 3}));
}

// With its starting page hidden a range has no visible end to begin from. The click then selects
// its own chip and clears the tick set on p[3] beforehand.
TEST_F(Pointer, ShiftClickWithTheCurrentPageHiddenActsAsAPlainClick)
{
    open(800, 4);
    QTest::mouseClick(strip(), Qt::LeftButton, Qt::ControlModifier, centre(3));
    deck->set_filter([this](TabPage* page) { return page != p[0]; });          // p[0] stays current
    QTest::mouseClick(strip(), Qt::LeftButton, Qt::ShiftModifier, centre(1));  // chip 1 is p[2] now
    EXPECT_EQ(deck->current(), p[2]);
    EXPECT_TRUE(ticked().isEmpty());
}

// The order changes while the button is still down, one report per actual change. B moved onto C
// already sits before it, so nothing happens; onto D gives A C B D E; onto A gives B A C D E.
TEST_F(Pointer, DraggingLandsThePageBeforeTheChipUnderThePointer)
{
    open(800, 5);
    QTest::mousePress(strip(), Qt::LeftButton, {}, centre(1));
    QTest::mouseMove(strip(), centre(2));
    EXPECT_EQ(deck->pages(), order({0, 1, 2, 3, 4}));
    EXPECT_EQ(reorders, 0);
    QTest::mouseMove(strip(), centre(3));
    EXPECT_EQ(deck->pages(), order({0, 2, 1, 3, 4}));
    EXPECT_EQ(reorders, 1);
    QTest::mouseMove(strip(), centre(0));
    EXPECT_EQ(deck->pages(), order({1, 0, 2, 3, 4}));
    EXPECT_EQ(reorders, 2);
    QTest::mouseRelease(strip(), Qt::LeftButton, {}, centre(0));
    EXPECT_EQ(deck->current(), p[1]);
    // The release ends the drag, so no source page may be left behind.
    EXPECT_EQ(deck->drag_source(), nullptr);
}

// With C hidden, D is the chip right after B, yet landing before D still changes the full order: A
// B C D E becomes A C B D E. The drop place is looked up among the shown chips but applied to all
// pages.
TEST_F(Pointer, DraggingKeepsHiddenPagesInTheirPlaces)
{
    open(800, 5);
    deck->set_filter([this](TabPage* page) { return page != p[2]; });  // shown: A B D E
    QTest::mousePress(strip(), Qt::LeftButton, {}, centre(1));         // B
    QTest::mouseMove(strip(), centre(2));                              // onto D: lands before D
    EXPECT_EQ(deck->pages(), order({0, 2, 1, 3, 4}));
    EXPECT_EQ(reorders, 1);
    QTest::mouseRelease(strip(), Qt::LeftButton, {}, centre(2));
}

// Each move outside the strip reports the dragged page again, and a move back inside reports a
// null page once, so that a drop target can clear its highlight. Only a release outside calls
// on_drop_out. The page order stays as it was throughout.
TEST_F(Pointer, DraggingOutOfTheStripReportsThePageAndDropsIt)
{
    open(800, 3);
    QTest::mousePress(strip(), Qt::LeftButton, {}, centre(1));
    // Level with chip 1 but below the strip. The moves are still sent to the strip, as they are to
    // a widget that holds the mouse during a press.
    const QPoint below(centre(1).x(), 80);
    QTest::mouseMove(strip(), below);
    ASSERT_EQ(drag_out.size(), 1u);
    EXPECT_EQ(drag_out[0].page, p[1]);
    EXPECT_EQ(drag_out[0].global, global(below));
    EXPECT_EQ(strip()->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(strip(), QPoint(centre(1).x(), 90));
    ASSERT_EQ(drag_out.size(), 2u);
    EXPECT_EQ(drag_out[1].page, p[1]);
    EXPECT_EQ(deck->pages(), order({0, 1, 2}));

    QTest::mouseMove(strip(), centre(1));
    ASSERT_EQ(drag_out.size(), 3u);
    EXPECT_EQ(drag_out[2].page, nullptr);
    EXPECT_NE(strip()->cursor().shape(), Qt::PointingHandCursor);

    QTest::mouseMove(strip(), below);
    QTest::mouseRelease(strip(), Qt::LeftButton, {}, below);
    ASSERT_EQ(drop_out.size(), 1u);
    EXPECT_EQ(drop_out[0].page, p[1]);
    EXPECT_EQ(drop_out[0].global, global(below));
    EXPECT_EQ(drag_out.size(), 4u);  // the release itself fired no drag_out
    EXPECT_NE(strip()->cursor().shape(), Qt::PointingHandCursor);

    // A plain click clears any highlight with an absent page.
    QTest::mouseClick(strip(), Qt::LeftButton, {}, centre(2));
    ASSERT_EQ(drag_out.size(), 5u);
    EXPECT_EQ(drag_out[4].page, nullptr);
    EXPECT_EQ(drop_out.size(), 1u);
}

// Pressing the mark selects nothing, and the close is reported on release. Press and release both
// have to be on a mark: the second half presses the body of chip 1 and releases on the mark of
// chip 0, and the list of closed pages stays the same.
TEST_F(Pointer, ThePressedCloseMarkClosesOnlyWhenReleasedOnIt)
{
    open(800, 3);
    QTest::mousePress(strip(), Qt::LeftButton, {}, close_box(2));
    EXPECT_EQ(deck->current(), p[0]);
    QTest::mouseMove(strip(), centre(2));  // no drag starts from a close mark
    QTest::mouseRelease(strip(), Qt::LeftButton, {}, close_box(2));
    EXPECT_EQ(closed, order({2}));
    EXPECT_TRUE(selected.isEmpty());
    // A press elsewhere released on a close mark closes nothing.
    QTest::mousePress(strip(), Qt::LeftButton, {}, centre(1));
    QTest::mouseRelease(strip(), Qt::LeftButton, {}, close_box(0));
    EXPECT_EQ(closed, order({2}));
}

// The second press of a pair must not act again: one selection report for chip 2, one close report
// for chip 1, and no rename box from either.
TEST_F(Pointer, DoubleClickSelectsOnceAndRenamesNothing)
{
    open(800, 3);
    // Through the window, as the platform delivers it: press, release, and a
    // second press within the double-click time.
    QWindow* handle = window.windowHandle();
    // The events go to the window handle, so the strip position is first mapped into window
    // coordinates.
    auto double_click = [&](QPoint at) {
        const QPoint pos = strip()->mapTo(&window, at);
        QTest::mouseDClick(handle, Qt::LeftButton, {}, pos);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, pos);
    };
    double_click(centre(2));
    EXPECT_EQ(selected, order({2}));
    EXPECT_EQ(deck->rename_box(), nullptr);
    // A double click on a close mark closes once.
    double_click(close_box(1));
    EXPECT_EQ(closed, order({1}));
}

// Left clicks through the window with the given pause between one release
// and the next press, as a fast or slow hand makes them; the platform turns
// the second press of a pair into a double click.
void clicks(QWindow* window, const std::vector<QPoint>& at, Qt::KeyboardModifiers mods, int pause_ms)
{
    // The times travel with the events, so no real waiting takes place. Starting 10000 ms after
    // the last simulated event keeps the first press from pairing with an earlier click.
    int time = QTest::lastMouseTimestamp + 10000;
    for (const QPoint& pos : at) {
        const QPointF global = window->mapToGlobal(pos);
        qt_handleMouseEvent(window, pos, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress, mods, time);
        qt_handleMouseEvent(window, pos, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease, mods,
                            time + 5);
        QCoreApplication::processEvents();
        // The release came 5 ms after the press, so the next press follows that release by exactly
        // pause_ms.
        time += 5 + pause_ms;
    }
    // Moves QTest's own clock past this series, so that events it makes later do not carry earlier
    // times.
    QTest::lastMouseTimestamp = time + 10000;
}

// One row of the click table: what is clicked and how fast, then the pages expected to be closed
// and ticked.
struct MultiClickCase {
    const char* name;
    Qt::KeyboardModifiers mods;
    std::vector<int> chips;  // one click each, on the chip's centre or close mark
    bool on_close_mark;
    bool quick;
    // Page indices in the order the closes are reported, while those in ticked must be in deck
    // order, as ticked() returns them.
    std::vector<int> closed;
    std::vector<int> ticked;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name instead of
// its raw bytes.
void PrintTo(const MultiClickCase& c, std::ostream* os)
{
    *os << c.name;
}

// Pointer is already a test fixture, so only the parameter interface is added to it.
class MultiClick : public Pointer, public ::testing::WithParamInterface<MultiClickCase> {};

// Plays the row's clicks through the window, where quick presses can pair into double clicks, then
// compares the closed and ticked pages with the row.
TEST_P(MultiClick, OnlyTheFirstPressOfAQuickSeriesActs)
{
    const MultiClickCase& c = GetParam();
    open(800, 4);
    std::vector<QPoint> at;
    for (int chip : c.chips)
        at.push_back(strip()->mapTo(&window, c.on_close_mark ? close_box(chip) : centre(chip)));
    // Quick and slow are set relative to the platform's own interval. At 400 ms, for example, the
    // pauses would be 80 ms and 500 ms, one well inside it and one outside.
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    clicks(window.windowHandle(), at, c.mods, c.quick ? interval / 5 : interval + 100);
    QList<TabPage*> closed_expected, ticked_expected;
    for (int i : c.closed)
        closed_expected.append(p[i]);
    for (int i : c.ticked)
        ticked_expected.append(p[i]);
    EXPECT_EQ(closed, closed_expected);
    EXPECT_EQ(ticked(), ticked_expected);
}

const auto CTRL = Qt::KeyboardModifiers(Qt::ControlModifier);
const auto NONE = Qt::KeyboardModifiers();

// Ticks toggle, so the number of presses that act shows in the result. If the first and third of
// three quick presses acted, chip 2 would end unticked; if all four of four did, it would too.
// Three slow clicks tick, untick and tick again. In the last row the second press on chip 2 is
// swallowed, but the one on chip 0 is too far away to belong to the series, so both chips end
// ticked.
INSTANTIATE_TEST_SUITE_P(
    Series, MultiClick,
    ::testing::Values(MultiClickCase {"triple_click_on_a_close_mark_closes_one", NONE, {1, 1, 1}, true, true, {1}, {}},
                      MultiClickCase {"ctrl_triple_click_ticks_once", CTRL, {2, 2, 2}, false, true, {}, {2}},
                      MultiClickCase {"ctrl_quadruple_click_ticks_once", CTRL, {2, 2, 2, 2}, false, true, {}, {2}},
                      MultiClickCase {"slow_ctrl_clicks_each_toggle", CTRL, {2, 2, 2}, false, false, {}, {2}},
                      MultiClickCase {"slow_clicks_on_close_marks_each_close", NONE, {3, 2}, true, false, {3, 2}, {}},
                      MultiClickCase {
                          "quick_press_far_from_a_double_click_acts", CTRL, {2, 2, 0}, false, true, {}, {0, 2}}),
    [](const ::testing::TestParamInfo<MultiClickCase>& info) { return std::string(info.param.name); });

// The only chip spans 0 to 96, so x = 300 is empty strip and closes nothing; the same button on
// the chip does, even though it is the last page.
TEST_F(Pointer, MiddlePressClosesAChipEvenWhenAlone)
{
    open(800, 1);
    QTest::mouseClick(strip(), Qt::MiddleButton, {}, QPoint(300, 20));
    EXPECT_TRUE(closed.isEmpty());
    QTest::mouseClick(strip(), Qt::MiddleButton, {}, centre(0));
    EXPECT_EQ(closed, order({0}));
}

// The menu acts on the ticked pages, so a right press on one of them must leave ticks and current
// page alone. Elsewhere the chip has to become current before on_context runs, which
// current_at_context proves.
TEST_F(Pointer, RightPressSelectsAnUntickedChipBeforeTheMenu)
{
    open(800, 4);
    QTest::mouseClick(strip(), Qt::LeftButton, Qt::ControlModifier, centre(1));
    QTest::mouseClick(strip(), Qt::LeftButton, Qt::ControlModifier, centre(2));
    // On a ticked chip: ticks and current page stay.
    QTest::mouseClick(strip(), Qt::RightButton, {}, centre(2));
    ASSERT_EQ(context.size(), 1u);
    EXPECT_EQ(context[0].page, p[2]);
    EXPECT_EQ(context[0].global, global(centre(2)));
    EXPECT_EQ(current_at_context, p[0]);
    EXPECT_EQ(ticked(), order({1, 2}));
    // On an unticked chip: ticks cleared and the chip current first.
    QTest::mouseClick(strip(), Qt::RightButton, {}, centre(3));
    ASSERT_EQ(context.size(), 2u);
    EXPECT_EQ(current_at_context, p[3]);
    EXPECT_TRUE(ticked().isEmpty());
    // On empty strip: no page.
    QTest::mouseClick(strip(), Qt::RightButton, {}, QPoint(700, 20));
    ASSERT_EQ(context.size(), 3u);
    EXPECT_EQ(context[2].page, nullptr);
}

// Two chips take 2 * 99 = 198 of the 300 pixels, so the wheel does nothing at first. Three more
// make 495 and the strip can scroll.
TEST_F(Pointer, WheelScrollsSixtyPixelsPerNotchOnlyWhenTheChipsOverflow)
{
    open(300, 2);
    // Sends an angle delta without a pixel delta, as a notched wheel does: 120 is one notch, and a
    // negative value scrolls towards the later chips. sendEvent returns after delivery, so the
    // offset can be read at once.
    auto wheel = [this](int delta) {
        QWheelEvent event(QPointF(100, 20), QPointF(global(QPoint(100, 20))), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(strip(), &event);
    };
    wheel(-120);
    EXPECT_EQ(deck->offset(), 0);  // everything fits
    for (int i = 2; i < 5; ++i)
        deck->insert(std::nullopt, new TabPage(deck->body(), &host, QString(QChar(u'A' + i))));
    ASSERT_EQ(deck->total_width(), 495);
    wheel(60);
    EXPECT_EQ(deck->offset(), 0);
    wheel(-60);
    // Half a notch still moves a whole step of 60, while the two notches that follow move 120,
    // from 60 to 180.
    EXPECT_EQ(deck->offset(), 60);
    wheel(-240);
    EXPECT_EQ(deck->offset(), 180);
    wheel(-120);
    EXPECT_EQ(deck->offset(), 203);  // clamped at 495 - 300 + 8
    wheel(120);
    EXPECT_EQ(deck->offset(), 143);
}

// Follows the pointer from chip to chip. The tip is first pending and then shown; it belongs to a
// chip, so moves within that chip keep it and moving to another starts a new wait.
TEST_F(Pointer, HoverShowsTheCloseMarkStateAndTheNameTip)
{
    open(800, 3);
    QTest::mouseMove(strip(), centre(1));
    EXPECT_EQ(deck->hovered(), p[1]);
    EXPECT_FALSE(deck->hovering_close());
    ASSERT_TRUE(deck->tooltip()->pending());
    EXPECT_EQ(deck->tooltip()->text(), QStringLiteral("B"));
    EXPECT_EQ(deck->tooltip()->delay, 450);
    ASSERT_TRUE(testing::wait_until([&] { return deck->tooltip()->window() != nullptr; }));
    QLabel* shown = deck->tooltip()->window();
    QTest::mouseMove(strip(), centre(1) + QPoint(5, 0));
    // The same label as before: moving within the chip, even onto the close mark, must not rebuild
    // the tip.
    EXPECT_EQ(deck->tooltip()->window(), shown);
    QTest::mouseMove(strip(), close_box(1));
    EXPECT_TRUE(deck->hovering_close());
    EXPECT_EQ(deck->tooltip()->window(), shown);
    QTest::mouseMove(strip(), centre(2));
    EXPECT_EQ(deck->hovered(), p[2]);
    EXPECT_FALSE(deck->hovering_close());
    EXPECT_EQ(deck->tooltip()->window(), nullptr);
    EXPECT_TRUE(deck->tooltip()->pending());
    QTest::mouseMove(strip(), QPoint(700, 20));
    EXPECT_EQ(deck->hovered(), nullptr);
    EXPECT_FALSE(deck->tooltip()->pending());
    // A press hides the tip too.
    QTest::mouseMove(strip(), centre(0));
    QTest::mousePress(strip(), Qt::LeftButton, {}, centre(0));
    EXPECT_FALSE(deck->tooltip()->pending());
    QTest::mouseRelease(strip(), Qt::LeftButton, {}, centre(0));
}

TEST_F(Pointer, RenameBoxSitsOverTheChipWithTheNameSelected)
{
    open(800, 3);
    deck->begin_rename(p[1]);
    QLineEdit* box = entry();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->parentWidget(), strip());
    // The box is a child of the strip, so this is in strip coordinates: chip 1 starts at 99, and 5
    // pixels are left free on either side, giving x = 104 and a width of 86.
    EXPECT_EQ(box->geometry(), QRect(PITCH + 5, 7, 96 - 10, 25));
    EXPECT_EQ(box->text(), QStringLiteral("B"));
    EXPECT_EQ(box->selectedText(), QStringLiteral("B"));
    EXPECT_TRUE(box->hasFocus());
    EXPECT_EQ(box->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
}

// Runs each way of ending the box on the same page. The fixture does not apply the new name, so
// every round starts again from B.
TEST_F(Pointer, RenameEndsByEnterAndEscapeAsTold)
{
    open(800, 3);
    struct Case {
        const char* name;
        QString typed;
        Qt::Key key;
        std::vector<std::pair<TabPage*, QString>> commits;
    };
    // Only the number of commits and the name are compared with the row. The page there is a null
    // placeholder, and the loop checks the reported page against p[1] itself.
    const std::vector<Case> cases = {
        {"escape keeps the old name", QStringLiteral("Other"), Qt::Key_Escape, {}},
        {"spaces only keep the old name", QStringLiteral("   "), Qt::Key_Return, {}},
        {"the unchanged name calls nothing", QStringLiteral(" B "), Qt::Key_Return, {}},
        {"a new name is trimmed", QStringLiteral("  New name "), Qt::Key_Return, {{nullptr, "New name"}}},
        {"keypad enter commits", QStringLiteral("Pad"), Qt::Key_Enter, {{nullptr, "Pad"}}},
    };
    for (const Case& c : cases) {
        renamed.clear();
        deck->begin_rename(p[1]);
        QLineEdit* box = entry();
        ASSERT_NE(box, nullptr) << c.name;
        box->clear();
        QTest::keyClicks(box, c.typed);
        QTest::keyClick(box, c.key);
        EXPECT_EQ(deck->rename_box(), nullptr) << c.name;
        ASSERT_EQ(renamed.size(), c.commits.size()) << c.name;
        if (!renamed.empty()) {
            EXPECT_EQ(renamed[0].first, p[1]);
            EXPECT_EQ(renamed[0].second, c.commits[0].second) << c.name;
        }
        EXPECT_EQ(p[1]->name, QStringLiteral("B")) << c.name;  // the deck leaves naming to its owner
    }
    // rename_box() is null at once, but the line edits may live on until their deferred deletion,
    // which wait_until delivers.
    ASSERT_TRUE(testing::wait_until([&] { return strip()->findChildren<QLineEdit*>().isEmpty(); }));
}

// The watch for outside presses starts only once the event loop has run, so the test checks both
// sides of that moment. Afterwards a press in the box keeps it open, and one on chip 2 both
// commits the name for p[0] and makes p[2] current.
TEST_F(Pointer, PressesOutsideTheBoxCommitOnceArmed)
{
    open(800, 3);
    deck->begin_rename(p[0]);
    QLineEdit* box = entry();
    box->setText(QStringLiteral("Renamed"));
    // Before the watch is armed a press elsewhere leaves the box open.
    QTest::mouseClick(deck->body(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_NE(deck->rename_box(), nullptr);
    ASSERT_TRUE(testing::wait_until([&] { return deck->rename_box()->watching_outside(); }));
    // A press on the box itself keeps it.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_NE(deck->rename_box(), nullptr);
    EXPECT_TRUE(renamed.empty());
    // A press on another chip commits, and is handled as a press too.
    QTest::mouseClick(strip(), Qt::LeftButton, {}, centre(2));
    EXPECT_EQ(deck->rename_box(), nullptr);
    ASSERT_EQ(renamed.size(), 1u);
    EXPECT_EQ(renamed[0].first, p[0]);
    EXPECT_EQ(renamed[0].second, QStringLiteral("Renamed"));
    EXPECT_EQ(deck->current(), p[2]);
}

// There is one box at a time: beginning on p[2] first commits what was typed for p[0], then opens
// with p[2]'s own name. After that, neither a change of focus nor a refresh may end it.
TEST_F(Pointer, ASecondRenameCommitsTheFirst)
{
    open(800, 3);
    deck->begin_rename(p[0]);
    entry()->setText(QStringLiteral("First"));
    deck->begin_rename(p[2]);
    ASSERT_EQ(renamed.size(), 1u);
    EXPECT_EQ(renamed[0].first, p[0]);
    ASSERT_NE(entry(), nullptr);
    EXPECT_EQ(entry()->text(), QStringLiteral("C"));
    // Losing the focus and repainting keep it open.
    deck->body()->setFocus();
    deck->refresh();
    QApplication::processEvents();
    EXPECT_NE(deck->rename_box(), nullptr);
}

// Covers both ways a page leaves the deck, one page by forget() and all of them by take_all(). The
// typed text is dropped, since there is no longer a page here to rename.
TEST_F(Pointer, ABoxWhosePageLeavesEndsWithoutARename)
{
    open(800, 3);
    deck->begin_rename(p[1]);
    entry()->setText(QStringLiteral("Typed"));
    // After this the page is the test's to delete. The box has to be gone before that happens, and
    // p[1] must not be used again.
    deck->forget(p[1]);
    EXPECT_EQ(deck->rename_box(), nullptr);
    EXPECT_TRUE(renamed.empty());
    delete p[1];

    deck->begin_rename(p[2]);
    entry()->setText(QStringLiteral("Typed"));
    const QList<TabPage*> taken = deck->take_all();
    EXPECT_EQ(deck->rename_box(), nullptr);
    EXPECT_TRUE(renamed.empty());
    // take_all() hands the pages over, so the test deletes them; the pointers left in p are
    // dangling from here on.
    qDeleteAll(taken);
    ASSERT_TRUE(testing::wait_until([&] { return strip()->findChildren<QLineEdit*>().isEmpty(); }));
}

// The box is placed by the chip's span, so a page the filter hides gets none. Being cut off by a
// narrow window is different: the chip still has a span.
TEST_F(Pointer, APageWithoutAChipGetsNoBox)
{
    open(800, 3);
    deck->set_filter([this](TabPage* page) { return page != p[1]; });
    deck->begin_rename(p[1]);
    EXPECT_EQ(deck->rename_box(), nullptr);
    // A chip scrolled out of sight still has a span and gets a box.
    window.resize(150, 200);
    ASSERT_TRUE(testing::wait_until([&] { return strip()->width() == 150; }));
    deck->begin_rename(p[2]);
    ASSERT_NE(entry(), nullptr);
    // The filter is still on, so p[2] is chip 1 and starts at 99. Subtracting the offset makes the
    // check hold wherever the strip is scrolled; at offset 0 it gives 104.
    EXPECT_EQ(entry()->x(), PITCH + 5 - deck->offset());
}

}  // namespace
}  // namespace voskel
