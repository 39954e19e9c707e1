/*
 * Paints one switcher entry: its text on the left with the matched characters in bold, and its
 * detail on the right. Both come from the model by row, as do the matched positions. The detail is
 * measured and drawn first, and the text gets what is left. sizeHint() does not depend on the
 * entry, which suits a list whose rows are all equally high.
 */
#include "switcher/switcher_delegate.h"

#include "switcher/switcher_model.h"
#include "theme/theme.h"

#include <QFontMetrics>
#include <QPainter>

namespace voskel {
namespace {

constexpr int PAD_X = 10;
constexpr int PAD_Y = 4;

}  // namespace

SwitcherDelegate::SwitcherDelegate(const SwitcherModel& model, QObject* parent)
    : QStyledItemDelegate(parent), _model(model)
{}

QSize SwitcherDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // Measured in bold, the font of matched characters, so that a row keeps its height whether or
    // not anything matches. A bold height of 17 gives a row of 25.
    QFont bold = option.font;
    bold.setBold(true);
    return {200, QFontMetrics(bold).height() + 2 * PAD_Y};
}

void SwitcherDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int row = index.row();
    if (row < 0 || row >= _model.rowCount())
        return;
    const SwitcherItem& item = _model.item_at(row);
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();
    // A disabled entry keeps its grey when chosen: on the accent it would
    // read as one that runs.
    const bool lit = selected && item.enabled;
    painter->fillRect(option.rect, palette_color(lit ? "accent" : selected ? "disabled_bg" : "surface"));
    const QColor ink = !item.enabled ? palette_color("disabled_fg")
        : lit                        ? palette_color("on_accent")
                                     : palette_color("text");
    const QColor muted = lit ? palette_color("on_accent") : palette_color("muted");

    const QRect area = option.rect.adjusted(PAD_X, 0, -PAD_X, 0);
    QFont plain = option.font;
    QFont bold = option.font;
    bold.setBold(true);
    const QFontMetrics plain_metrics(plain);
    const QFontMetrics bold_metrics(bold);

    // The detail first, so the text knows how much room it has.
    int text_right = area.right();
    if (!item.detail.isEmpty()) {
        // The detail gets at most half the width and loses its middle when longer, so both ends of
        // a folder path stay readable.
        const QString detail = plain_metrics.elidedText(item.detail, Qt::ElideMiddle, area.width() / 2);
        const int width = plain_metrics.horizontalAdvance(detail);
        painter->setFont(plain);
        painter->setPen(item.enabled ? muted : palette_color("disabled_fg"));
        painter->drawText(QRect(area.right() - width, area.top(), width, area.height()),
                          Qt::AlignVCenter | Qt::AlignLeft, detail);
        // Leaves a gap of 20 between text and detail. With the right edge at 549 and a detail 60
        // wide, the text must end by 469.
        text_right = area.right() - width - PAD_X * 2;
    }

    // The text in runs of matched and unmatched units, each in its font.
    painter->setClipRect(QRect(area.left(), area.top(), std::max(0, text_right - area.left()), area.height()));
    painter->setPen(ink);
    // Positions are UTF-16 units of the text, and the loop below relies on their ascending order.
    const std::vector<qsizetype> matched = _model.matched(row);
    const QString& text = item.text;
    int x = area.left();
    std::size_t next = 0;
    qsizetype at = 0;
    // Both fonts share one baseline, taken from the bold one, so the runs line up. With a height
    // of 25, ascent 13 and descent 4 it lies 17 below the top.
    const int baseline = area.top() + (area.height() + bold_metrics.ascent() - bold_metrics.descent()) / 2;
    // For `Save all` with matches at 0, 1 and 5 the runs are `Sa` bold, `ve ` plain, `a` bold and
    // `ll` plain. Drawing stops at the first run that would start past the limit; a run that
    // crosses it is cut by the clip rectangle, without an ellipsis.
    while (at < text.size() && x < text_right) {
        const bool hit = next < matched.size() && matched[next] == at;
        qsizetype end = at + 1;
        if (hit) {
            ++next;
            while (end < text.size() && next < matched.size() && matched[next] == end) {
                ++next;
                ++end;
            }
        } else {
            // A plain run reaches to the next match, or to the end of the text when none is left.
            end = next < matched.size() ? matched[next] : text.size();
        }
        // Never split a surrogate pair between two runs.
        if (end < text.size() && text[end].isLowSurrogate())
            ++end;
        const QString run = text.mid(at, end - at);
        painter->setFont(hit ? bold : plain);
        painter->drawText(x, baseline, run);
        // Measured in the font the run was drawn in, or the next run would overlap it or leave a
        // gap.
        x += (hit ? bold_metrics : plain_metrics).horizontalAdvance(run);
        at = end;
        // A run stretched over a surrogate pair may have covered the next match already. Left in
        // place, that position would end the next plain run before its start and move `at`
        // backwards.
        while (next < matched.size() && matched[next] < at)
            ++next;
    }
    // Undoes the clip, font and pen, which would otherwise carry over to the next row.
    painter->restore();
}

}  // namespace voskel
