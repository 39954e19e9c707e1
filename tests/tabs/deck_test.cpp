// The tab deck's model (order, current page, filter, selection) and its
// pointer handling on real chip coordinates.

#include "tabs/fake_host.h"
#include "tabs/tab_deck.h"
#include "tabs/tab_page.h"
#include "theme/theme.h"

#include <gtest/gtest.h>

#include <QTest>

#include <memory>

namespace voskel {
namespace {

using testing::FakeHost;

// Drives a TabDeck by direct calls and by synthetic mouse events on its chips, then checks page
// order, current page, filter, ticks and scroll offset. Two callbacks append each reported page to
// selected or closed, so a test sees what was announced as well as what changed. Mouse tests call
// show first and take their click points from deck->spans(), whose coordinates already have the
// scroll offset subtracted. Where a test judges one later step, it clears selected after the setup
// calls.
class Deck : public ::testing::Test {
protected:
    Deck()
    {
        TabDeck::Callbacks cb;
        cb.on_select = [this](TabPage* p) { selected.append(p); };
        cb.on_close = [this](TabPage* p) { closed.append(p); };
        deck = std::make_unique<TabDeck>(nullptr, Theme::ensure(), std::move(cb));
    }

    // Pages with short names, appended in order.
    QList<TabPage*> add(const QStringList& names)
    {
        // Appending selects nothing, so a test that needs a current page has to call select
        // itself.
        QList<TabPage*> out;
        for (const QString& name : names) {
            auto* page = new TabPage(deck->body(), &host, name);
            deck->insert(std::nullopt, page);
            out.append(page);
        }
        return out;
    }

    // An ASSERT that fails here returns from show alone, and the test body carries on. The width
    // is checked because the expected scroll offsets depend on it.
    void show(int width)
    {
        deck->resize(width, 200);
        deck->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(deck.get()));
        ASSERT_EQ(deck->strip()->width(), width);
    }

    QPoint centre_of(TabPage* page)
    {
        for (const auto& [p, span] : deck->spans())
            if (p == page)
                return {(span.x0 + span.x1) / 2, 20};
        ADD_FAILURE() << "no chip for the page";
        return {};
    }

    // The mark's hit box runs from x1 - 24 to x1 - 6 and from y 8 to 28, so this is its middle:
    // (81, 18) for a chip ending at 96.
    QPoint close_box_of(TabPage* page)
    {
        for (const auto& [p, span] : deck->spans())
            if (p == page)
                return {span.x1 - 15, 18};
        ADD_FAILURE() << "no chip for the page";
        return {};
    }

