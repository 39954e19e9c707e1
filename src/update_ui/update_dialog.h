#pragma once
// The update dialog: the pending release's version and notes, and the ways
// on (install, the release page, later). It owns only its widgets; what a
// choice does is up to its caller.

#include "update/release.h"

#include <QDialog>
#include <QString>

#include <optional>

class QPushButton;

namespace voskel {

class Theme;

class UpdateDialog : public QDialog {
public:
    enum Choice { Later, Install, OpenPage };

    // `blocked` is the one line that says why this copy cannot install the
    // release itself; empty when it can.
    UpdateDialog(QWidget* window, const Theme& theme, const ReleaseInfo& release, const QString& blocked);

    // Runs the dialog modally over its window and gives the choice.
    Choice choose();

    // The address the release-page buttons open: the page, else the
    // download address; only absolute HTTP and HTTPS addresses count.
    const std::optional<QString>& page_address() const { return _page; }

    QPushButton* primary_button() const { return _primary; }
    QPushButton* notes_button() const { return _notes; }
    QPushButton* later_button() const { return _later; }

private:
    std::optional<QString> _page;
    QPushButton* _primary = nullptr;
    QPushButton* _notes = nullptr;
    QPushButton* _later = nullptr;
    Choice _choice = Later;
};

// The web address of a release for the browser, or nothing.
std::optional<QString> release_page_address(const ReleaseInfo& release);

}  // namespace voskel
