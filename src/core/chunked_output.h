#pragma once
// Output made a part at a time, so that a file of gigabytes is written
// without first being built in memory: bytes gather in a buffer that goes to
// a sink whenever it passes a megabyte.

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

#include <functional>

namespace voskel {

class ChunkedOutput {
public:
    // Takes the next bytes; gives 0, or an errno that ends the output.
    using Sink = std::function<int(QByteArrayView)>;
    static constexpr qsizetype FLUSH_AT = 1 << 20;

    explicit ChunkedOutput(Sink sink);

    ChunkedOutput& operator<<(QByteArrayView bytes);
    // Text in UTF-8, byte for byte as QString::toUtf8 writes the whole of
    // it, however it is cut into parts: a surrogate pair cut in two is
    // joined. A text ends with end_text().
    void text(QStringView part) { _text(part, false); }
    // The same inside a JSON string literal: only what JSON demands escaped,
    // as append_json_string writes it.
    void json_text(QStringView part) { _text(part, true); }
    void end_text();

    // Hands over what is left; the sink's first error, or 0.
    int finish();
    int error() const { return _error; }

private:
    void _text(QStringView part, bool json);
    void _encode(QStringView part);
    void _flush_if_full();

    Sink _sink;
    QByteArray _buffer;
    int _error = 0;
    bool _json = false;
    char16_t _high = 0;  // a high surrogate that ended the last part
};

// A whole output in memory.
QByteArray collect_output(const std::function<void(ChunkedOutput&)>& write);

}  // namespace voskel