    FakeHost host;
    QList<TabPage*> selected;
    QList<TabPage*> closed;
    // Declared last so that it is destroyed first: the callbacks write to both lists and the pages
    // were given host's address, so those must still exist while the deck goes.
    std::unique_ptr<TabDeck> deck;
};

TEST_F(Deck, InsertAppendsPastTheEndCountsNegativeAsZeroAndMoves)
{
    const auto p = add({"A", "B", "C"});
    auto* d = new TabPage(deck->body(), &host, QStringLiteral("D"));
    deck->insert(10, d);
    EXPECT_EQ(deck->pages(), (QList<TabPage*> {p[0], p[1], p[2], d}));
    auto* e = new TabPage(deck->body(), &host, QStringLiteral("E"));
    deck->insert(-2, e);
    EXPECT_EQ(deck->pages(), (QList<TabPage*> {e, p[0], p[1], p[2], d}));
    // A page already in the deck is moved, and the index counts places after it has been taken
    // out: without e the order is A, B, C, D, and place 2 there lies between B and C.
    deck->insert(2, e);
    EXPECT_EQ(deck->pages(), (QList<TabPage*> {p[0], p[1], e, p[2], d}));
    deck->insert(std::nullopt, p[0]);
    EXPECT_EQ(deck->pages(), (QList<TabPage*> {p[1], e, p[2], d, p[0]}));
    EXPECT_EQ(deck->index(d), 3);
    EXPECT_TRUE(selected.isEmpty());
}

TEST_F(Deck, ForgettingTheCurrentPageSelectsTheFirstShownOne)
{
    const auto p = add({"A", "B", "C", "D"});
    deck->select(p[0]);
    deck->set_filter([&](TabPage* page) { return page == p[2] || page == p[3]; });
    EXPECT_EQ(deck->current(), p[0]);  // hidden by the filter but still current
    selected.clear();
    // B comes first in the deck but the filter hides it, so the choice falls on C. The forgotten
    // page is not deleted by the deck; the test frees it below.
    deck->forget(p[0]);
    EXPECT_EQ(deck->current(), p[2]);
    EXPECT_EQ(selected, QList<TabPage*> {p[2]});
    EXPECT_EQ(deck->pages(), (QList<TabPage*> {p[1], p[2], p[3]}));
    delete p[0];
}

TEST_F(Deck, ForgettingTheCurrentPageWithNothingShownLeavesNoCurrent)
{
    const auto p = add({"A", "B"});
    deck->select(p[0]);
    deck->set_filter([&](TabPage* page) { return page == p[0]; });
    selected.clear();
    // B is still in the deck but hidden, and a hidden page does not take over as current. Without
    // a current page, selection has nothing to fall back on.
    deck->forget(p[0]);
    EXPECT_EQ(deck->current(), nullptr);
    EXPECT_TRUE(selected.isEmpty());
    EXPECT_TRUE(deck->spans().empty());
    EXPECT_TRUE(deck->selection().isEmpty());
    delete p[0];
}

TEST_F(Deck, SelectingTheCurrentPageFiresNothing)
{
    const auto p = add({"A", "B"});
    deck->select(p[1]);
    EXPECT_EQ(selected, QList<TabPage*> {p[1]});
    EXPECT_EQ(deck->select(p[1]), p[1]);
    EXPECT_EQ(selected, QList<TabPage*> {p[1]});
    // The deck is not shown in this test, so isVisible would be false for both pages; isVisibleTo
    // asks whether a page would show if the body did.
    EXPECT_TRUE(p[1]->isVisibleTo(deck->body()));
    EXPECT_FALSE(p[0]->isVisibleTo(deck->body()));
}

TEST_F(Deck, SelectionIsTheTickedShownPagesElseTheCurrentOne)
{
    EXPECT_TRUE(deck->selection().isEmpty());
    show(600);
    const auto p = add({"P", "Q", "R", "S"});
    EXPECT_TRUE(deck->selection().isEmpty());  // nothing current yet
    deck->select(p[0]);
    EXPECT_EQ(deck->selection(), QList<TabPage*> {p[0]});

    // Ticked in reverse order, listed in notebook order, without the current page.
    QTest::mouseClick(deck->strip(), Qt::LeftButton, Qt::ControlModifier, centre_of(p[2]));
    QTest::mouseClick(deck->strip(), Qt::LeftButton, Qt::ControlModifier, centre_of(p[1]));
    EXPECT_EQ(deck->selection(), (QList<TabPage*> {p[1], p[2]}));
    EXPECT_EQ(deck->current(), p[0]);

    // A ticked page the filter hides does not count, and its tick survives.
    deck->set_filter([&](TabPage* page) { return page != p[1]; });
    EXPECT_EQ(deck->selection(), QList<TabPage*> {p[2]});
    // Both ticked pages are hidden now, so the selection falls back to the current page until the
    // filter goes.
    deck->set_filter([&](TabPage* page) { return page == p[0] || page == p[3]; });
    EXPECT_EQ(deck->selection(), QList<TabPage*> {p[0]});
    deck->set_filter(nullptr);
    EXPECT_EQ(deck->selection(), (QList<TabPage*> {p[1], p[2]}));

    deck->clear_selection();
    EXPECT_EQ(deck->selection(), QList<TabPage*> {p[0]});
}

TEST_F(Deck, ScrollsTheCurrentChipIntoViewAndAFilterResetsTheOffset)
{
    show(300);
    const auto p = add({"A", "B", "C", "D", "E"});
    EXPECT_EQ(deck->chip_width(), 96);
    EXPECT_EQ(deck->total_width(), 495);
    // With its gap the last chip ends at 5 * 99 = 495, and 495 - 300 = 195 is the smallest offset
    // that brings it in. Its left edge then lies at 396 - 195 = 201.
    deck->select(p[4]);
    EXPECT_EQ(deck->offset(), 195);
    EXPECT_EQ(deck->spans()[4].second.x0, 4 * 99 - 195);
    // Setting even a null filter resets the offset, and the current page does not pull the strip
    // back: its chip, now at 396, lies outside the 300 px.
    deck->set_filter(nullptr);
    EXPECT_EQ(deck->offset(), 0);
    EXPECT_EQ(deck->current(), p[4]);
}

TEST_F(Deck, TakeAllLeavesNoCurrentAndFiresNothing)
{
    const auto p = add({"A", "B"});
    deck->select(p[0]);
    selected.clear();
    const QList<TabPage*> taken = deck->take_all();
    EXPECT_EQ(taken, p);
    EXPECT_EQ(deck->current(), nullptr);
    EXPECT_TRUE(deck->pages().isEmpty());
    EXPECT_TRUE(deck->spans().empty());
    EXPECT_TRUE(selected.isEmpty());
    qDeleteAll(taken);
}

TEST_F(Deck, LeftPressOnAChipSelectsIt)
{
    show(600);
    const auto p = add({"A", "B", "C"});
    deck->select(p[0]);
    selected.clear();
    QTest::mouseClick(deck->strip(), Qt::LeftButton, {}, centre_of(p[2]));
    EXPECT_EQ(deck->current(), p[2]);
    EXPECT_EQ(selected, QList<TabPage*> {p[2]});
    EXPECT_TRUE(closed.isEmpty());
    // The gap between two chips hits nothing.
    const int gap = deck->spans()[0].second.x1 + 1;
    QTest::mouseClick(deck->strip(), Qt::LeftButton, {}, QPoint(gap, 20));
    EXPECT_EQ(deck->current(), p[2]);
}

TEST_F(Deck, CloseMarkClosesOnPressAndReleaseInsideIt)
{
    show(600);
    const auto p = add({"A", "B", "C"});
    deck->select(p[0]);
    selected.clear();
    QTest::mouseClick(deck->strip(), Qt::LeftButton, {}, close_box_of(p[1]));
    EXPECT_EQ(closed, QList<TabPage*> {p[1]});
    EXPECT_EQ(deck->current(), p[0]);  // the press on the mark selects nothing
    EXPECT_TRUE(selected.isEmpty());

    // Released somewhere else: no close.
    QTest::mousePress(deck->strip(), Qt::LeftButton, {}, close_box_of(p[2]));
    // The press was on the mark of p[2] but the release lands on another chip, so closed still
    // holds just the earlier page.
    QTest::mouseRelease(deck->strip(), Qt::LeftButton, {}, centre_of(p[0]));
    EXPECT_EQ(closed, QList<TabPage*> {p[1]});
}

TEST_F(Deck, MiddlePressClosesTheChip)
{
    show(600);
    const auto p = add({"A", "B"});
    deck->select(p[0]);
    QTest::mousePress(deck->strip(), Qt::MiddleButton, {}, centre_of(p[1]));
    QTest::mouseRelease(deck->strip(), Qt::MiddleButton, {}, centre_of(p[1]));
    EXPECT_EQ(closed, QList<TabPage*> {p[1]});
}

TEST_F(Deck, ALoneChipHasNoCloseMark)
{
    show(600);
    const auto p = add({"A"});
    deck->select(p[0]);
    QTest::mouseClick(deck->strip(), Qt::LeftButton, {}, close_box_of(p[0]));
    EXPECT_TRUE(closed.isEmpty());
    // The hit test takes strip coordinates and gives null for a lone chip, even at the middle of
    // where its mark would be.
    EXPECT_EQ(deck->_close_hit(close_box_of(p[0]).x(), 18), nullptr);
    EXPECT_EQ(deck->current(), p[0]);
}

}  // namespace
}  // namespace voskel
