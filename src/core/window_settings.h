#pragma once
// A window's own copy of the settings file. It owns the copy: readers give
// typed values, and every setter changes its key and writes the whole copy
// while holding the process's settings lock, so a worker thread may call the
// setters as safely as the GUI thread.

#include "core/settings.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace voskel {

class WindowSettings {
public:
    // The copy as the settings file holds it now.
    WindowSettings();
    explicit WindowSettings(Settings initial);

    QString wrap() const;
    QString font_family() const;
    int font_size() const;
    QString theme() const;
    std::optional<QString> spelling() const;
    QStringList recent() const;
    QStringList cabinets() const;
    QStringList open_folders() const;
    bool folders_hidden() const;
    bool check_for_updates() const;
    double last_update_check() const;
    bool reopen_last() const;
    // The stored release (an object), or nothing when absent or empty.
    std::optional<Json> latest_release() const;
    // The whole copy, as it would be written.
    Settings snapshot() const;

    void set_wrap(const QString& mode);
    void set_font(const QString& family, int size);
    void set_theme(const QString& choice);
    // The choice another window has just written, kept without writing.
    void adopt_theme(const QString& choice);
    void set_spelling(const QString& code);
    void set_recent(const QStringList& paths);
    void set_cabinets(const QStringList& folders);
    void set_open_folders(const QStringList& folders);
    void set_folders_hidden(bool hidden);
    void set_check_for_updates(bool on);
    void set_last_update_check(double seconds);
    void set_reopen_last(bool on);
    // Written into the settings file as it is now rather than with the whole
    // copy: at exit, what other windows wrote since this copy was read stays.
    void set_last_windows(const QList<LastWindow>& windows);
    // An empty object or nothing removes the key.
    void set_latest_release(const std::optional<Json>& release);
    // A finished release check, in one write: its time, and the release it
    // found (nothing keeps the stored one).
    void record_update_check(double seconds, const std::optional<Json>& release);
    // What a closing window writes: its wrap mode and font.
    void persist_view(const QString& wrap, const QString& family, int size);

    // Takes a list that another window of this process has just written,
    // without writing again: this copy's next save keeps it.
    void adopt_recent(const QStringList& paths);
    void adopt_reopen_last(bool on);

private:
    // Runs the change and the write under the lock, as one step.
    void _change(const std::function<void(Settings&)>& change, bool write = true);
    template <typename Read>
    auto _read(Read read) const;

    Settings _settings;
};

}  // namespace voskel
