// The command line: the options that answer without a window, the end of the
// options, and the usage text beside the manual page.

#include "app/command_line.h"
#include "core/constants.h"
#include "support/dirs.h"
#include "support/files.h"
#include "support/qstring_print.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace voskel {
namespace {

using Action = CommandLine::Action;

// Before a double dash, only the exact words --version and --help are acted on. Anything else,
// even with a leading dash, is a file name, so "-x" and "-version" pass through. The first double
// dash is dropped and a second one after it is itself a file.
TEST(CommandLine, OptionsEndAtTheDoubleDashAndEverythingElseIsAFile)
{
    struct Case {
        QStringList arguments;
        Action action;
        QStringList files;
    };
    const Case cases[] = {
        {{}, Action::Run, {}},
        {{"a.vsk", "-x", "--verbose", "b.vsx"}, Action::Run, {"a.vsk", "-x", "--verbose", "b.vsx"}},
        {{"--version"}, Action::Version, {}},
        {{"a.vsk", "--help", "--version"}, Action::Help, {}},
        {{"--", "--help"}, Action::Run, {"--help"}},
        {{"a.vsk", "--", "--version", "--"}, Action::Run, {"a.vsk", "--version", "--"}},
        {{"-", "-h", "-v", "-version"}, Action::Run, {"-", "-h", "-v", "-version"}},
    };
    for (const Case& c : cases) {
        const CommandLine line = parse_command_line(c.arguments);
        EXPECT_EQ(line.action, c.action) << c.arguments.join(u' ').toStdString();
        // The files matter only when the program goes on to open them; the Help case names a.vsk
        // but leaves its expected list empty.
        if (c.action == Action::Run) {
            EXPECT_EQ(line.files, c.files) << c.arguments.join(u' ').toStdString();
        }
    }
}

// The manual page's source, reduced to what the usage must agree with: the
// synopsis lines, and each option with its description.
struct ManPage {
    QStringList synopsis;
    QList<std::pair<QString, QString>> options;
};

// Turns one line of roff source into the text a reader sees. Escaped hyphens become plain ones,
// and a line that starts with a dot loses its macro name. A line such as ".B one two" gives "one
// two", while ".BR one two" gives "onetwo".
QString roff_words(const QString& line)
{
    QString text = line;
    text.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    if (!text.startsWith(u'.'))
        return text;
    const qsizetype space = text.indexOf(u' ');
    const QString macro = text.left(space);
    const QStringList words = text.mid(space + 1).split(u' ', Qt::SkipEmptyParts);
    // Two-font macros set their words side by side.
    return macro.size() == 3 ? words.join(QString()) : words.join(u' ');
}

// Walks the page line by line, with `section` holding the heading last passed. Synopsis text
// gathers in `pending` until a break, an empty line or the next heading ends it. In the options,
// the line after .TP is the option itself and the lines after that are its description, up to the
// next .TP or .PP.
ManPage read_man_page()
{
    ManPage page;
    QString section, pending;
    bool option_next = false, in_option = false;
    const QString source = QString::fromUtf8(testing::get(testing::source_dir() + "/resources/voskel.1"));
    for (const QString& line : source.split(u'\n')) {
        if (line.startsWith(u".SH ")) {
            // A synopsis that runs up to the next heading has no break after it, so the heading
            // must flush its last line.
            page.synopsis.append(pending);
            pending.clear();
            section = line.mid(4);
            continue;
        }
        if (section == u"SYNOPSIS") {
            if (line == u".br" || line.isEmpty()) {
                page.synopsis.append(pending);
                pending.clear();
            } else {
                pending += (pending.isEmpty() ? QString() : QStringLiteral(" ")) + roff_words(line);
            }
        } else if (section == u"OPTIONS") {
            if (line == u".TP") {
                option_next = true;
                in_option = false;
            } else if (line == u".PP") {
                in_option = false;
            } else if (option_next) {
                page.options.append({roff_words(line), QString()});
                option_next = false;
                in_option = true;
            } else if (in_option) {
                QString& text = page.options.back().second;
                text += (text.isEmpty() ? QString() : QStringLiteral(" ")) +
                    (line.startsWith(u'.') ? roff_words(line) : line);
            }
        }
    }
    // Headings and breaks also flush when nothing was gathered; those empty entries would upset
    // the count and the line-by-line comparison.
    page.synopsis.removeAll(QString());
    return page;
}

TEST(CommandLine, UsageHasTheSynopsisAndTheOptionsOfTheManualPage)
{
    const ManPage page = read_man_page();
    // Fixed counts guard against a page that parses to nothing, which would let the loops below
    // pass without comparing anything.
    ASSERT_EQ(page.synopsis.size(), 3);
    ASSERT_EQ(page.options.size(), 3);

    const QStringList usage = usage_text().split(u'\n');
    // The usage must open with the synopsis lines in the same order; the first seven characters of
    // each are a lead-in that the page does not have.
    for (qsizetype i = 0; i < page.synopsis.size(); ++i)
        EXPECT_EQ(usage[i].mid(7), page.synopsis[i]) << i;

    // An option line is two spaces, one word starting with a dash, at least one space and the
    // description. "  --help  Show this" would give "--help" and "Show this".
    static const QRegularExpression option_line(QStringLiteral("^  (-\\S*) +(.*)$"));
    QList<std::pair<QString, QString>> listed;
    for (const QString& line : usage) {
        if (const auto match = option_line.match(line); match.hasMatch())
            listed.append({match.captured(1), match.captured(2)});
    }
    ASSERT_EQ(listed.size(), page.options.size());
    for (qsizetype i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(listed[i].first, page.options[i].first);
        // The usage gives the start of the page's description.
        EXPECT_TRUE(page.options[i].second.startsWith(listed[i].second, Qt::CaseInsensitive))
            << listed[i].second.toStdString() << " / " << page.options[i].second.toStdString();
    }
}

// The page's title line carries the program's version, so a release that
// changes the project's version cannot ship last release's page.
TEST(CommandLine, ManualPageTitleNamesTheProgramsVersion)
{
    const QString source = QString::fromUtf8(testing::get(testing::source_dir() + "/resources/voskel.1"));
    const QString title = source.section(u'\n', 0, 0);
    ASSERT_TRUE(title.startsWith(QStringLiteral(".TH VOSKEL 1 "))) << title.toStdString();
    // The quotes are part of the match, so a title with a longer version that merely starts like
    // the program's does not pass.
    EXPECT_TRUE(title.contains(u'"' + APP_NAME + u' ' + APP_VERSION + u'"')) << title.toStdString();
}

// The real program, with no display to reach and a home of its own: both
// options answer on standard output and leave the home as it was.
TEST(CommandLine, VersionAndHelpAnswerWithoutADisplayOrTheSettings)
{
    const QString program = testing::binary_dir() + QStringLiteral("/voskel");
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without the XDG variables, settings and data fall back to places under HOME, where the
    // emptiness check below can see them.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        env.remove(QString::fromLatin1(name));
    // The xcb platform cannot start without a display, so a program that set up its windows before
    // answering would fail here.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("APPDATA"), home.filePath(QStringLiteral("appdata")));

    for (const auto& [option, expected] :
         {std::pair {QStringLiteral("--version"), APP_NAME + u' ' + APP_VERSION + u'\n'},
          std::pair {QStringLiteral("--help"), usage_text()}}) {
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(home.path());
        process.start(program, {option});
        // This is also false when the program could not be started at all.
        ASSERT_TRUE(process.waitForFinished(30000)) << option.toStdString();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << option.toStdString();
        EXPECT_EQ(process.exitCode(), 0) << option.toStdString() << process.readAllStandardError().toStdString();
        EXPECT_EQ(QString::fromLocal8Bit(process.readAllStandardOutput()), expected);
        // Hidden entries count too, or a new .config folder would go unnoticed. Both runs share
        // the home, so neither may leave anything.
        EXPECT_TRUE(QDir(home.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            << option.toStdString();
    }
}

}  // namespace
}  // namespace voskel
