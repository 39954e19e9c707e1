/*
 * Keeps track of the newest known release and takes the user from a check, through the dialog and
 * the download, to a started installer. Checks and downloads run on worker threads; their results
 * come back through _relay and change members only on the GUI thread. _latest_release is the
 * shared state: a stored setting, a check or a retry during a download fills it, and the
 * indicator, the click handler and the dialog read it. An install goes from _show_update_dialog to
 * _download_and_install, then _on_download_done and _launch_installer, and each of these steps can
 * end it.
 */
#include "update_ui/update_controller.h"

#include "commands/command_table.h"
#include "core/constants.h"
#include "core/window_settings.h"
#include "dialogs/prompter.h"
#include "theme/theme.h"
#include "update/version.h"
#include "update_ui/download_progress.h"
#include "update_ui/main_thread_relay.h"
#include "update_ui/update_dialog.h"

#include <QAction>
#include <QDateTime>
#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>

namespace voskel {
namespace {

bool open_in_browser(const QString& address)
{
    // Strict parsing leaves a malformed address invalid instead of repairing it.
    return QDesktopServices::openUrl(QUrl(address, QUrl::StrictMode));
}

double seconds_now()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// Why this copy cannot install a release itself, in one line; empty when it can.
QString blocked_line(const platform::InstallPlace& place)
{
    // Unpacked leaves the switch for the text below, which also serves as the return for a value
    // outside the enumerators.
    switch (place.kind) {
    case platform::InstallPlace::Own: return {};
    case platform::InstallPlace::Packaged:
        return QStringLiteral("%1 was installed by your system's package manager: update it there, or get the "
                              "new version from the release page.")
            .arg(APP_NAME);
    case platform::InstallPlace::ReadOnly:
        return QStringLiteral("%1 is installed in %2, where you cannot write: get the new version from the "
                              "release page.")
            .arg(APP_NAME, place.prefix);
    case platform::InstallPlace::Unpacked: break;
    }
    return QStringLiteral("This copy of %1 is not installed and cannot update itself: get the new version from "
                          "the release page.")
        .arg(APP_NAME);
}

}  // namespace

UpdateController::UpdateController(QWidget* window, const Theme& theme, WindowSettings& settings,
                                   std::function<Prompter&()> prompter, UpdateHooks hooks)
    : QObject(window), _window(window), _theme(theme), _settings(settings), _prompter(std::move(prompter)),
      _hooks(std::move(hooks)), _relay(MainThreadRelay::create(this)), _check_updates(settings.check_for_updates())
{
    _source.open_url = &open_in_browser;
    _source.now = &seconds_now;
    // A release remembered from an earlier run lets the indicator show a pending update before any
    // check has finished.
    if (const auto stored = settings.latest_release())
        _latest_release = ReleaseInfo::from_settings(*stored);
    // Single shot: _on_periodic_update_check starts it again after each tick.
    _timer.setSingleShot(true);
    _timer.setInterval(UPDATE_CHECK_POLL_MS);
    connect(&_timer, &QTimer::timeout, this, &UpdateController::_on_periodic_update_check);
}

// Workers hold this object as a bare pointer and use it only inside work posted through the relay,
// so detaching is what keeps that pointer from being used after destruction.
UpdateController::~UpdateController()
{
    // Whatever a worker still hands over from now on is dropped.
    _relay->detach();
}

void UpdateController::set_source(UpdateSource source)
{
    // Only the browser and the clock get a fallback here; the other members are kept as given.
    if (!source.open_url)
        source.open_url = &open_in_browser;
    if (!source.now)
        source.now = &seconds_now;
    _source = std::move(source);
}

double UpdateController::_now() const
{
    return _source.now();
}

void UpdateController::attach_indicator(QLabel* notice, QPushButton* button)
{
    if (_notice)
        _notice->removeEventFilter(this);
    _notice = notice;
    _button = button;
    if (_notice) {
        _notice->installEventFilter(this);
        // The colours are written into the label's own palette, so they have to be set again when
        // the scheme changes.
        Theme::ensure().on_scheme(_notice, [this] { _refresh_update_indicator(); });
    }
    _refresh_update_indicator();
}

void UpdateController::start()
{
    // A window not yet on screen puts the first check off until its Show event; a visible one gets
    // it on the next turn of the event loop. The periodic timer starts either way.
    if (_window && !_window->isVisible()) {
        _waiting_for_show = true;
        _window->installEventFilter(this);
    } else {
        QTimer::singleShot(0, this, &UpdateController::_maybe_check_for_updates);
    }
    _schedule_periodic_update_check();
}

bool UpdateController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _window && _waiting_for_show && event->type() == QEvent::Show) {
        // Clearing the flag and removing the filter makes this a one-time step, so hiding and
        // showing the window again starts no further check.
        _waiting_for_show = false;
        _window->removeEventFilter(this);
        // Queued behind the show, so the window paints before any thread starts.
        QTimer::singleShot(0, this, &UpdateController::_maybe_check_for_updates);
    } else if (watched == _notice && event->type() == QEvent::MouseButtonRelease &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        _on_status_update_click();
    }
    return QObject::eventFilter(watched, event);
}

