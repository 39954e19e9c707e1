#include "archive/archive.h"

#include "core/atomic_file.h"
#include "core/constants.h"
#include "core/folder_work.h"
#include "core/system_error.h"
#include "core/text.h"
#include "library/cabinet.h"
#include "platform/posix_file.h"

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>

#include <zip.h>

#include <cerrno>
#include <ctime>
#include <memory>

namespace voskel {
namespace {

// zlib's own default; libzip would pick its best (and slowest) level.
constexpr zip_uint32_t DEFLATE_LEVEL = 6;
constexpr zip_uint64_t READ_CHUNK = 1 << 16;

struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using ZipFileHandle = std::unique_ptr<zip_file_t, ZipFileCloser>;

QString zip_error_text(zip_error_t* error, const QString& path)
{
    return QStringLiteral("%1: %2").arg(QString::fromUtf8(zip_error_strerror(error)), repr(path));
}

QString zip_error_text(int code, const QString& path)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    QString text = zip_error_text(&error, path);
    zip_error_fini(&error);
    return text;
}

void set_error(QString* out, const QString& text)
{
    if (out)
        *out = text;
}

ZipHandle open_for_reading(const QString& path, QString* error)
{
    int code = 0;
    zip_t* z = zip_open(platform::encode_path(path).constData(), ZIP_RDONLY, &code);
    if (!z)
        set_error(error, zip_error_text(code, path));
    return ZipHandle(z);
}

// The written archive reaches the disk before it replaces the target, and the
// replacement before this returns.
std::optional<QString> sync_and_rename(const QString& from, const QString& to)
{
    const QByteArray src = platform::encode_path(from);
    if (const int err = platform::sync_path(src))
        return system_error(err, from);
    if (const int err = platform::durable_rename(src, platform::encode_path(to)))
        return system_error(err, to);
    return std::nullopt;
}

// `name` with " (2)", " (3)", ... before its extension: the first that
// `taken` refuses.
template <typename Taken>
QString distinct_name(const QString& name, const Taken& taken)
{
    const QString stem = file_stem(name);
    const QString ext = name.mid(stem.size());
    for (int n = 2;; ++n) {
        QString candidate = QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(ext);
        if (!taken(candidate))
            return candidate;
    }
}

// The name each file gets among `names`: its own where no earlier one has
// it, else a distinct one that is neither given yet, nor any later file's
// own name, nor refused by `also_taken`. Archives lie flat, so two files of
// one name would otherwise overwrite each other.
template <typename AlsoTaken>
QStringList distinct_names(const QStringList& names, const AlsoTaken& also_taken)
{
    const QSet<QString> own(names.begin(), names.end());
    QSet<QString> given;
    QStringList out;
    out.reserve(names.size());
    for (const QString& name : names) {
        QString chosen = name;
        if (given.contains(name))
            chosen = distinct_name(
                name, [&](const QString& c) { return own.contains(c) || given.contains(c) || also_taken(c); });
        given.insert(chosen);
        out.append(std::move(chosen));
    }
    return out;
}

// Reads one member in full into a fresh file beside its target, checking its
// size and checksum on the way. The caller renames it over the target only
// afterwards, so the target is never written through (a link planted under
// its name is replaced, not followed) and never half-replaced.
struct Unpacked {
    QByteArray temp;
    QString error;  // empty when the member was read in full
};

Unpacked unpack_member(zip_t* z, zip_uint64_t index, qint64 declared, const QString& target, ArchiveProgress* progress)
{
    const QByteArray target_name = platform::encode_path(target);
    // A short name of its own, so a member name near the length limit still fits.
    const QByteArray folder = target_name.left(target_name.lastIndexOf('/') + 1);
    QByteArray temp;
    platform::FileDescriptor fd;
    for (int attempt = 0; attempt < 16 && !fd; ++attempt) {
        temp = folder + platform::encode_path(UNPACK_PART_PREFIX) +
            QByteArray::number(QRandomGenerator::global()->generate(), 16) + platform::encode_path(UNPACK_PART_SUFFIX);
        fd = platform::create_new_file(temp, 0666);
        if (!fd && errno != EEXIST)
            return {{}, system_error(errno, platform::decode_path(temp))};
    }
    if (!fd)
        return {{}, system_error(EEXIST, platform::decode_path(temp))};
    auto fail = [&](const QString& text) -> Unpacked {
        fd = {};
        platform::remove_path(temp);
        return {{}, text};
    };

    ZipFileHandle member(zip_fopen_index(z, index, 0));
    if (!member)
        return fail(zip_error_text(zip_get_error(z), target));
    auto buffer = std::make_unique<char[]>(READ_CHUNK);
    qint64 total = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(member.get(), buffer.get(), READ_CHUNK);
        if (n < 0)
            return fail(zip_error_text(zip_file_get_error(member.get()), target));
        if (n == 0)
            break;
        if (progress && progress->cancel.load(std::memory_order_relaxed))
            return fail(QString());
        total += n;
        if (progress)
            progress->bytes_done.fetch_add(n, std::memory_order_relaxed);
        // The library trusts the data over the directory's size; a member
        // that inflates past what it declared is refused here.
        if (total > declared)
            return fail(
                QStringLiteral("Member holds more than the %1 bytes it declares: %2").arg(declared).arg(repr(target)));
        if (const int err = platform::write_all(fd.get(), buffer.get(), static_cast<qsizetype>(n)))
            return fail(system_error(err, target));
    }
    if (total != declared)
        return fail(
            QStringLiteral("Member holds %1 bytes but declares %2: %3").arg(total).arg(declared).arg(repr(target)));
    if (const int err = fd.close())
        return fail(system_error(err, target));
    return {temp, {}};
}

