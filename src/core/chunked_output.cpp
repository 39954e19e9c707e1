#include "core/chunked_output.h"

#include "core/json_text.h"

#include <utility>

namespace voskel {
namespace {

// Units converted at a time, so a part of gigabytes needs no copy its size.
constexpr qsizetype SLICE = 1 << 16;

}  // namespace

ChunkedOutput::ChunkedOutput(Sink sink) : _sink(std::move(sink))
{
    _buffer.reserve(FLUSH_AT + SLICE * 6);
}

ChunkedOutput& ChunkedOutput::operator<<(QByteArrayView bytes)
{
    if (bytes.size() >= FLUSH_AT) {
        // Big enough to go as it is, without a copy.
        if (!finish())
            _error = _sink(bytes);
        return *this;
    }
    _buffer.append(bytes);
    _flush_if_full();
    return *this;
}

void ChunkedOutput::_text(QStringView part, bool json)
{
    _json = json;
    if (part.isEmpty())
        return;
    if (_high) {
        // The pair's second half, or a lone surrogate written as the
        // conversion of the whole would write it.
        const char16_t pair[2] = {std::exchange(_high, char16_t(0)), part.front().unicode()};
        const bool joined = QChar::isLowSurrogate(pair[1]);
        _encode(QStringView(pair, joined ? 2 : 1));
        if (joined)
            part = part.sliced(1);
    }
    if (!part.isEmpty() && part.back().isHighSurrogate()) {
        _high = part.back().unicode();
        part.chop(1);
    }
    while (!part.isEmpty() && !_error) {
        qsizetype n = std::min(part.size(), SLICE);
        if (n < part.size() && part[n - 1].isHighSurrogate())
            --n;
        _encode(part.first(n));
        part = part.sliced(n);
    }
}

void ChunkedOutput::end_text()
{
    if (_high)
        _encode(QStringView(&std::as_const(_high), 1));
    _high = 0;
}

void ChunkedOutput::_encode(QStringView part)
{
    const QByteArray utf8 = part.toUtf8();
    if (_json)
        append_json_escaped(_buffer, utf8);
    else
        _buffer += utf8;
    _flush_if_full();
}

void ChunkedOutput::_flush_if_full()
{
    if (_buffer.size() >= FLUSH_AT)
        finish();
}

int ChunkedOutput::finish()
{
    if (!_error && !_buffer.isEmpty())
        _error = _sink(_buffer);
    _buffer.truncate(0);  // keeps its room for the next chunk
    return _error;
}

QByteArray collect_output(const std::function<void(ChunkedOutput&)>& write)
{
    QByteArray all;
    ChunkedOutput out([&all](QByteArrayView bytes) {
        all += bytes;
        return 0;
    });
    write(out);
    out.finish();
    return all;
}

}  // namespace voskel
