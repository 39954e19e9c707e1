/*
 * Writes a file by filling a temporary one in the same folder and renaming it over the target, and
 * reads files whole or decoded chunk by chunk. The write that takes a byte array wraps the one
 * that takes a callback, so both follow the same steps. Failures arrive from the platform layer as
 * error numbers and leave as text, with a cancelled read kept apart as READ_CANCELLED.
 */
#include "core/atomic_file.h"

#include "core/system_error.h"
#include "platform/posix_file.h"

#include <QCryptographicHash>
#include <QFile>

#include <cerrno>

namespace voskel {
namespace {

QString read_error(int err, const QString& path)
{
    return err == ECANCELED ? READ_CANCELLED : system_error(err, path);
}

}  // namespace

QByteArray temporary_sibling(const QByteArray& target, int room)
{
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray name = target.mid(slash + 1);
    // The 4 is the length of ".tmp". With a limit of 255 and no extra room, a name of 251 bytes
    // still fits, while one of 252 gets the hidden name of 1 + 16 + 4 = 21 bytes.
    if (name.size() + 4 + room <= platform::longest_name(platform::folder_of(target)))
        return target + ".tmp";
    // Made from the name, so that a leftover of an interrupted save is the
    // file the next save of the same target starts by replacing.
    const QByteArray digest = QCryptographicHash::hash(name, QCryptographicHash::Sha256).toHex().left(16);
    return target.left(slash + 1) + '.' + digest + ".tmp";
}

std::optional<QString> atomic_write(const QString& path, const QByteArray& data, AtLink at_link)
{
    return atomic_write(
        path, [&data](ChunkedOutput& out) { out << data; }, at_link);
}

std::optional<QString> atomic_write(const QString& path, const std::function<void(ChunkedOutput&)>& write,
                                    AtLink at_link)
{
    const bool follow = at_link == AtLink::Follow;
    // Links are resolved before the temporary name is made, so that it lies in the real file's
    // folder and the rename replaces that file, not the link.
    const QByteArray target =
        follow ? platform::resolve_links(platform::encode_path(path)) : platform::encode_path(path);
    const QByteArray tmp = temporary_sibling(target);
    const QString tmp_name = platform::decode_path(tmp);

    platform::FileDescriptor fd;
    for (int attempt = 0; attempt < 2; ++attempt) {
        fd = platform::create_new_file(tmp, 0666);
        if (fd || errno != EEXIST || attempt == 1)
            break;
        // A leftover from an interrupted save, or something planted there:
        // unlink removes the entry itself, never what a link points to.
        if (platform::remove_path(tmp) != 0)
            break;
    }
    if (!fd)
        return system_error(errno, tmp_name);

    auto fail = [&](int err) -> std::optional<QString> {
        fd = {};
        platform::remove_path(tmp);
        return system_error(err, tmp_name);
    };

    // The permission bits are set before the first byte is written, so the content does not sit
    // under the wider creation mode. When no bits are found, that mode stays.
    if (const auto mode = platform::file_permission_bits(target, follow))
        if (const int err = platform::set_permission_bits(fd.get(), *mode))
            return fail(err);
    ChunkedOutput out(
        [&fd](QByteArrayView bytes) { return platform::write_all(fd.get(), bytes.data(), bytes.size()); });
    write(out);
    // `out` remembers a failed sink call, so this check also catches errors from inside `write`.
    if (const int err = out.finish())
        return fail(err);
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    if (const int err = platform::sync_file(fd.get()))
        return fail(err);
    if (const int err = fd.close())
        return fail(err);
    if (const int err = platform::durable_rename(tmp, target)) {
        platform::remove_path(tmp);
        return system_error(err, path);
    }
    return std::nullopt;
}

std::optional<QByteArray> read_whole_file(const QString& path, QString* error, qint64 limit,
                                          const ReadProgress& progress)
{
    int err = 0;
    auto data = platform::read_file(platform::encode_path(path), limit, &err, progress);
    if (!data && error)
        *error = read_error(err, path);
    return data;
}

std::optional<UserText> read_user_text(const QString& path, QString* error, const ReadProgress& progress)
{
    // Texts from this many bytes on are counted as they are decoded.
    constexpr qint64 BIG_TEXT = qint64(1) << 20;
    std::optional<TextDecoder> decoder;
    qint64 done = 0;
    int err = 0;
    const bool read =
        platform::read_file_chunks(platform::encode_path(path), -1, &err, [&](QByteArrayView chunk, qint64 size) {
            // The size is known only when the first chunk arrives. If none comes, no decoder is
            // made and the result is an empty text without a tally.
            if (!decoder)
                decoder.emplace(size, size >= BIG_TEXT);
            decoder->feed(chunk);
            done += chunk.size();
            return !progress || progress(done, size);
        });
    if (!read) {
        if (error)
            *error = read_error(err, path);
        return std::nullopt;
    }
    UserText out;
    if (decoder) {
        out.text = decoder->finish();
        out.tally = decoder->tally();
    }
    return out;
}

}  // namespace voskel
