/*
 * Turns raw bytes, in chunks of any size, into tabs handed to a sink. feed() makes every line end
 * an LF and passes the text to _take(), which gathers plain text straight into _out but cuts
 * marked text into lines for _line(), where a marker closes one section and opens the next.
 * _flush() hands _out on in blocks. Once _stopped is set, by the sink or by too much held white
 * space, later chunks are refused. finish() has to follow the last chunk, since it closes the last
 * tab.
 */
#include "library_search/text_tab_reader.h"

#include "core/markdown.h"
#include "core/text.h"

#include <QStringDecoder>

namespace voskel {

namespace {

constexpr qsizetype MOST_HELD = qsizetype(64) << 10;

bool has_ink(QByteArrayView line)
{
    // A byte-order mark is a character here, as in the opened text.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(line);
    for (QChar c : text)
        if (!is_white(c.unicode()))
            return true;
    return false;
}

}  // namespace

TextTabReader::TextTabReader(TabTextSink& sink, const QString& path, bool marked)
    : _sink(sink), _path(path), _marked(marked)
{
    if (!_marked) {
        _sink.begin_tab(0);
        _in_tab = true;
    }
}

bool TextTabReader::feed(QByteArrayView bytes)
{
    if (_stopped)
        return false;
    // Line ends as opening makes them: CR LF and a lone CR are one LF.
    if (!_cr_pending && !bytes.contains('\r'))
        return _take(bytes);
    QByteArray normal;
    normal.reserve(bytes.size() + 1);
    qsizetype from = 0;
    // A CR that ended the last chunk becomes its LF only now: "a\r" then "\nb" gives "a" and
    // "\nb", one line end and not two.
    if (_cr_pending) {
        normal.append('\n');
        if (!bytes.isEmpty() && bytes[0] == '\n')
            from = 1;
        _cr_pending = false;
    }
    for (qsizetype cr = bytes.indexOf('\r', from); cr >= 0; cr = bytes.indexOf('\r', from)) {
        normal.append(bytes.sliced(from, cr - from));
        if (cr + 1 == bytes.size()) {
            _cr_pending = true;
            from = bytes.size();
            break;
        }
        normal.append('\n');
        from = cr + (bytes[cr + 1] == '\n' ? 2 : 1);
    }
    if (from < bytes.size())
        normal.append(bytes.sliced(from));
    return _take(normal);
}

bool TextTabReader::_take(QByteArrayView text)
{
    if (!_marked) {
        _out.append(text);
        return _flush(false);
    }
    while (!text.isEmpty() && !_stopped) {
        const qsizetype feed = text.indexOf('\n');
        if (feed < 0) {
            _partial.append(text);
            // An overlong line goes on in parts without an LF, so _partial cannot grow with the
            // line.
            if (_partial.size() >= LONGEST_LINE_PART) {
                _line(_partial, false);
                _partial.clear();
            }
            break;
        }
        if (_partial.isEmpty()) {
            _line(text.first(feed), true);
        } else {
            _partial.append(text.first(feed));
            _line(_partial, true);
            _partial.clear();
        }
        text = text.sliced(feed + 1);
    }
    return !_stopped;
}

bool TextTabReader::_line(QByteArrayView line, bool ended)
{
    static const QByteArray MARKER_OPEN = MD_MARKER_OPEN.toUtf8();
    if (line.startsWith(MARKER_OPEN)) {
        const QString text = QString::fromUtf8(line);
        if (is_marker(text)) {
            // The old section closes first, as it still needs the old _name and _named. It also
            // raises _tabs, so a nameless marker after two tabs gives "Note3".
            _end_section();
            const QString label = marker_name(text);
            const qsizetype sep = label.indexOf(MD_CATEGORY_SEPARATOR);
            _name = sep >= 0 ? strip(QStringView(label).left(sep)) : label;
            if (_name.isEmpty())
                _name = QStringLiteral("Note%1").arg(_tabs + 1);
            _named = true;
            _leading = true;
            return true;
        }
    }
    // The section's text starts after its empty lines.
    if (_leading && ended && line.isEmpty())
        return true;
    _leading = false;
    if (!_in_tab) {
        if (!_named && !has_ink(line)) {
            // Setting both flags makes feed() give false while needs_whole_read() tells this from
            // a stop by the sink.
            if (_held.size() + line.size() >= MOST_HELD) {
                _whole_read = _stopped = true;
                return false;
            }
            _held.append(line);
            if (ended)
                _held.append('\n');
            return true;
        }
        _sink.begin_tab(_tabs);
        _in_tab = true;
        // The held lines go ahead of the first one with ink, which keeps the tab's line numbers
        // right.
        _out.append(_held);
        _held.clear();
    }
    _out.append(line);
    if (ended)
        _out.append('\n');
    return _flush(false);
}

void TextTabReader::_end_section()
{
    // White space still held here never became a tab and is dropped.
    _held.clear();
    if (_named && !_in_tab) {
        // A marked tab with nothing in it is a tab all the same.
        _sink.begin_tab(_tabs);
        _in_tab = true;
    }
    if (!_in_tab)
        return;
    // _out is shared by all tabs, so its unended last line must leave before the tab ends.
    _flush(true);
    _sink.end_tab(_named ? _name : QStringLiteral("Intro"));
    ++_tabs;
    _in_tab = false;
}

bool TextTabReader::_flush(bool all)
{
    if (_stopped)
        return false;
    if ((all || _out.size() >= TEXT_BLOCK) && !hand_on_lines(_sink, _out, all))
        _stopped = true;
    return !_stopped;
}

void TextTabReader::finish()
{
    if (_stopped)
        return;
    // The owed LF comes first because it may end the line in _partial.
    if (_cr_pending) {
        _cr_pending = false;
        _take("\n");
    }
    if (!_marked) {
        _flush(true);
        const QString stem = file_stem(_path);
        _sink.end_tab(stem.isEmpty() ? QStringLiteral("Note1") : stem);
        return;
    }
    // A last line without an LF may itself be a marker; _end_section() then gives its empty tab.
    if (!_partial.isEmpty()) {
        _line(_partial, false);
        _partial.clear();
    }
    _end_section();
}

}  // namespace voskel
