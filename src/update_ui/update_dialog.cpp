/*
 * Builds a modal, fixed-size dialog from a release record and turns the button pressed into one of
 * three choices. The constructor settles once, from the download address and the blocked line,
 * whether the primary button installs or opens the page. The button handlers store their choice
 * before they close the dialog, and choose() reads it once exec() has returned. The page address
 * is filtered before any widget is built, and the extra notes button exists only when an address
 * came through.
 */
#include "update_ui/update_dialog.h"

#include "core/constants.h"
#include "theme/theme.h"
#include "update_ui/window_placement.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace voskel {
namespace {

std::optional<QString> browsable(const std::optional<QString>& address)
{
    if (!address)
        return std::nullopt;
    const QUrl url(*address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.isRelative() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    return address;
}

}  // namespace

std::optional<QString> release_page_address(const ReleaseInfo& release)
{
    // The download address stands in only when the release names no page. A page address that is
    // named but does not pass the filter gives nothing.
    if (release.page_url)
        return browsable(release.page_url);
    return browsable(release.download_url);
}

UpdateDialog::UpdateDialog(QWidget* window, const Theme& theme, const ReleaseInfo& release, const QString& blocked)
    : QDialog(window, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      _page(release_page_address(release))
{
    setWindowTitle(APP_NAME);
    setModal(true);
    const QString version = release.version.isEmpty() ? QStringLiteral("?") : release.version;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(0);
    // The layout holds the dialog at its size hint, so it fits whichever optional parts are added
    // below.
    column->setSizeConstraint(QLayout::SetFixedSize);

    auto* heading = new QLabel(QStringLiteral("%1 %2 is available.").arg(APP_NAME, version), this);
    // The version is outside text: as plain text, any markup in it shows as typed.
    heading->setTextFormat(Qt::PlainText);
    QFont heading_font = theme.ui_font;
    heading_font.setPointSize(11);
    heading_font.setBold(true);
    heading->setFont(heading_font);
    column->addWidget(heading, 0, Qt::AlignLeft);
    column->addSpacing(2);

    auto* yours = new QLabel(QStringLiteral("You have %1.").arg(APP_VERSION), this);
    theme.style_muted(yours);
    column->addWidget(yours, 0, Qt::AlignLeft);
    column->addSpacing(10);

    if (!release.notes.isEmpty()) {
        auto* notes = new QLabel(release.notes, this);
        notes->setTextFormat(Qt::PlainText);
        notes->setWordWrap(true);
        // 400 in all: 380 for the text and a margin of 10 on either side. The wrapped text needs a
        // set width to work out its height.
        notes->setFixedWidth(380 + 2 * 10);
        notes->setContentsMargins(10, 8, 10, 8);
        notes->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        notes->setAutoFillBackground(true);
        Theme::ensure().follow_role(notes, QPalette::Window, "sidebar");
        Theme::ensure().follow_role(notes, QPalette::WindowText, "text");
        column->addWidget(notes);
        column->addSpacing(14);
    }

    const bool can_install = release.download_url && blocked.isEmpty();
    // Without a download address there is nothing to install, so the blocked line is left out.
    if (release.download_url && !blocked.isEmpty()) {
        auto* reason = new QLabel(blocked, this);
        reason->setTextFormat(Qt::PlainText);
        theme.style_muted(reason);
        column->addWidget(reason, 0, Qt::AlignLeft);
        column->addSpacing(14);
    }

    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addStretch(1);
    _primary = new QPushButton(can_install ? QStringLiteral("Install now") : QStringLiteral("Open release page"), this);
    theme.style_button(_primary, ButtonKind::Primary);
    row->addWidget(_primary);
    connect(_primary, &QPushButton::clicked, this, [this, can_install] {
        _choice = can_install ? Install : OpenPage;
        accept();
    });
    if (_page) {
        _notes = new QPushButton(QStringLiteral("Release notes"), this);
        theme.style_button(_notes, ButtonKind::Tool);
        row->addSpacing(8);
        row->addWidget(_notes);
        connect(_notes, &QPushButton::clicked, this, [this] {
            _choice = OpenPage;
            accept();
        });
    }
    _later = new QPushButton(QStringLiteral("Later"), this);
    theme.style_button(_later, ButtonKind::Tool);
    row->addSpacing(8);
    row->addWidget(_later);
    connect(_later, &QPushButton::clicked, this, [this] {
        _choice = Later;
        reject();
    });
    column->addLayout(row);
    _primary->setDefault(true);
    adjustSize();
    place_over(this, window);
}

UpdateDialog::Choice UpdateDialog::choose()
{
    _choice = Later;
    setFocus();
    exec();
    // Escape and the title bar's close button reject the dialog without a handler setting the
    // choice, and count as Later.
    return result() == QDialog::Accepted ? _choice : Later;
}

}  // namespace voskel
