/*
 * Reads and writes the small metadata file of a notebook folder and lists the folder's notebooks
 * in their stored order. load_cabinet tries the current file name and then the older ones, hands
 * the bytes to parse_cabinet, and takes the folder's name from its path. save_cabinet goes the
 * other way, through cabinet_document and an atomic write. cabinet_files joins the stored entries
 * with what is on disk, so metadata that is out of date neither hides a notebook nor lists one
 * that is gone. No state is kept between calls.
 */
#include "library/cabinet.h"

#include "core/atomic_file.h"
#include "core/categories.h"
#include "core/constants.h"
#include "core/json_text.h"
#include "core/text.h"
#include "platform/platform.h"
#include "platform/posix_file.h"

#include <QSet>

#include <algorithm>

namespace voskel {
namespace {

// Orders texts by code point, as the lower-cased names are compared: UTF-16
// order alone would put letters beyond the Basic Multilingual Plane before
// U+E000 to U+FFFF.
bool code_point_less(const QString& a, const QString& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x == y)
            continue;
        // Surrogates (D800-DFFF) move above E000-FFFF.
        if (x >= 0xd800)
            x = static_cast<char16_t>(x >= 0xe000 ? x - 0x800 : x + 0x2000);
        if (y >= 0xd800)
            y = static_cast<char16_t>(y >= 0xe000 ? y - 0x800 : y + 0x2000);
        // The first differing unit decides. U+FF21 becomes F721 and the lead surrogate of U+10400,
        // D801, becomes F801, so U+FF21 sorts first, as its code point demands.
        return x < y;
    }
    // One text is the start of the other, or they are equal: the shorter comes first.
    return a.size() < b.size();
}

}  // namespace

bool is_notebook_name(const QString& name)
{
    const QString ext = lower_ext(name);
    return ext == NOTEBOOK_EXT || ext == LEGACY_EXT;
}

QString cabinet_name(const QString& folder)
{
    qsizetype end = folder.size();
    while (end > 0 && (folder[end - 1] == u'/' || folder[end - 1] == u'\\'))
        --end;
    const QString trimmed = folder.left(end);
    // Without a slash lastIndexOf gives -1, so the whole text is kept. "/home/Notes/" gives
    // "Notes"; "/" is trimmed to nothing and comes back unchanged.
    const QString last = trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
    return last.isEmpty() ? folder : last;
}

std::optional<CabinetMeta> parse_cabinet(const QByteArray& bytes)
{
    const auto doc = parse_json(bytes);
    if (!doc)
        return std::nullopt;
    CabinetMeta meta;
    // Valid JSON of another shape or format still returns a value, the defaults. load_cabinet
    // therefore stops at such a file and does not go on to an older name.
    if (!doc->is_object())
        return meta;
    const auto format = doc->find("format");
    if (format == doc->end() || !format->is_string() ||
        from_std(format->get_ref<const std::string&>()) != CABINET_FORMAT)
        return meta;
    if (const auto color = doc->find("color"); color != doc->end())
        meta.color = color_or_default(*color);
    if (const auto files = doc->find("files"); files != doc->end())
        meta.files = cabinet_entries(*files);
    return meta;
}

std::vector<CabinetEntry> cabinet_entries(const Json& list)
{
    std::vector<CabinetEntry> entries;
    if (!list.is_array())
        return entries;
    for (const Json& item : list) {
        if (!item.is_object())
            continue;
        const auto file = item.find("file");
        if (file == item.end() || !file->is_string())
            continue;
        const auto color = item.find("color");
        // Entries keep their order and their repeats; cabinet_files sorts out repeats when it
        // lists.
        entries.push_back({from_std(file->get_ref<const std::string&>()),
                           color == item.end() ? DEFAULT_CATEGORY_COLOR : color_or_default(*color)});
    }
    return entries;
}

CabinetMeta load_cabinet(const QString& folder)
{
    CabinetMeta meta;
    QStringList names {CABINET_FILE};
    names += LEGACY_CABINET_FILES;
    for (const QString& name : names) {
        const QString path = folder + u'/' + name;
        const auto bytes = read_whole_file(path, nullptr, MAX_CABINET_FILE_SIZE);
        if (!bytes)
            continue;
        // The first file that parses wins, and the names run from current to oldest, so an old
        // file left beside a new one is ignored.
        if (auto parsed = parse_cabinet(*bytes)) {
            meta = std::move(*parsed);
            platform::hide_file(path);
            break;
        }
    }
    // Set after the loop, because taking over the parsed metadata replaces the whole struct.
    meta.name = cabinet_name(folder);
    return meta;
}

QByteArray cabinet_document(const CabinetMeta& meta)
{
    Json doc = Json::object();
    doc["format"] = to_std(CABINET_FORMAT);
    doc["version"] = CABINET_VERSION;
    // Written for the record: parse_cabinet does not read it back, so renaming the folder needs no
    // rewrite of this file.
    doc["name"] = to_std(meta.name);
    doc["color"] = to_std(meta.color);
    Json files = Json::array();
    for (const CabinetEntry& entry : meta.files) {
        Json item = Json::object();
        item["file"] = to_std(entry.file);
        item["color"] = to_std(entry.color);
        files.push_back(std::move(item));
    }
    doc["files"] = std::move(files);
    return dump_json(doc);
}

bool save_cabinet(const QString& folder, const CabinetMeta& meta)
{
    const QString path = folder + u'/' + CABINET_FILE;
    // A link there is replaced: folders come from other people, and the
    // metadata must never be written into a file that a link names.
    if (atomic_write(path, cabinet_document(meta), AtLink::Replace))
        return false;
    // After the rename: the new file does not inherit the old one's attributes.
    platform::hide_file(path);
    return true;
}

QStringList cabinet_files(const QString& folder, const CabinetMeta& meta)
{
    const auto names = platform::list_folder(folder);
    // A folder that cannot be listed looks the same to the caller as one without notebooks.
    if (!names)
        return {};
    struct Kept {
        QString lower;
        QString name;
    };
    std::vector<Kept> kept;
    QSet<QString> present;
    for (const QString& name : *names) {
        if (!is_notebook_name(name))
            continue;
        kept.push_back({name.toLower(), name});
        present.insert(name);
    }
    // Names that differ in case alone compare equal here, and the stable sort leaves them in the
    // order the folder listing gave.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Kept& a, const Kept& b) { return code_point_less(a.lower, b.lower); });

    QStringList out;
    out.reserve(static_cast<qsizetype>(kept.size()));
    QSet<QString> taken;
    for (const CabinetEntry& entry : meta.files) {
        // Skips entries whose file is gone and repeats of one already listed; names must match in
        // letter case. With a.vsk, b.vsk and C.vsk on disk and the entries b.vsk, gone.vsk, b.vsk,
        // the result is b.vsk, a.vsk, C.vsk.
        if (present.contains(entry.file) && !taken.contains(entry.file)) {
            taken.insert(entry.file);
            out.append(entry.file);
        }
    }
    for (const Kept& k : kept)
        if (!taken.contains(k.name))
            out.append(k.name);
    return out;
}

}  // namespace voskel
