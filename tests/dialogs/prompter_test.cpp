// The real dialogs: what they show of the program's texts, and their keys.
#include "dialogs/prompter.h"
#include "support/qstring_print.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <functional>

namespace voskel {
namespace {

// Runs `inspect` on the modal dialog once it is up; `inspect` must close it.
void when_shown(std::function<void(QWidget*)> inspect)
{
    // On the heap because this function returns before the dialog opens; the timer then fires from
    // the dialog's own event loop.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, inspect] {
        QWidget* modal = QApplication::activeModalWidget();
        // No dialog yet, so the timer keeps running and looks again 5 ms later.
        if (!modal || !modal->isVisible())
            return;
        // Stopped before inspecting, so that events handled while keys are sent can't start a
        // second inspection. Deletion is deferred because this code runs inside the timer's own
        // signal.
        poll->stop();
        poll->deleteLater();
        inspect(modal);
    });
    poll->start(5);
}

// Only labels set to plain text count. A label that detects rich text would return the same string
// from text() while drawing the markup, so the text alone would prove nothing.
QStringList shown_texts(QWidget* dialog)
{
    QStringList out;
    for (const QLabel* label : dialog->findChildren<QLabel*>())
        if (!label->text().isEmpty() && label->textFormat() == Qt::PlainText)
            out.append(label->text());
    return out;
}

TEST(Prompter, NamesThatLookLikeMarkupShowAsTyped)
{
    QtPrompter prompter;
    const QString text = QStringLiteral("Close tab '<b>x</b>'? a<br>b");
    QStringList seen;
    // Armed before the question is asked, since that call blocks until the dialog closes. The
    // references captured here stay valid for that time.
    when_shown([&](QWidget* box) {
        seen = shown_texts(box);
        QTest::keyClick(box, Qt::Key_Escape);
    });
    EXPECT_FALSE(prompter.ask_yes_no(nullptr, QStringLiteral("Voskel"), text));
    EXPECT_TRUE(seen.contains(text)) << seen.join(u'|').toStdString();

    when_shown([&](QWidget* dialog) {
        seen = shown_texts(dialog);
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    // Cancelling gives no value at all, which differs from accepting an empty name.
    EXPECT_EQ(prompter.text_input(nullptr, QStringLiteral("New category"), QStringLiteral("<i>Name</i>:"), QString()),
              std::nullopt);
    EXPECT_TRUE(seen.contains(QStringLiteral("<i>Name</i>:"))) << seen.join(u'|').toStdString();
}

TEST(Prompter, ReturnTakesTheDefaultAndEscapeCancels)
{
    QtPrompter prompter;
    // Each call serves one dialog, so it is armed anew before every question.
    when_shown([](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); });
    EXPECT_TRUE(prompter.ask_yes_no(nullptr, QStringLiteral("Voskel"), QStringLiteral("Sure?")));
    when_shown([](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); });
    EXPECT_EQ(prompter.ask_yes_no_cancel(nullptr, QStringLiteral("Voskel"), QStringLiteral("Save?")), Answer::Yes);
    when_shown([](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); });
    EXPECT_EQ(prompter.ask_yes_no_cancel(nullptr, QStringLiteral("Voskel"), QStringLiteral("Save?")), Answer::Cancel);

    when_shown([](QWidget* dialog) {
        QLineEdit* field = dialog->findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        // End clears any selection and puts the cursor after "Plans". Typing over a selected name
        // would leave just " more".
        QTest::keyClick(field, Qt::Key_End);
        QTest::keyClicks(field, QStringLiteral(" more"));
        QTest::keyClick(field, Qt::Key_Return);
    });
    EXPECT_EQ(prompter.text_input(nullptr, QStringLiteral("Rename"), QStringLiteral("Name:"), QStringLiteral("Plans")),
              QStringLiteral("Plans more"));
}

}  // namespace
}  // namespace voskel
