#include "library_search/notebook_scan.h"

#include "core/markdown.h"
#include "core/notebook_format.h"
#include "core/system_error.h"
#include "library_search/json_tab_reader.h"
#include "library_search/text_tab_reader.h"
#include "platform/posix_file.h"

#include <functional>
#include <optional>

namespace voskel {

namespace {

// One pass over the bytes, chunk by chunk; `chunk` returning false ends it
// early. Gives 0, or the errno of a read that failed.
using Pass = std::function<int(const std::function<bool(QByteArrayView)>& chunk)>;

// Where the first byte after white space is, and whether it opens an
// object; nothing when the bytes are all white space.
std::optional<bool> opens_object(QByteArrayView bytes)
{
    for (char c : bytes) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            continue;
        return c == '{';
    }
    return std::nullopt;
}

// The tabs the program opens the file with, read whole by its own reader
// and handed on as the streaming readers would hand them.
ScanResult hand_on_opened(const Pass& pass, const QString& path, TabTextSink& sink)
{
    QByteArray bytes;
    const int err = pass([&bytes](QByteArrayView chunk) {
        bytes.append(chunk);
        return true;
    });
    if (err)
        return {ScanOutcome::Unreadable, system_error(err, path)};
    const ParsedNotebook opened = parse_notebook_bytes(std::move(bytes), path);
    for (std::size_t i = 0; i < opened.tabs.size(); ++i) {
        sink.begin_tab(int(i));
        const QByteArray text = opened.tabs[i].content.toUtf8();
        QByteArray pending;
        for (qsizetype at = 0; at < text.size(); at += TEXT_BLOCK) {
            pending.append(text.sliced(at, std::min(TEXT_BLOCK, text.size() - at)));
            if (!hand_on_lines(sink, pending, false))
                return {ScanOutcome::Stopped, {}};
        }
        if (!hand_on_lines(sink, pending, true))
            return {ScanOutcome::Stopped, {}};
        sink.end_tab(opened.tabs[i].name);
    }
    return {};
}

ScanResult scan(const Pass& pass, const QString& path, TabTextSink& sink)
{
    // One pass for a notebook document: its first byte says it may be one,
    // and the reader takes every chunk from the start. The first bytes are
    // kept aside: a NUL there means no text.
    QByteArray head;
    std::optional<bool> document;
    JsonTabReader json(sink);
    int err = pass([&](QByteArrayView chunk) {
        if (head.size() < TEXT_PROBE_BYTES)
            head.append(chunk.first(std::min(chunk.size(), TEXT_PROBE_BYTES - head.size())));
        if (!document)
            document = opens_object(chunk);
        if (document && !*document)
            return head.size() < TEXT_PROBE_BYTES;
        return json.feed(chunk);
    });
    if (json.stopped())
        return {ScanOutcome::Stopped, {}};
    if (err && err != ECANCELED)
        return {ScanOutcome::Unreadable, system_error(err, path)};
    if (document && *document) {
        if (json.finish())
            return {};
        sink.restart();
        if (json.needs_whole_read())
            return hand_on_opened(pass, path, sink);
    }
    if (head.contains('\0'))
        return {ScanOutcome::NotText, QStringLiteral("not a text file")};

    // Markers decide the form, so they are looked for before anything is
    // handed on (a marker may straddle two chunks).
    const QByteArray marker = MD_MARKER_OPEN.toUtf8();
    bool marked = false;
    QByteArray carry;
    err = pass([&](QByteArrayView chunk) {
        const QByteArray joined = carry + chunk.first(std::min(chunk.size(), marker.size())).toByteArray();
        marked = joined.contains(marker) || chunk.contains(marker);
        carry = (chunk.size() >= marker.size() ? chunk.toByteArray() : carry + chunk.toByteArray())
                    .right(marker.size() - 1);
        return !marked;
    });
    if (err && err != ECANCELED)
        return {ScanOutcome::Unreadable, system_error(err, path)};

    for (bool as_markdown : {marked, false}) {
        TextTabReader text(sink, path, as_markdown);
        bool stopped = false;
        err = pass([&](QByteArrayView chunk) { return !(stopped = !text.feed(chunk)); });
        if (text.needs_whole_read()) {
            sink.restart();
            return hand_on_opened(pass, path, sink);
        }
        if (stopped)
            return {ScanOutcome::Stopped, {}};
        if (err && err != ECANCELED)
            return {ScanOutcome::Unreadable, system_error(err, path)};
        text.finish();
        if (!as_markdown || text.saw_marker())
            break;
        sink.restart();
    }
    return {};
}

}  // namespace

ScanResult scan_notebook_file(const QString& path, TabTextSink& sink)
{
    const QByteArray native = platform::encode_path(path);
    const Pass pass = [&native](const std::function<bool(QByteArrayView)>& chunk) {
        int err = 0;
        platform::read_file_chunks(native, -1, &err, [&](QByteArrayView bytes, qint64) { return chunk(bytes); });
        return err;
    };
    return scan(pass, path, sink);
}

ScanResult scan_notebook_bytes(QByteArrayView bytes, const QString& path, TabTextSink& sink, qsizetype chunk)
{
    chunk = std::max<qsizetype>(chunk, 1);
    const Pass pass = [&](const std::function<bool(QByteArrayView)>& take) {
        for (qsizetype at = 0; at < bytes.size(); at += chunk)
            if (!take(bytes.sliced(at, std::min(chunk, bytes.size() - at))))
                return ECANCELED;
        return 0;
    };
    return scan(pass, path, sink);
}

}  // namespace voskel