// The name a member is unpacked under when it is a notebook; nothing for the
// manifest, other files and names that would leave the folder.
std::optional<QString> notebook_member_name(const char* raw)
{
    auto flat = safe_member_name(QString::fromUtf8(raw));
    if (!flat || *flat == ARCHIVE_MANIFEST || !is_notebook_name(*flat))
        return std::nullopt;
    return flat;
}

// libzip's own name for an archive it writes: `temp` with a dot and six
// letters or digits.
bool is_zip_temp_name(const QString& name, const QString& temp)
{
    if (name.size() != temp.size() + 7 || !name.startsWith(temp) || name[temp.size()] != u'.')
        return false;
    for (QChar c : QStringView(name).mid(temp.size() + 1))
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')))
            return false;
    return true;
}

// Spreads libzip's fraction done over the members: it gives each member an
// equal share and moves through a share as that member's bytes are read.
struct WriteWatch {
    ArchiveProgress* progress;
    QStringList names;
    std::vector<qint64> sizes;
    std::vector<qint64> before;  // bytes of the notebooks ahead of each

    void at(double fraction)
    {
        // The manifest is the first of the members.
        const auto members = double(sizes.size() + 1);
        const double position = std::clamp(fraction, 0.0, 1.0) * members;
        const auto whole = static_cast<qsizetype>(position);
        const qsizetype notebook = whole - 1;
        if (notebook < 0)
            return;
        if (notebook >= qsizetype(sizes.size())) {
            if (progress->files_done.exchange(qint64(sizes.size())) < qint64(sizes.size()) && progress->after_member)
                progress->after_member();
            progress->bytes_done = progress->bytes_total.load();
            return;
        }
        if (notebook > progress->files_done.exchange(notebook) && progress->after_member)
            progress->after_member();
        progress->bytes_done =
            before[size_t(notebook)] + qint64(double(sizes[size_t(notebook)]) * (position - double(whole)));
        progress->set_current(names[notebook]);
    }
};

}  // namespace

void ArchiveProgress::set_current(const QString& name)
{
    std::lock_guard guard(_lock);
    _current = name;
}

QString ArchiveProgress::current() const
{
    std::lock_guard guard(_lock);
    return _current;
}

bool is_zip_file(const QString& path)
{
    const auto stamp = platform::file_stamp(platform::encode_path(path));
    if (!stamp || stamp->is_dir || stamp->size == 0)
        return false;
    return bool(open_for_reading(path, nullptr));
}

std::optional<QStringList> archive_notebook_names(const QString& archive)
{
    ZipHandle z = open_for_reading(archive, nullptr);
    if (!z)
        return std::nullopt;
    QStringList names;
    const zip_int64_t count = zip_get_num_entries(z.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(z.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_STRICT);
        if (!raw)
            return std::nullopt;
        if (const auto flat = notebook_member_name(raw))
            names.append(*flat);
    }
    return names;
}

QString ArchiveManifest::name() const
{
    const auto it = document.find("name");
    return it != document.end() && it->is_string() ? from_std(it->get_ref<const std::string&>()) : QString();
}

