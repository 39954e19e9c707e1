/*
 * Paints the small icons into 32-bit images and caches them by colour and state. The image and
 * icon calls for a picture share one private builder, which draws only when its map has no entry,
 * so both use the same entry. References stay good because a std::map does not move its elements
 * as others are added. Colours are read at drawing time and not refreshed, so an object serves
 * only the scheme that was shown when it was filled.
 */
#include "theme/generated_images.h"

#include "core/constants.h"
#include "theme/theme.h"

#include <QPixmap>

namespace voskel {
namespace {

QRgb rgb_of(const QString& hex)
{
    const auto c = Theme::_rgb(hex);
    return qRgb(c[0], c[1], c[2]);
}

// The shade is found by the table's hex, so the name is looked up first. Only a missing name takes
// the default; an empty one is looked up as it is.
QRgb colour_rgb(const ColourName& colour)
{
    return rgb_of(shown_category_hex(category_color_hex(colour.value_or(DEFAULT_CATEGORY_COLOR))));
}

// The "white" of the pictures: the inside of an empty box or folder and the
// tick, which in the dark scheme is the dark face of the controls.
QRgb paper()
{
    return rgb_of(palette_hex("surface"));
}

// What the 14-pixel pictures stand on: the row tint of a named colour, else
// the plain sidebar.
QRgb background_of(const ColourName& colour)
{
    if (colour && !colour->isEmpty())
        return rgb_of(GeneratedImages::tint(colour));
    return rgb_of(palette_hex("sidebar"));
}

QImage filled(int size, QRgb colour)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Checks no bounds: x and y must lie within the image. The cast relies on the four-byte pixels
// that `filled` makes.
void put(QImage& image, int x, int y, QRgb colour)
{
    reinterpret_cast<QRgb*>(image.scanLine(y))[x] = colour;
}

}  // namespace

QString GeneratedImages::tint(const ColourName& colour, double mix)
{
    const auto c = Theme::_rgb(shown_category_hex(category_color_hex(colour.value_or(DEFAULT_CATEGORY_COLOR))));
    // The light scheme fades towards white; the dark one towards its sidebar.
    const auto base = Theme::_rgb(palette_hex("tint_base"));
    QString out = QStringLiteral("#");
    for (std::size_t i = 0; i < c.size(); ++i) {
        const int channel = c[i];
        // With a channel of 1d (29), a base of ff (255) and mix 0.86: 29 + 226 * 0.86 = 223.36,
        // cut to 223 and written as "df". The zero padding keeps values below 16 at two digits.
        const int value = int(channel + (base[i] - channel) * mix);
        out += QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0'));
    }
    return out;
}

GeneratedImages::Picture& GeneratedImages::_check(const ColourName& colour, bool ticked)
{
    const Key key {colour, ticked};
    if (auto found = _checks.find(key); found != _checks.end())
        return found->second;
    const QRgb k = colour_rgb(colour), w = paper();
    QImage image = filled(14, background_of(colour));
    for (int y = 1; y <= 12; ++y)
        for (int x = 1; x <= 12; ++x) {
            // The test below reads as (edge || ticked): a ticked box is filled before the tick
            // goes on. Rows and columns 0 and 13 stay background.
            const bool edge = x == 1 || x == 12 || y == 1 || y == 12;
            put(image, x, y, edge || ticked ? k : w);
        }
    if (ticked) {
        // Each point is drawn with the pixel above it, so the tick is two pixels thick, down to
        // (6, 9) and up to (10, 5).
        static constexpr int TICK[][2] = {{4, 7}, {5, 8}, {6, 9}, {7, 8}, {8, 7}, {9, 6}, {10, 5}};
        for (const auto& p : TICK) {
            put(image, p[0], p[1], w);
            put(image, p[0], p[1] - 1, w);
        }
    }
    Picture& made = _checks[key];
    made.image = std::move(image);
    return made;
}

GeneratedImages::Picture& GeneratedImages::_folder(const ColourName& colour, bool selected)
{
    const Key key {colour, selected};
    if (auto found = _folders.find(key); found != _folders.end())
        return found->second;
    const QRgb k = colour_rgb(colour);
    const QRgb inside = selected ? k : paper();
    QImage image = filled(14, background_of(colour));
    // The tab: its top edge is on row 1, and row 2 below it is left open into the body.
    for (int x = 2; x <= 6; ++x) {
        put(image, x, 1, k);
        put(image, x, 2, inside);
    }
    for (int x = 7; x <= 12; ++x)
        put(image, x, 2, k);
    for (int y = 2; y <= 11; ++y) {
        put(image, 1, y, k);
        put(image, 12, y, k);
    }
    for (int x = 1; x <= 12; ++x)
        put(image, x, 12, k);
    for (int y = 3; y <= 11; ++y)
        for (int x = 2; x <= 11; ++x)
            put(image, x, y, inside);
    Picture& made = _folders[key];
    made.image = std::move(image);
    return made;
}

GeneratedImages::Picture& GeneratedImages::_swatch(const QString& colour)
{
    if (auto found = _swatches.find(colour); found != _swatches.end())
        return found->second;
    const QRgb k = colour_rgb(colour);
    QImage image = filled(12, rgb_of(palette_hex("sidebar")));
    for (int y = 2; y <= 9; ++y)
        for (int x = 1; x <= 10; ++x)
            put(image, x, y, k);
    Picture& made = _swatches[colour];
    made.image = std::move(image);
    return made;
}

const QImage& GeneratedImages::check_image(const ColourName& colour, bool ticked)
{
    return _check(colour, ticked).image;
}

const QImage& GeneratedImages::folder_image(const ColourName& colour, bool selected)
{
    return _folder(colour, selected).image;
}

const QImage& GeneratedImages::swatch(const QString& colour)
{
    return _swatch(colour).image;
}

namespace {

const QIcon& icon_of(QImage& image, QIcon& icon)
{
    // The icon is made on first request, as a QPixmap needs the GUI application to exist.
    if (icon.isNull())
        icon = QIcon(QPixmap::fromImage(image));
    return icon;
}

}  // namespace

const QIcon& GeneratedImages::check_icon(const ColourName& colour, bool ticked)
{
    Picture& p = _check(colour, ticked);
    return icon_of(p.image, p.icon);
}

const QIcon& GeneratedImages::folder_icon(const ColourName& colour, bool selected)
{
    Picture& p = _folder(colour, selected);
    return icon_of(p.image, p.icon);
}

const QIcon& GeneratedImages::swatch_icon(const QString& colour)
{
    Picture& p = _swatch(colour);
    return icon_of(p.image, p.icon);
}

}  // namespace voskel
