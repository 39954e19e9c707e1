#pragma once
// The hidden application root, the resource folder and the welcome notebook.

#include <QString>

#include <optional>

class QWidget;

namespace voskel {

// The hidden parent of every notebook window; destroying it ends the event
// loop. Also sets the process's window icon and builds the shared theme.
QWidget* create_root();
// A file name joined to the resource folder (build/resources beside the
// program, or <prefix>/share/voskel once installed), existing or not.
QString resource_path(const QString& name);
// Path of Welcome.vsk, copied from the sample on first use; nothing when there
// is no sample or the copy fails.
std::optional<QString> welcome_notebook();

}  // namespace voskel