std::optional<ArchiveManifest> parse_archive_manifest(const QByteArray& bytes)
{
    if (bytes.size() > MAX_MANIFEST_SIZE)
        return std::nullopt;
    auto doc = parse_json(bytes);
    if (!doc || !doc->is_object())
        return std::nullopt;
    const auto format = doc->find("format");
    if (format == doc->end() || !format->is_string() ||
        from_std(format->get_ref<const std::string&>()) != ARCHIVE_FORMAT)
        return std::nullopt;
    return ArchiveManifest {std::move(*doc)};
}

std::optional<ArchiveManifest> read_archive_manifest(const QString& path)
{
    ZipHandle z = open_for_reading(path, nullptr);
    if (!z)
        return std::nullopt;
    const zip_int64_t index = zip_name_locate(z.get(), "voskel.json", ZIP_FL_ENC_RAW);
    if (index < 0)
        return std::nullopt;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z.get(), static_cast<zip_uint64_t>(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
        st.size > static_cast<zip_uint64_t>(MAX_MANIFEST_SIZE))
        return std::nullopt;
    ZipFileHandle member(zip_fopen_index(z.get(), static_cast<zip_uint64_t>(index), 0));
    if (!member)
        return std::nullopt;
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(std::min<zip_uint64_t>(st.size, 1 << 20)));
    char buffer[1 << 14];
    for (;;) {
        const zip_int64_t n = zip_fread(member.get(), buffer, sizeof buffer);
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        if (static_cast<zip_uint64_t>(bytes.size() + n) > st.size)
            return std::nullopt;
        bytes.append(buffer, static_cast<qsizetype>(n));
    }
    if (static_cast<zip_uint64_t>(bytes.size()) != st.size)
        return std::nullopt;
    return parse_archive_manifest(bytes);
}

std::optional<QString> safe_member_name(const QString& member)
{
    if (member.isEmpty() || member.endsWith(u'/') || member.endsWith(u'\\'))
        return std::nullopt;
    QString name = member;
    name.replace(u'\\', u'/');
    if (name.startsWith(u'/') || name.contains(u':'))
        return std::nullopt;
    const QStringList parts = name.split(u'/');
    for (const QString& part : parts)
        if (part == QLatin1String(".."))
            return std::nullopt;
    const QString& last = parts.back();
    if (last.isEmpty() || last == QLatin1String(".") || last == QLatin1String(".."))
        return std::nullopt;
    return last;
}