// ---- the release check -----------------------------------------------------

bool UpdateController::_has_pending_update() const
{
    return pending_version().has_value();
}

std::optional<QString> UpdateController::pending_version() const
{
    // Compared on every call rather than stored, so a remembered release stops being pending once
    // the running version has caught up with it. Pieces compare as numbers: 2.10 is newer than
    // 2.9.
    if (_latest_release && is_newer_version(_latest_release->version, APP_VERSION))
        return _latest_release->version;
    return std::nullopt;
}

void UpdateController::_refresh_update_indicator()
{
    if (!_notice)
        return;
    const auto pending = pending_version();
    QPalette pal = _notice->palette();
    if (pending) {
        _notice->setText(QStringLiteral("%1 %2  •  Update to %3 ↗").arg(APP_NAME, APP_VERSION, *pending));
        pal.setColor(QPalette::WindowText, palette_color("accent"));
        _notice->setCursor(Qt::PointingHandCursor);
    } else {
        _notice->setText(APP_NAME + u' ' + APP_VERSION);
        pal.setColor(QPalette::WindowText, palette_color("muted"));
        _notice->setCursor(Qt::ArrowCursor);
    }
    _notice->setPalette(pal);
    // The notice can be attached without a button.
    if (!_button)
        return;
    if (pending)
        _button->setText(QStringLiteral("  Update to %1  ↓").arg(*pending));
    _button->setVisible(pending.has_value());
}

void UpdateController::_on_status_update_click()
{
    if (_has_pending_update())
        _show_update_dialog();
}

void UpdateController::_maybe_check_for_updates()
{
    if (!_check_updates)
        return;
    // Both sides are in seconds. With the last check at 10000, a call at 17199 is skipped (7199 <
    // 7200) and one at 17200 goes ahead.
    if (_now() - _settings.last_update_check() < UPDATE_CHECK_INTERVAL)
        return;
    _start_update_check(true);
}

void UpdateController::_schedule_periodic_update_check()
{
    _timer.start();
}

void UpdateController::_on_periodic_update_check()
{
    _maybe_check_for_updates();
    // Restarted whether or not a check ran, so switching automatic checks back on needs no timer
    // handling of its own.
    _schedule_periodic_update_check();
}

void UpdateController::check_for_updates_now()
{
    // Goes past both the user's setting and the interval, and reports its result in a message or
    // the dialog.
    _start_update_check(false);
}

void UpdateController::_start_update_check(bool quiet)
{
    // Raised here and lowered in the posted work, both on the GUI thread, so the count needs no
    // lock.
    ++_checks_running;
    // The address and timeout are copied into the worker, which therefore never reads _source from
    // its own thread.
    start_worker("voskel-update-check",
                 [relay = _relay, url = _source.url, timeout = _source.check_timeout_ms, quiet, self = this] {
                     std::optional<ReleaseInfo> release = fetch_latest_release(url, timeout);
                     relay->post([self, release = std::move(release), quiet] {
                         --self->_checks_running;
                         self->_handle_update_result(release, quiet);
                     });
                 });
}

