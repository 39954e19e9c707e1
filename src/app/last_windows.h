#pragma once
// The windows open at the last clean exit, kept in the settings so that a
// start without files can open them again when the user asked for that
// (View, "Reopen last notebook at start").

#include "core/settings.h"

#include <QList>

class QWidget;

namespace voskel {

class NotebookWindow;
class WindowSettings;

// Records the notebooks of `windows` that have a file (oldest window first)
// with each one's current tab.
void remember_last_windows(const QList<NotebookWindow*>& windows, WindowSettings& settings);
// With the setting on, a window under `root` for each recorded notebook that
// is still there, on its tab. The status bar names those that are gone (an
// untitled window says it when none is left); nothing asks. Empty when the
// setting is off or nothing was recorded.
QList<NotebookWindow*> reopen_last_windows(QWidget* root, const Settings& settings);

}  // namespace voskel
