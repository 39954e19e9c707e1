#pragma once
// The Hunspell dictionaries installed on the system: each a pair of files,
// NAME.aff and NAME.dic, in the system's dictionary folders, where NAME is
// the language's code (en_US, de_DE, pt_BR), by which the user chooses one.

#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace voskel {

// Files larger than these are no dictionary we load: the largest real ones
// are a few megabytes.
inline constexpr qint64 MAX_DIC_BYTES = 64LL << 20;
inline constexpr qint64 MAX_AFF_BYTES = 16LL << 20;

struct DictionaryFiles {
    QString code;  // "en_US"
    QString aff;
    QString dic;
    bool operator==(const DictionaryFiles&) const = default;
};

struct InstalledDictionaries {
    std::vector<DictionaryFiles> usable;  // by their language names
    // Pairs left out, each with why ("en_XX (too large)").
    QStringList skipped;
};

// Where Debian and most other systems keep them, first match first.
QStringList dictionary_folders();
// The dictionaries in `folders`; a code found in two folders is the first
// folder's (the second is often a link to it).
InstalledDictionaries installed_dictionaries(const QStringList& folders = dictionary_folders());
// What the menu calls a dictionary: its language and country ("English
// (United States)"), or the code when the system knows no such language.
QString language_name(const QString& code);
// The dictionary for `locale`: the same language and country, else the same
// language; none when no dictionary has its language.
std::optional<QString> dictionary_for_locale(const std::vector<DictionaryFiles>& dictionaries, const QLocale& locale);

}  // namespace voskel
