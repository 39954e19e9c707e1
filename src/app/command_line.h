#pragma once
// The command line: two options that answer without a window, and the file
// arguments of a launch.

#include <QString>
#include <QStringList>

namespace voskel {

struct CommandLine {
    enum class Action { Run, Version, Help };
    Action action = Action::Run;
    // The arguments that may name files, as typed and in order; start-up keeps
    // those that name existing files.
    QStringList files;
};

// Reads the arguments after the program's own name. "--version" and "--help"
// are the only options, the first of them wins; "--" ends the options, so
// that every later argument is a file even when it looks like one.
CommandLine parse_command_line(const QStringList& arguments);

// What `voskel --version` prints: the name and the version, one line.
QString version_text();
// What `voskel --help` prints: the synopsis and the options of the manual page.
QString usage_text();

}  // namespace voskel