std::optional<ArchiveManifest> write_archive(const QString& target, const QStringList& notebooks, const QString& name,
                                             const QHash<QString, QString>& colors, QString* error,
                                             ArchiveProgress* progress)
{
    QStringList files;
    for (const QString& path : notebooks)
        files.append(file_name(path));
    const QStringList member_names = distinct_names(files, [](const QString&) { return false; });
    Json members = Json::array();
    for (qsizetype i = 0; i < files.size(); ++i) {
        Json entry = Json::object();
        entry["file"] = to_std(member_names[i]);
        entry["color"] = to_std(colors.value(files[i], DEFAULT_CATEGORY_COLOR));
        members.push_back(std::move(entry));
    }
    Json doc = Json::object();
    doc["format"] = to_std(ARCHIVE_FORMAT);
    doc["version"] = ARCHIVE_VERSION;
    doc["name"] = to_std(name.isEmpty() ? file_stem(target) : name);
    doc["members"] = std::move(members);
    ArchiveManifest manifest {std::move(doc)};
    // Outlives the archive handle: libzip reads buffers only when it closes.
    const QByteArray manifest_bytes = dump_json(manifest.document);

    // A pipe, a device or a folder at the target's place is not replaced by
    // the archive: the rename would put a file where it stood.
    const QByteArray target_name = platform::encode_path(target);
    if (const auto kind = platform::entry_kind(target_name);
        kind == platform::EntryKind::Folder || kind == platform::EntryKind::Other) {
        set_error(error, QStringLiteral("Not a regular file: %1").arg(repr(target)));
        return std::nullopt;
    }
    // libzip writes "<temp>.XXXXXX" first and renames it to `temp` when it closes.
    const QByteArray temp_name = temporary_sibling(target_name, 7);
    const QString temp = platform::decode_path(temp_name);
    // What an export to the same place that was cut short left behind.
    const QString temp_file = file_name(temp);
    const FolderWork work(platform::decode_path(platform::folder_of(target_name)), [&temp_file](const QString& name) {
        return is_unpack_part_name(name) || name == temp_file || is_zip_temp_name(name, temp_file);
    });
    int code = 0;
    ZipHandle z(zip_open(platform::encode_path(temp).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code));
    if (!z) {
        set_error(error, zip_error_text(code, temp));
        return std::nullopt;
    }
    auto add = [&](zip_source_t* source, const QString& member, time_t mtime, const QString& origin) -> bool {
        if (!source) {
            set_error(error, zip_error_text(zip_get_error(z.get()), origin));
            return false;
        }
        const zip_int64_t index = zip_file_add(z.get(), member.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            set_error(error, zip_error_text(zip_get_error(z.get()), origin));
            return false;
        }
        const auto i = static_cast<zip_uint64_t>(index);
        if (zip_set_file_compression(z.get(), i, ZIP_CM_DEFLATE, DEFLATE_LEVEL) != 0 ||
            (mtime != 0 && zip_file_set_mtime(z.get(), i, mtime, 0) != 0)) {
            set_error(error, zip_error_text(zip_get_error(z.get()), origin));
            return false;
        }
        return true;
    };

    WriteWatch watch {progress, member_names, {}, {}};
    if (progress) {
        progress->files_total = notebooks.size();
        qint64 total = 0;
        for (const QString& path : notebooks) {
            const auto stamp = platform::file_stamp(platform::encode_path(path));
            watch.before.push_back(total);
            watch.sizes.push_back(stamp ? stamp->size : 0);
            total += watch.sizes.back();
        }
        progress->bytes_total = total;
        // A thousandth of the whole is fine enough for any progress bar and
        // keeps the calls rare.
        zip_register_progress_callback_with_state(
            z.get(), 0.001, [](zip_t*, double fraction, void* w) { static_cast<WriteWatch*>(w)->at(fraction); },
            nullptr, &watch);
        zip_register_cancel_callback_with_state(
            z.get(), [](zip_t*, void* p) { return static_cast<ArchiveProgress*>(p)->cancel.load() ? 1 : 0; }, nullptr,
            progress);
    }
    auto cancelled = [progress] { return progress && progress->cancel.load(); };

    zip_source_t* manifest_source =
        zip_source_buffer(z.get(), manifest_bytes.constData(), static_cast<zip_uint64_t>(manifest_bytes.size()), 0);
    if (!add(manifest_source, ARCHIVE_MANIFEST, std::time(nullptr), temp))
        return std::nullopt;
    for (qsizetype i = 0; i < notebooks.size(); ++i) {
        if (cancelled())
            return std::nullopt;
        const QString& path = notebooks[i];
        // The file source reads the bytes only while the archive is closed
        // below, where a failure no longer names the file; so each file is
        // opened once here to report a missing or unreadable one by name.
        const QByteArray encoded = platform::encode_path(path);
        std::time_t mtime = 0;
        if (const int err = platform::readable_file_mtime(encoded, &mtime)) {
            set_error(error, system_error(err, path));
            return std::nullopt;
        }
        zip_source_t* source = zip_source_file(z.get(), encoded.constData(), 0, -1);
        if (!source) {
            set_error(error, zip_error_text(zip_get_error(z.get()), path));
            return std::nullopt;
        }
        if (!add(source, member_names[i], mtime, path))
            return std::nullopt;
    }
    if (zip_close(z.get()) != 0) {
        if (!cancelled())
            set_error(error, zip_error_text(zip_get_error(z.get()), target));
        return std::nullopt;
    }
    if (cancelled()) {
        // Complete, but no longer wanted: the target stays as it was.
        platform::remove_path(platform::encode_path(temp));
        return std::nullopt;
    }
    (void)z.release();
    if (auto failed = sync_and_rename(temp, target)) {
        set_error(error, *failed);
        return std::nullopt;
    }
    return manifest;
}

