#pragma once
// A window's update checks and installs. It owns the window's knowledge of
// the latest release, the automatic-check timer, the two indicator widgets'
// looks, and the update dialog and download while they run; it reads and
// writes the window's settings copy and asks through the window's prompter.

#include "platform/install_place.h"
#include "update/download.h"
#include "update/release.h"
#include "update_ui/download_progress.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QWidget;

namespace voskel {

class CommandTable;
class MainThreadRelay;
class Prompter;
class Theme;
class WindowSettings;

// What the controller needs beyond its window: the whole program's part of
// an install.
struct UpdateHooks {
    // Each window in turn may save its work; false when one refused.
    std::function<bool()> confirm_all_windows;
    // Closes every window without a question and ends the program.
    std::function<void()> close_all_windows;
};

// Where releases come from and how the system is reached. The program uses
// the defaults; tests point them at their own server and stand-ins.
struct UpdateSource {
    QString url = UPDATE_CHECK_URL;
    QStringList trusted_keys = trusted_update_keys();
    int check_timeout_ms = UPDATE_CHECK_TIMEOUT * 1000;
    int download_timeout_ms = DOWNLOAD_TIMEOUT * 1000;
    std::function<platform::InstallPlace()> install_place = &platform::own_install_place;
    // True when a browser could be started for the address.
    std::function<bool(const QString&)> open_url;
    // Starts the installer detached; nothing, or the failure's description.
    std::function<std::optional<QString>(const QString& installer, const QString& prefix)> launch = &start_installer;
    // Seconds since the Unix epoch.
    std::function<double()> now;
};

// The ids of the commands declare_commands adds.
namespace update_ids {
inline constexpr char CHECK_UPDATES_NOW[] = "check_updates_now";
inline constexpr char AUTO_UPDATE_CHECKS[] = "auto_update_checks";
inline constexpr char UPDATE[] = "update";  // the toolbar's button, shown while a release waits
}  // namespace update_ids

class UpdateController : public QObject {
public:
    UpdateController(QWidget* window, const Theme& theme, WindowSettings& settings, std::function<Prompter&()> prompter,
                     UpdateHooks hooks);
    ~UpdateController() override;

    // The table outlives the handlers it keeps, so they may ask it for the
    // check entry's state.
    void declare_commands(CommandTable& table);

    void set_source(UpdateSource source);
    // The status bar's notice and the toolbar's button; refreshes both.
    void attach_indicator(QLabel* notice, QPushButton* button);
    // The checks of a window that has just been built: the one due now,
    // started once the window shows (its request never delays the first
    // paint), and the two-hour timer.
    void start();

    bool check_updates_var() const { return _check_updates; }
    const std::optional<ReleaseInfo>& latest_release() const { return _latest_release; }
    bool _has_pending_update() const;
    // The text "Update to ..." speaks of while a release is pending.
    std::optional<QString> pending_version() const;

    void _refresh_update_indicator();
    void _on_status_update_click();
    void _maybe_check_for_updates();
    void _schedule_periodic_update_check();
    void _on_periodic_update_check();
    void check_for_updates_now();
    void _start_update_check(bool quiet);
    void _handle_update_result(const std::optional<ReleaseInfo>& release, bool quiet);
    // The Help menu's check entry, after it flipped.
    void toggle_update_checks(bool on);

    void _show_update_dialog();
    void _download_and_install(const std::optional<QString>& url, const QString& version);
    bool _launch_installer(const QString& installer);

    // Checks started and not yet handled (tests wait on it).
    int checks_running() const { return _checks_running; }
    QTimer& periodic_timer() { return _timer; }
    DownloadProgress* download_progress() const { return _progress; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _on_download_done(const InstallerOutcome& outcome);
    void _adopt_release(const ReleaseInfo& release);
    double _now() const;

    QWidget* _window;
    const Theme& _theme;
    WindowSettings& _settings;
    std::function<Prompter&()> _prompter;
    UpdateHooks _hooks;
    UpdateSource _source;
    std::shared_ptr<MainThreadRelay> _relay;

    bool _check_updates;
    std::optional<ReleaseInfo> _latest_release;
    QPointer<QLabel> _notice;
    QPointer<QPushButton> _button;
    QTimer _timer;
    bool _waiting_for_show = false;
    int _checks_running = 0;
    QPointer<DownloadProgress> _progress;
    QString _install_prefix;
};

}  // namespace voskel
