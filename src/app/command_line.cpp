/*
 * Turns the launch arguments into an action and a list of files, and builds the texts the two
 * options print. Parsing looks at no file and reports no error.
 */
#include "app/command_line.h"

#include "core/constants.h"

namespace voskel {

CommandLine parse_command_line(const QStringList& arguments)
{
    CommandLine line;
    bool options = true;
    for (const QString& argument : arguments) {
        // Only the first "--" is dropped: after it options is false, so `-- --help --` gives the
        // files "--help" and "--".
        if (options && argument == u"--") {
            options = false;
        } else if (options && argument == u"--version") {
            line.action = CommandLine::Action::Version;
            // Files met before the option stay in the result and later arguments go unread: `a.vsk
            // --version --help` gives Version and one file.
            return line;
        } else if (options && argument == u"--help") {
            line.action = CommandLine::Action::Help;
            return line;
        } else {
            // An unknown option such as --foo lands here too, as a file.
            line.files.append(argument);
        }
    }
    return line;
}

QString version_text()
{
    return APP_NAME + u' ' + APP_VERSION + u'\n';
}

QString usage_text()
{
    return QStringLiteral("Usage: voskel [--] [FILE...]\n"
                          "       voskel --version\n"
                          "       voskel --help\n"
                          "\n"
                          "Opens each FILE that exists in a notebook window, or hands the files to\n"
                          "the Voskel that is already running. Files ending in .vsx or .zip are\n"
                          "notebook archives, all others notebooks or text files; arguments that\n"
                          "name no existing file are ignored.\n"
                          "\n"
                          "  --version  print the version and exit\n"
                          "  --help     print a short usage and exit\n"
                          "  --         end of the options: every later argument is a FILE\n");
}

}  // namespace voskel