void UpdateController::_handle_update_result(const std::optional<ReleaseInfo>& release, bool quiet)
{
    // A failed check keeps the release already known, so a pending update does not vanish while
    // the network is down.
    if (release)
        _latest_release = release;
    // The time is passed for a failed check too, with nothing in place of the release.
    _settings.record_update_check(_now(), release ? std::optional<Json>(release->to_settings()) : std::nullopt);
    _refresh_update_indicator();
    // An automatic check ends here: the indicator is its only visible result, also on failure.
    if (quiet)
        return;
    if (!release) {
        _prompter().info(_window, APP_NAME,
                         QStringLiteral("Could not reach the update server. Check your network and try again, or "
                                        "make sure UPDATE_CHECK_URL is set correctly in the app."));
        return;
    }
    if (_has_pending_update())
        _show_update_dialog();
    else
        _prompter().info(_window, APP_NAME,
                         QStringLiteral("You're on the latest version (%1 %2).").arg(APP_NAME, APP_VERSION));
}

void UpdateController::toggle_update_checks(bool on)
{
    _check_updates = on;
    _settings.set_check_for_updates(on);
}

// ---- the dialog and the install ---------------------------------------------

void UpdateController::_show_update_dialog()
{
    // A copy, so that the choice is carried out on the release the user saw even if
    // _latest_release is replaced in the meantime.
    const ReleaseInfo release = _latest_release.value_or(ReleaseInfo {});
    // Only a download worth installing asks where the program lives.
    platform::InstallPlace place;
    if (release.download_url)
        place = _source.install_place();
    UpdateDialog dialog(_window, _theme, release, blocked_line(place));
    const UpdateDialog::Choice choice = dialog.choose();
    if (choice == UpdateDialog::Install) {
        // Kept in a member because the installer is launched much later, from _launch_installer,
        // once the download has come back.
        _install_prefix = place.prefix;
        _download_and_install(release.download_url, release.version);
    } else if (choice == UpdateDialog::OpenPage) {
        if (const auto& page = dialog.page_address(); page && !_source.open_url(*page))
            _prompter().error(_window, APP_NAME,
                              QStringLiteral("Could not open a browser. The URL is:\n%1").arg(*page));
    }
}

void UpdateController::_download_and_install(const std::optional<QString>& url, const QString& version)
{
    // A non-null _progress marks a running download. It stays set after a cancel until the worker
    // has reported back, so two downloads never overlap.
    if (!url || _progress)
        return;
    _progress = new DownloadProgress(_window, _theme, version);
    // Shared ownership lets the worker go on reading the flag after the progress window has been
    // deleted.
    const auto cancel = _progress->cancel_flag();

    InstallerJob job;
    job.url = *url;
    job.version = version;
    // The declared size belongs to one address only. If the known release now names another, the
    // size stays empty and the general download limit applies.
    if (_latest_release && _latest_release->download_url == url)
        job.size = _latest_release->download_size;
    job.cancelled = [cancel] { return cancel->load(); };
    // Called on the worker. The test of _progress is left to the posted part, because the pointer
    // is set and cleared on the GUI thread.
    job.progress = [relay = _relay, self = this](qint64 done, qint64 total) {
        relay->post([self, done, total] {
            if (self->_progress)
                self->_progress->set_progress(done, total);
        });
    };
    // Asks the same address as a check, with the check's shorter kind of timeout, but listens to
    // this download's cancel flag.
    job.refetch_release = [url = _source.url, timeout = _source.check_timeout_ms, cancel] {
        return fetch_latest_release(url, timeout, [cancel] { return cancel->load(); });
    };
    // The worker may outlive the window, so the fresh release is kept on the
    // window's own thread; its settings write takes the settings lock there.
    job.store_release = [relay = _relay, self = this](const ReleaseInfo& fresh) {
        // The release is captured by value: the reference may be gone by the time the posted work
        // runs.
        relay->post([self, fresh] { self->_adopt_release(fresh); });
    };
    job.trusted_keys = _source.trusted_keys;
    job.timeout_ms = _source.download_timeout_ms;
    start_worker("voskel-download", [relay = _relay, job = std::move(job), self = this] {
        InstallerOutcome outcome = download_installer(job);
        relay->post([self, outcome = std::move(outcome)] { self->_on_download_done(outcome); });
    });
}

