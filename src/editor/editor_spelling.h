#pragma once
// The editor's spelling: it owns the speller the view checks its words
// with (none when spelling is off), finds the misspelled words of the rows
// being painted, and only those, draws a wave under each, and names the
// misspelled word at a place for the context menu.

#include "editor/speller.h"
#include "editor/text_buffer.h"

#include <QColor>
#include <QPixmap>
#include <QRectF>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QPainter;
class QTextLayout;
class QWidget;

namespace voskel {

// The context menu's spelling entries.
inline const QString ADD_TO_DICTIONARY = QStringLiteral("Add to dictionary");
inline const QString IGNORE_WORD = QStringLiteral("Ignore");
inline const QString NO_SUGGESTIONS = QStringLiteral("No suggestions");

class EditorSpelling {
public:
    using Range = std::pair<qsizetype, qsizetype>;

    // `viewport` is painted again when the speller's answers change.
    EditorSpelling(const TextBuffer& buffer, QWidget& viewport);

    void set_speller(std::shared_ptr<Speller> speller);
    Speller* speller() const { return _speller.get(); }

    // The misspelled words that start in [from, to) of `line`.
    std::vector<Range> misspelled(qsizetype line, qsizetype from, qsizetype to) const;
    // The misspelled word at `offset` or just before it.
    std::optional<Range> misspelled_at(qsizetype offset) const;

    // Waves under the misspelled words of a paragraph of `line` that starts
    // at `start`, laid out in `layout` and drawn at `origin`, in its rows
    // that reach into `clip`.
    void draw(QPainter& painter, const QTextLayout& layout, qsizetype line, qsizetype start, QPointF origin,
              const QRectF& clip) const;

private:
    // One period of the wave, in the palette's colour, made again when the
    // colour or the screen's pixel ratio changes.
    const QPixmap& _wave(qreal pixel_ratio) const;

    const TextBuffer& _buffer;
    QWidget& _viewport;
    std::shared_ptr<Speller> _speller;
    mutable QPixmap _wave_tile;
    mutable QColor _wave_colour;
};

}  // namespace voskel
