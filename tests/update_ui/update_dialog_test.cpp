// The update dialog: its texts, which buttons it offers for which release,
// and the addresses it would hand to a browser.

#include "core/constants.h"
#include "support/qstring_print.h"
#include "theme/theme.h"
#include "update_ui/update_dialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

namespace voskel {
namespace {

// Builds UpdateDialog objects directly from a release and a blocking reason, with no controller
// and without showing them, then compares what a user would read and be offered. Two helpers
// flatten a dialog into string lists, so one comparison covers presence, wording and order
// together. The first test walks a table of releases; the second looks at the version lines and
// the notes label.
QStringList button_texts(const UpdateDialog& dialog)
{
    QStringList out;
    // A button the dialog does not offer comes back null and is skipped, so a release without a
    // page gives two entries, not a blank in the middle.
    for (QPushButton* b : {dialog.primary_button(), dialog.notes_button(), dialog.later_button()})
        if (b)
            out.append(b->text());
    return out;
}

QStringList label_texts(const UpdateDialog& dialog)
{
    QStringList out;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        out.append(label->text());
    return out;
}

TEST(UpdateDialog, OffersWhatTheReleaseAndThisCopyAllow)
{
    const QString run = "https://example.org/d/Voskel-2.1.0-linux-x86_64.run";
    const QString blocked = "Voskel was installed by your system's package manager: update it there.";
    struct Case {
        const char* label;
        ReleaseInfo release;
        QString blocked;
        QStringList buttons;
        std::optional<QString> page;
    };
    const std::vector<Case> cases = {
        {"installer and page",
         {"2.1.0", run, "https://example.org/r", "", {}},
         "",
         {"Install now", "Release notes", "Later"},
         "https://example.org/r"},
        {"installer only: its address is the page",
         {"2.1.0", run, {}, "", {}},
         "",
         {"Install now", "Release notes", "Later"},
         run},
        {"page only",
         {"2.1.0", {}, "https://example.org/r", "", {}},
         "",
         {"Open release page", "Release notes", "Later"},
         "https://example.org/r"},
        {"nothing", {"2.1.0", {}, {}, "", {}}, "", {"Open release page", "Later"}, std::nullopt},
        {"a page that is no web address",
         {"2.1.0", {}, "file:///etc/passwd", "", {}},
         "",
         {"Open release page", "Later"},
         std::nullopt},
        {"a relative page", {"2.1.0", {}, "/r/2.1.0", "", {}}, "", {"Open release page", "Later"}, std::nullopt},
        {"this copy cannot install",
         {"2.1.0", run, "https://example.org/r", "", {}},
         blocked,
         {"Open release page", "Release notes", "Later"},
         "https://example.org/r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        UpdateDialog dialog(nullptr, Theme::ensure(), c.release, c.blocked);
        EXPECT_EQ(button_texts(dialog), c.buttons);
        EXPECT_EQ(dialog.page_address(), c.page);
        // Looks for the fixed text rather than c.blocked, so the six rows with an empty reason
        // also prove that the message is absent.
        EXPECT_EQ(label_texts(dialog).contains(blocked), !c.blocked.isEmpty());
        EXPECT_EQ(dialog.windowTitle(), "Voskel");
    }
}

TEST(UpdateDialog, ShowsVersionsAndNotes)
{
    UpdateDialog with_notes(nullptr, Theme::ensure(), {"2.1.0", {}, {}, "Faster saves.\n<b>not bold</b>", {}}, "");
    EXPECT_EQ(label_texts(with_notes),
              (QStringList {"Voskel 2.1.0 is available.", "You have 2.0.11.", "Faster saves.\n<b>not bold</b>"}));
    // Index 2 follows the two version lines. The text comparison above cannot tell plain from rich
    // text, because text() returns the tags either way; only the format shows that they are
    // displayed literally.
    const auto* notes = with_notes.findChildren<QLabel*>().value(2);
    EXPECT_EQ(notes->textFormat(), Qt::PlainText);
    EXPECT_TRUE(notes->wordWrap());
    EXPECT_EQ(notes->palette().color(QPalette::Window), palette_color("sidebar"));

    // An empty version is shown as "?", and empty notes add no label, leaving two.
    UpdateDialog unnamed(nullptr, Theme::ensure(), {"", {}, {}, "", {}}, "");
    EXPECT_EQ(label_texts(unnamed), (QStringList {"Voskel ? is available.", "You have 2.0.11."}));
}

}  // namespace
}  // namespace voskel
