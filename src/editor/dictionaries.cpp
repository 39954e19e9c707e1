/*
 * Pairs .aff and .dic files that share a base name across a list of folders, and reads that base
 * name as a language code. The scan looks only at file names and sizes, then orders the pairs by
 * the name shown to the user. That name and the lookup by locale both rest on one helper that
 * splits a code into a locale and a variant, so they agree on what a code means.
 */
#include "editor/dictionaries.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <utility>
#include <vector>

namespace voskel {

QStringList dictionary_folders()
{
    return {QStringLiteral("/usr/share/hunspell"), QStringLiteral("/usr/share/myspell/dicts"),
            QStringLiteral("/usr/share/myspell")};
}

InstalledDictionaries installed_dictionaries(const QStringList& folders)
{
    InstalledDictionaries out;
    QStringList seen;
    for (const QString& folder : folders) {
        const QDir dir(folder);
        const QStringList affs = dir.entryList({QStringLiteral("*.aff")}, QDir::Files | QDir::Readable, QDir::Name);
        for (const QString& aff_name : affs) {
            const QString code = aff_name.chopped(4);
            const QFileInfo aff(dir.filePath(aff_name));
            const QFileInfo dic(dir.filePath(code + QStringLiteral(".dic")));
            // A code counts as seen only once its .dic is found, so a lone .aff in one folder does
            // not hide a complete pair in a later one.
            if (seen.contains(code) || !dic.isFile())
                continue;
            seen.append(code);
            // The code is already marked as seen, so a pair in a later folder does not stand in
            // for one that is too large.
            if (aff.size() > MAX_AFF_BYTES || dic.size() > MAX_DIC_BYTES) {
                out.skipped.append(code + QStringLiteral(" (too large)"));
                continue;
            }
            out.usable.push_back({code, aff.absoluteFilePath(), dic.absoluteFilePath()});
        }
    }
    // A collator of our own: QString's locale-aware compare keeps one for
    // the rest of the process.
    // Each name is worked out once, not once per comparison.
    const QCollator collator;
    std::vector<std::pair<QString, DictionaryFiles>> named;
    named.reserve(out.usable.size());
    for (DictionaryFiles& files : out.usable)
        named.emplace_back(language_name(files.code), std::move(files));
    std::sort(named.begin(), named.end(),
              [&collator](const auto& a, const auto& b) { return collator.compare(a.first, b.first) < 0; });
    // These entries were moved from, so they go before the sorted ones come in.
    out.usable.clear();
    for (auto& [name, files] : named)
        out.usable.push_back(std::move(files));
    return out;
}

namespace {

// The code's language and country as QLocale reads them, and what follows
// them (a variant such as "frami" or "large").
struct CodeParts {
    QLocale locale;
    bool has_territory = false;
    QString rest;
};

CodeParts parts_of(const QString& code)
{
    static const QRegularExpression separators(QStringLiteral("[_-]"));
    const QStringList parts = code.split(separators, Qt::SkipEmptyParts);
    // Only a second part of two characters is taken as the country: "de_DE_frami" gives de_DE and
    // "frami", while "sr_Latn" gives sr and "Latn".
    const qsizetype taken = parts.size() >= 2 && parts[1].size() == 2 ? 2 : 1;
    return {QLocale(parts.mid(0, taken).join(u'_')), taken == 2, parts.mid(taken).join(u' ')};
}

}  // namespace

QString language_name(const QString& code)
{
    const CodeParts parts = parts_of(code);
    if (parts.locale.language() == QLocale::C)
        return code;
    QString name = QLocale::languageToString(parts.locale.language());
    // QLocale fills in a likely country for a bare language, so the name shows one only when the
    // code wrote it.
    if (parts.has_territory && parts.locale.territory() != QLocale::AnyTerritory)
        name += QStringLiteral(" (") + QLocale::territoryToString(parts.locale.territory()) + u')';
    if (!parts.rest.isEmpty())
        name += u' ' + parts.rest;
    return name;
}

std::optional<QString> dictionary_for_locale(const std::vector<DictionaryFiles>& dictionaries, const QLocale& locale)
{
    if (locale.language() == QLocale::C)
        return std::nullopt;
    std::optional<QString> same_language;
    for (const DictionaryFiles& d : dictionaries) {
        const CodeParts of = parts_of(d.code);
        if (of.locale.language() != locale.language())
            continue;
        // A variant such as "de_DE_frami" is no exact match even for its own country; it can only
        // be the fallback below.
        if (of.has_territory && of.locale.territory() == locale.territory() && of.rest.isEmpty())
            return d.code;
        if (!same_language)
            same_language = d.code;
    }
    return same_language;
}

}  // namespace voskel