std::optional<QStringList> extract_archive(const QString& archive, const QString& folder, QString* error,
                                           ArchiveProgress* progress)
{
    QHash<QString, QString> colors;
    if (const auto manifest = read_archive_manifest(archive)) {
        // A later entry for the same file wins.
        if (const auto members = manifest->document.find("members"); members != manifest->document.end())
            for (CabinetEntry& entry : cabinet_entries(*members))
                colors.insert(std::move(entry.file), std::move(entry.color));
    }

    ZipHandle z = open_for_reading(archive, error);
    if (!z)
        return std::nullopt;
    struct Planned {
        zip_uint64_t index;
        QString flat;
        qint64 size;
        QString name;  // the file written
    };
    std::vector<Planned> plan;
    qint64 total = 0;
    const zip_int64_t count = zip_get_num_entries(z.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        // Strict: names without the UTF-8 flag are code page 437, as the
        // format says, where the library would otherwise guess UTF-8.
        const char* raw = zip_get_name(z.get(), index, ZIP_FL_ENC_STRICT);
        if (!raw) {
            set_error(error, zip_error_text(zip_get_error(z.get()), archive));
            return std::nullopt;
        }
        const auto flat = notebook_member_name(raw);
        if (!flat)
            continue;
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(z.get(), index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
            set_error(error, zip_error_text(zip_get_error(z.get()), archive));
            return std::nullopt;
        }
        if (st.size > static_cast<zip_uint64_t>(MAX_MEMBER_SIZE)) {
            set_error(error,
                      QStringLiteral("Member %1 is too large to unpack (%2 bytes)").arg(repr(*flat)).arg(st.size));
            return std::nullopt;
        }
        total += static_cast<qint64>(st.size);
        if (total > MAX_ARCHIVE_SIZE) {
            set_error(error,
                      QStringLiteral("Archive is too large to unpack (more than %1 bytes): %2")
                          .arg(MAX_ARCHIVE_SIZE)
                          .arg(repr(archive)));
            return std::nullopt;
        }
        plan.push_back({index, *flat, static_cast<qint64>(st.size), {}});
    }
    // Members that flatten to one name are all kept: the later ones get
    // distinct names that no file in the folder has yet.
    QStringList flats;
    for (const Planned& member : plan)
        flats.append(member.flat);
    const QStringList names = distinct_names(flats, [&folder](const QString& candidate) {
        return platform::entry_exists(platform::encode_path(folder + u'/' + candidate));
    });
    for (std::size_t i = 0; i < plan.size(); ++i)
        plan[i].name = names[qsizetype(i)];

    // Held until every file has its place; it first removes what unpackings
    // that were cut short left here.
    const FolderWork work(folder, is_unpack_part_name);

    // Every member goes to a file of its own first; one flush of the file
    // system then makes them all durable before any target is replaced,
    // which costs a fraction of a flush per file.
    if (progress) {
        progress->files_total = qint64(plan.size());
        progress->bytes_total = total;
    }
    std::vector<std::pair<QByteArray, const Planned*>> ready;
    QString failure;
    bool cancelled = false;
    for (const Planned& member : plan) {
        if (progress) {
            if (progress->cancel.load()) {
                cancelled = true;
                break;
            }
            progress->set_current(member.name);
        }
        Unpacked u = unpack_member(z.get(), member.index, member.size, folder + u'/' + member.name, progress);
        if (u.temp.isEmpty()) {
            failure = u.error;
            cancelled = failure.isEmpty();
            break;
        }
        ready.emplace_back(std::move(u.temp), &member);
        if (progress) {
            ++progress->files_done;
            if (progress->after_member)
                progress->after_member();
        }
    }
    if (!ready.empty())
        platform::flush_file_system(platform::encode_path(folder));
    // Members read before a failure still take their places.
    QStringList written;
    std::vector<CabinetEntry> entries;
    for (std::size_t i = 0; i < ready.size(); ++i) {
        const QString target = folder + u'/' + ready[i].second->name;
        if (const int err = platform::rename_path(ready[i].first, platform::encode_path(target))) {
            if (failure.isEmpty())
                failure = system_error(err, target);
            for (std::size_t j = i; j < ready.size(); ++j)
                platform::remove_path(ready[j].first);
            break;
        }
        written.append(target);
        entries.push_back({ready[i].second->name, colors.value(ready[i].second->flat, DEFAULT_CATEGORY_COLOR)});
    }
    // One flush of the folder makes all the renames above durable.
    if (!written.isEmpty())
        platform::flush_folder(platform::encode_path(folder));
    if (!failure.isEmpty()) {
        set_error(error, failure);
        return std::nullopt;
    }

    // A cancelled unpacking files what it wrote, so that the folder's
    // metadata matches the notebooks it holds.
    CabinetMeta meta = load_cabinet(folder);
    meta.files = std::move(entries);
    save_cabinet(folder, meta);
    if (cancelled)
        return std::nullopt;
    return written;
}

}  // namespace voskel
