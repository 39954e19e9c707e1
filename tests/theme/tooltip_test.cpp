// The tooltip's delays, placement and hiding, driven through real timers and
// pointer events.
#include "theme/tooltip.h"

#include "support/qstring_print.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace voskel {
namespace {

// Gives each test a shown window with a button in its upper left, leaving free space to move the
// pointer away to. The attached tips are driven by pointer events on that button, the others by
// direct calls to show_after. Either way a tip goes from pending to a visible label, and the tests
// poll those two states instead of sleeping. A failed exposure check in the set-up skips the test
// body.
struct TipFixture : ::testing::Test {
    QWidget window;
    QPushButton* button = nullptr;
    void SetUp() override
    {
        window.resize(300, 200);
        button = new QPushButton(QStringLiteral("Save"), &window);
        button->setGeometry(10, 10, 100, 30);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
};

TEST_F(TipFixture, RestingPointerShowsTheHintAfterItsDelayBelowRightOfThePointer)
{
    Tooltip* tip = Tooltip::attach(button, QStringLiteral("Save every tab into one file (Ctrl+S)"));
    EXPECT_EQ(tip->delay, 550);
    const QPoint pointer = button->mapToGlobal(QPoint(30, 12));
    // The real cursor is put where the simulated move will go, since the label's place is checked
    // against QCursor::pos() below.
    QCursor::setPos(pointer);
    QElapsedTimer clock;
    // Started before the move, so the measured time cannot come out shorter than the tip's own
    // wait.
    clock.start();
    QTest::mouseMove(button, QPoint(30, 12));
    ASSERT_TRUE(testing::wait_until([&] { return tip->window() != nullptr; }, 3000));
    // Not before its delay: the lower bound is the behaviour.
    EXPECT_GE(clock.elapsed(), 540);
    QLabel* label = tip->window();
    EXPECT_TRUE(label->isWindow());
    EXPECT_EQ(label->text(), QStringLiteral("Save every tab into one file (Ctrl+S)"));
    EXPECT_EQ(label->pos(), QCursor::pos() + QPoint(12, 20));
    EXPECT_EQ(label->palette().color(QPalette::Window), QColor("#31363f"));

    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(30, 12));
    // Checked without waiting: a press must remove the label at once.
    EXPECT_EQ(tip->window(), nullptr);
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(30, 12));
}

TEST_F(TipFixture, LeavingOrPressingBeforeTheDelayCancelsIt)
{
    Tooltip* tip = Tooltip::attach(button, QStringLiteral("Open a notebook (Ctrl+O)"));
    // Parks the pointer off the button first, so the next move really enters it.
    QTest::mouseMove(&window, QPoint(250, 150));
    QTest::mouseMove(button, QPoint(30, 12));
    ASSERT_TRUE(testing::wait_until([&] { return tip->pending(); }));
    QTest::mouseMove(&window, QPoint(250, 150));
    ASSERT_TRUE(testing::wait_until([&] { return !tip->pending(); }));
    // Leaving forgets the text as well as stopping the timer.
    EXPECT_FALSE(tip->text().has_value());

    QTest::mouseMove(button, QPoint(30, 12));
    ASSERT_TRUE(testing::wait_until([&] { return tip->pending(); }));
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(30, 12));
    EXPECT_FALSE(tip->pending());
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(30, 12));
    // Nothing to wait for: a tip that never shows has no state to reach, so
    // let the whole delay pass, with room to spare, and look.
    QTest::qWait(tip->delay + 150);
    EXPECT_EQ(tip->window(), nullptr);
}

TEST_F(TipFixture, SameTextKeepsTheTipAndAnotherRestartsTheDelay)
{
    // Lives on the stack under a parent, which works because the tip is destroyed before the
    // fixture's window.
    Tooltip tip(&window, 30);
    tip.show_after(QStringLiteral("Note1"));
    ASSERT_TRUE(testing::wait_until([&] { return tip.window() != nullptr; }));
    QLabel* shown = tip.window();
    tip.show_after(QStringLiteral("Note1"));
    // The same label object must remain, so repeated calls for one chip or button do not make the
    // tip flicker.
    EXPECT_EQ(tip.window(), shown);
    EXPECT_FALSE(tip.pending());

    tip.show_after(QStringLiteral("Note2"));
    // The old label goes at once, before the new delay of 30 ms has run.
    EXPECT_EQ(tip.window(), nullptr);
    EXPECT_TRUE(tip.pending());
    ASSERT_TRUE(testing::wait_until([&] { return tip.window() != nullptr; }));
    EXPECT_EQ(tip.window()->text(), QStringLiteral("Note2"));
}

TEST_F(TipFixture, EmptyTextShowsNothingAndLineBreaksGiveLeftAlignedLines)
{
    Tooltip tip(&window, 10);
    tip.show_after(QString());
    ASSERT_TRUE(testing::wait_until([&] { return !tip.pending(); }));
    // As above: the delay has to pass before its absence says anything.
    QTest::qWait(tip.delay + 20);
    EXPECT_EQ(tip.window(), nullptr);

    tip.show_after(QStringLiteral("one"));
    ASSERT_TRUE(testing::wait_until([&] { return tip.window() != nullptr; }));
    const int one_line = tip.window()->sizeHint().height();
    tip.show_after(QStringLiteral("first line\nsecond"));
    // The earlier label is dropped as soon as the text changes, so this waits for the new one and
    // cannot pass on the old.
    ASSERT_TRUE(testing::wait_until([&] { return tip.window() != nullptr; }));
    // Compared with the one-line height measured above, so the check holds for whatever font is in
    // use.
    EXPECT_GT(tip.window()->sizeHint().height(), one_line + 5);
    EXPECT_TRUE(tip.window()->alignment() & Qt::AlignLeft);
    EXPECT_FALSE(tip.window()->wordWrap());
}

}  // namespace
}  // namespace voskel
