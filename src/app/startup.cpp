#include "app/startup.h"

#include "app/app_root.h"
#include "app/command_line.h"
#include "app/forward_queue.h"
#include "app/last_windows.h"
#include "app/notebook_window.h"
#include "app/unsaved_work.h"
#include "app/window_registry.h"
#include "core/constants.h"
#include "core/settings.h"
#include "core/text.h"
#include "document/notebook_document.h"
#include "instance/singleton.h"
#include "platform/platform.h"
#include "platform/posix_file.h"
#include "theme/desktop_scheme.h"
#include "theme/theme.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <csignal>
#include <cstdio>

namespace voskel {

int run_voskel(int argc, char** argv)
{
    // A file-size limit must make a save fail with a message, not kill the
    // program and everything unsaved with it.
    std::signal(SIGXFSZ, SIG_IGN);

    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(platform::decode_path(argv[i]));
    const CommandLine line = parse_command_line(arguments);
    // Answered before the display, the settings or a running instance are
    // touched, so that both work on a console, in scripts and in packaging.
    if (line.action != CommandLine::Action::Run) {
        const QByteArray text =
            (line.action == CommandLine::Action::Version ? version_text() : usage_text()).toLocal8Bit();
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }

    // Arguments as typed: existing regular files only, made absolute.
    QStringList files, notebooks, archives;
    for (const QString& arg : line.files) {
        if (!QFileInfo(arg).isFile())
            continue;
        const QString absolute = platform::normalize_path(arg);
        files.append(absolute);
        (ARCHIVE_EXTS.contains(lower_ext(absolute)) ? archives : notebooks).append(absolute);
    }
    // A running instance takes the files: this launch ends before it has
    // even connected to the display. Until this launch's listener runs, the
    // others started with it wait here, and then find it.
    SingletonElection election;
    if (!files.isEmpty() && try_forward_to_primary(files))
        return 0;

    // Nothing here draws with OpenGL; without this, Qt's xcb plugin loads
    // Mesa (tens of megabytes, a tenth of a second) at every start just to
    // pick GL visuals. A value the user set wins.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");

    // The first notebook is read while the toolkit starts.
    if (!notebooks.isEmpty())
        read_ahead(notebooks.constFirst());

    QApplication app(argc, argv);
    QApplication::setApplicationName(APP_NAME);
    QApplication::setApplicationVersion(APP_VERSION);
    QApplication::setQuitOnLastWindowClosed(false);

    QWidget* root = create_root();
    // The saved choice is shown from the first paint. Following the desktop
    // starts light; the desktop's answer comes through the event loop.
    Theme::ensure().set_choice(theme_choice_from(setting::theme(load_settings())));
    auto* desktop =
        new DesktopScheme(root, [](std::optional<ColourScheme> scheme) { Theme::ensure().set_desktop_scheme(scheme); });
    const WindowProvider provider = []() -> QObject* { return first_window(); };
    ForwardQueue forwarded(provider, window_forward_actions());
    // Stopped before the application object and the queue go (declared after them).
    const auto listener =
        start_singleton_listener(provider, [&forwarded](const QStringList& paths) { forwarded.push(paths); });
    election.release();

    // Only the launch that runs the program gets here (one that handed its
    // files over has ended): it brings back what windows lost in a crash.
    const RestoredWork restored = restore_unsaved_work(root);
    for (NotebookWindow* back : restored.windows) {
        const auto& path = back->document().path();
        notebooks.removeIf([&path](const QString& file) { return path && platform::same_path(*path, file); });
    }

    NotebookWindow* window = nullptr;
    if (!notebooks.isEmpty()) {
        window = new NotebookWindow(root, notebooks.constFirst());
        for (qsizetype i = 1; i < notebooks.size(); ++i)
            window->open_notebook(notebooks[i]);
    } else if (!archives.isEmpty()) {
        window = new NotebookWindow(root);
    } else if (restored.windows.isEmpty()) {
        Settings settings = load_settings();
        if (!setting::flag(settings, setting::WELCOMED, false)) {
            const auto welcome = welcome_notebook();
            settings[setting::WELCOMED] = true;
            {
                std::lock_guard guard(settings_lock());
                save_settings(settings);
            }
            window = new NotebookWindow(root, welcome);
        } else if (const QList<NotebookWindow*> reopened = reopen_last_windows(root, settings); !reopened.isEmpty()) {
            for (NotebookWindow* other : reopened)
                other->show();
            window = reopened.constFirst();
        } else {
            window = new NotebookWindow(root);
        }
    }
    QList<NotebookWindow*> shown = restored.windows;
    if (window)
        shown.append(window);
    // The window of the files named last, so that it is the one on top.
    for (NotebookWindow* each : shown) {
        each->show();
        each->raise();
        each->activateWindow();
    }
    if (!restored.notice.isEmpty())
        shown.constFirst()->show_status_message(restored.notice);
    QTimer::singleShot(0, desktop, [desktop] { desktop->start_on_session_bus(); });
    if (window && notebooks.isEmpty() && !archives.isEmpty()) {
        // Once the loop runs, so that the dialogs find their window shown.
        QTimer::singleShot(0, window, [window, archive = archives.constFirst()] { window->open_archive(archive); });
    }
    return app.exec();
}

}  // namespace voskel
