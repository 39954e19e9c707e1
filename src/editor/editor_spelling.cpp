/*
 * Finds misspelled words on demand and paints waves under them; no word results are kept, only the
 * small wave tile. Painting and the lookup at a place both go through misspelled, which gives
 * nothing until there is a speller and it is ready. When the speller reports a change the viewport
 * is repainted, and that paint asks about the words again.
 */
#include "editor/editor_spelling.h"

#include "editor/words.h"
#include "theme/theme.h"

#include <QPainter>
#include <QPolygonF>
#include <QTextLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace voskel {

EditorSpelling::EditorSpelling(const TextBuffer& buffer, QWidget& viewport) : _buffer(buffer), _viewport(viewport)
{}

void EditorSpelling::set_speller(std::shared_ptr<Speller> speller)
{
    // Setting the same speller again stops here, so the viewport isn't subscribed to it twice.
    if (speller == _speller)
        return;
    _speller = std::move(speller);
    if (_speller) {
        // Loading ended, or a word was added or ignored.
        QWidget* viewport = &_viewport;
        // The callback captures only the widget, not this object, so it doesn't rely on this
        // object's lifetime.
        _speller->subscribe(viewport, [viewport] { viewport->update(); });
    }
    // Also needed when the speller is taken away, so that waves already drawn disappear.
    _viewport.update();
}

std::vector<EditorSpelling::Range> EditorSpelling::misspelled(qsizetype line, qsizetype from, qsizetype to) const
{
    std::vector<Range> out;
    if (!_speller || _speller->state() != Speller::State::ready)
        return out;
    for_each_spelling_word(_buffer, line, from, to, [this, &out](qsizetype start, QStringView word) {
        if (!_speller->is_correct(word))
            out.emplace_back(start, start + word.size());
    });
    return out;
}

std::optional<EditorSpelling::Range> EditorSpelling::misspelled_at(qsizetype offset) const
{
    const qsizetype line = _buffer.line_of(offset);
    const qsizetype line_start = _buffer.line_start(line);
    // A word holding the place starts at most a word's length before it.
    const qsizetype from = std::max(line_start, offset - PersonalWords::MAX_WORD - 1);
    // The end is exclusive, so offset + 1 lets in a word that starts right at the offset. The test
    // includes the word's end: a word at 5 to 9 is found from offset 9 too, with the caret just
    // behind it.
    for (const Range& word : misspelled(line, from, offset + 1))
        if (word.first <= offset && offset <= word.second)
            return word;
    return std::nullopt;
}

// A period is 4 px wide and 3 px high: a zigzag of 2 px each way.
constexpr int WAVE_PERIOD = 4;
constexpr int WAVE_HEIGHT = 3;

const QPixmap& EditorSpelling::_wave(qreal pixel_ratio) const
{
    const QColor colour = palette_color("misspelled");
    // The tile starts null, so the first call makes it; later calls reuse it while colour and
    // ratio hold.
    if (_wave_tile.isNull() || colour != _wave_colour || _wave_tile.devicePixelRatio() != pixel_ratio) {
        _wave_colour = colour;
        // The pixmap is sized in device pixels but drawn in logical ones: at a ratio of 2 it has 8
        // by 6 pixels, and the line below still spans 4 units. It starts and ends at the same
        // height, so tiles side by side join up.
        _wave_tile = QPixmap(QSize(WAVE_PERIOD, WAVE_HEIGHT) * pixel_ratio);
        _wave_tile.setDevicePixelRatio(pixel_ratio);
        _wave_tile.fill(Qt::transparent);
        QPainter p(&_wave_tile);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(colour, 1.0));
        p.drawPolyline(QPolygonF({QPointF(0, 0.5), QPointF(2, 2.5), QPointF(4, 0.5)}));
    }
    return _wave_tile;
}

void EditorSpelling::draw(QPainter& painter, const QTextLayout& layout, qsizetype line, qsizetype start, QPointF origin,
                          const QRectF& clip) const
{
    if (!_speller || _speller->state() != Speller::State::ready)
        return;
    // The rows on screen, and the text they show.
    int first = -1;
    // Both ends are inclusive; first stays -1 when no row reaches the clip, and nothing is drawn.
    int last = -1;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine row = layout.lineAt(i);
        if (origin.y() + row.y() + row.height() < clip.top() || origin.y() + row.y() > clip.bottom())
            continue;
        if (first < 0)
            first = i;
        last = i;
    }
    if (first < 0)
        return;
    const QTextLine top = layout.lineAt(first);
    const QTextLine bottom = layout.lineAt(last);
    // Row positions count from the paragraph's start, so `start` turns them into offsets in the
    // buffer.
    const std::vector<Range> words =
        misspelled(line, start + top.textStart(), start + bottom.textStart() + bottom.textLength());
    if (words.empty())
        return;
    const QPixmap& wave = _wave(painter.device()->devicePixelRatioF());
    for (const auto& [word_start, word_end] : words) {
        // A word wrapped over several rows gets a wave on each: a word at 8 to 14 over rows 0 to
        // 10 and 10 to 20 is drawn as 8 to 10 and 10 to 14.
        for (int i = first; i <= last; ++i) {
            const QTextLine row = layout.lineAt(i);
            const qsizetype row_start = start + row.textStart();
            const qsizetype row_end = row_start + row.textLength();
            const qsizetype from = std::max(word_start, row_start);
            const qsizetype to = std::min(word_end, row_end);
            if (from >= to)
                continue;
            // Back to positions within the layout. In right-to-left text the word's end lies left
            // of its start, hence the min and max below.
            const qreal x1 = row.cursorToX(int(from - start));
            const qreal x2 = row.cursorToX(int(to - start));
            const qreal left = origin.x() + std::min(x1, x2);
            const qreal right = origin.x() + std::max(x1, x2);
            // In the row's descent, below the underline's place.
            const qreal top = std::round(origin.y() + row.y() + row.ascent() + std::max(1.0, row.descent() / 2 - 1));
            // Rounded to whole units so the wave keeps an even look. A descent of 6 puts it 2
            // below the baseline; a small one, such as 3, still leaves 1.
            painter.drawTiledPixmap(QRectF(std::round(left), top, std::round(right - left), WAVE_HEIGHT), wave);
        }
    }
}

}  // namespace voskel
