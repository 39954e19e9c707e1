/*
 * Shows how far an installer download has come and turns Cancel, the close button and Escape into
 * a request to stop. All three lead to cancel(), which sets the shared flag and changes the
 * window's text but does not close it. The code that opened the window takes it down once the
 * download has ended.
 */
#include "update_ui/download_progress.h"

#include "core/constants.h"
#include "theme/theme.h"
#include "update_ui/window_placement.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace voskel {

DownloadProgress::DownloadProgress(QWidget* window, const Theme& theme, const QString& version)
    : QDialog(window, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      _version(version)
{
    setWindowTitle(APP_NAME);
    setWindowModality(Qt::ApplicationModal);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(0);
    // The layout holds the window at its preferred size, so it follows the label as the byte
    // counts grow longer.
    column->setSizeConstraint(QLayout::SetFixedSize);

    _label = new QLabel(QStringLiteral("Downloading %1 %2…").arg(APP_NAME, version), this);
    _label->setTextFormat(Qt::PlainText);
    column->addWidget(_label, 0, Qt::AlignLeft);
    column->addSpacing(10);

    _bar = new QProgressBar(this);
    _bar->setTextVisible(false);
    _bar->setFixedWidth(380);
    _bar->setRange(0, 100);
    _bar->setValue(0);
    column->addWidget(_bar);
    column->addSpacing(10);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    _cancel_button = new QPushButton(QStringLiteral("Cancel"), this);
    theme.style_button(_cancel_button, ButtonKind::Tool);
    row->addWidget(_cancel_button);
    column->addLayout(row);
    connect(_cancel_button, &QPushButton::clicked, this, &DownloadProgress::cancel);

    adjustSize();
    place_over(this, window);
    show();
}

// Touches widgets, so it must run on the GUI thread. The mode is chosen anew on each call: a total
// that becomes known later turns the busy bar into a measured one.
void DownloadProgress::set_progress(qint64 done, qint64 total)
{
    if (total > 0) {
        // The bar counts in KiB: its range is an int, a download may pass 2 GiB.
        _bar->setRange(0, int(total / 1024));
        _bar->setValue(int(done / 1024));
        _label->setText(QStringLiteral("Downloading %1 %2… %3 / %4 KiB")
                            .arg(APP_NAME, _version)
                            .arg(done / 1024)
                            .arg(total / 1024));
    } else {
        // A range of nothing makes the bar run its busy animation.
        _bar->setRange(0, 0);
        _label->setText(QStringLiteral("Downloading %1 %2… %3 KiB").arg(APP_NAME, _version).arg(done / 1024));
    }
}

void DownloadProgress::cancel()
{
    // The exchange returns the old value, so a second request changes nothing. The flag is never
    // cleared, which makes one window good for one download.
    if (_cancel->exchange(true))
        return;
    _cancel_button->setEnabled(false);
    _label->setText(QStringLiteral("Cancelling…"));
}

void DownloadProgress::closeEvent(QCloseEvent* event)
{
    // The window stays until the worker has stopped; its completion closes it.
    event->ignore();
    cancel();
}

// QDialog calls this for Escape. The base version is left out because it would hide the window
// while the worker is still running.
void DownloadProgress::reject()
{
    cancel();
}

}  // namespace voskel