// Reached from a running download, through store_release. The job keeps its own copies, so only
// the indicator and later dialogs are affected.
void UpdateController::_adopt_release(const ReleaseInfo& release)
{
    _latest_release = release;
    _settings.set_latest_release(release.to_settings());
    _refresh_update_indicator();
}

void UpdateController::_on_download_done(const InstallerOutcome& outcome)
{
    bool cancelled = outcome.status == InstallerOutcome::Cancelled;
    if (_progress) {
        // Cancel may be pressed after the worker has finished but before this runs; the flag
        // catches that, and a ready installer is then not offered.
        cancelled = cancelled || _progress->cancelled();
        _progress->hide();
        // Deleted from the event loop, since one of the window's own handlers may still be on the
        // stack.
        _progress->deleteLater();
        _progress = nullptr;
    }
    if (cancelled)
        return;
    // Tested after the cancel, so a cancelled download that also failed shows no error.
    if (outcome.status == InstallerOutcome::Failed) {
        _prompter().error(
            _window, APP_NAME,
            QStringLiteral("Download failed:\n%1\n\nYou can also download the installer from the release page.")
                .arg(outcome.error));
        return;
    }
    // Uses the outcome's version, not the one first asked for, because a retry may have fetched a
    // newer release.
    const QString question =
        QStringLiteral("%1 %2 is ready to install.\n\nAll open %1 windows will close now; unsaved tabs will be "
                       "prompted to save first. %1 reopens when the install finishes.\n\nContinue?")
            .arg(APP_NAME, outcome.version);
    if (!_prompter().ask_yes_no(_window, APP_NAME, question))
        return;
    // Asked before anything is launched, so a refusal leaves no installer waiting. Without a hook
    // the install goes ahead.
    if (_hooks.confirm_all_windows && !_hooks.confirm_all_windows())
        return;
    _launch_installer(outcome.installer);
}

bool UpdateController::_launch_installer(const QString& installer)
{
    // A returned text means failure. Launching comes before closing, so a failed start leaves the
    // windows open and can still be reported.
    if (const auto failure = _source.launch(installer, _install_prefix)) {
        _prompter().error(_window, APP_NAME, QStringLiteral("Could not launch installer: %1").arg(*failure));
        return false;
    }
    if (_hooks.close_all_windows)
        _hooks.close_all_windows();
    return true;
}

// The stored callbacks capture this controller, and one captures the table by reference, so both
// must outlive any run of a command.
void UpdateController::declare_commands(CommandTable& table)
{
    using namespace update_ids;
    // clang-format off
    table.add({.id = CHECK_UPDATES_NOW, .label = "Check for updates now", .run = [this] { check_for_updates_now(); }});
    // The new state is read from the action itself, which keeps the setting in step with the check
    // mark.
    table.add({.id = AUTO_UPDATE_CHECKS, .label = "Automatically check for updates", .checkable = true,
               .run = [this, &table] { toggle_update_checks(table.action(AUTO_UPDATE_CHECKS)->isChecked()); }});
    // Shares the path of a click on the notice, so it does nothing when no newer release is known.
    table.add({.id = UPDATE, .tool_text = "Update", .hint = "A newer Voskel release is available — click to install.",
               .tool_kind = ButtonKind::Primary, .run = [this] { _on_status_update_click(); }});
    // clang-format on
}

}  // namespace voskel
