#pragma once
// The look shared by every window: the palette, the interface fonts, the
// widget styles and the rounded button images. Built once per process on the
// application root; every window takes the same instance, so a second window
// costs no styling work.

#include "theme/generated_images.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QSize>
#include <QString>

#include <array>

class QWidget;
class QLabel;
class QFrame;
class QMenu;
class QPushButton;
class QTreeView;

namespace voskel {

class ButtonStyle;

// A colour of the palette by its name ("window", "surface", "accent", ...).
// Unknown names are a programming error and give black.
QColor palette_color(const char* name);
QString palette_hex(const char* name);

// The rounded push-button looks, and their four faces in the order the
// images are kept.
enum class ButtonKind { Primary, Tool, Nav, Glyph };
enum class ButtonState { Normal, Hover, Pressed, Disabled };

// Label looks besides the plain one.
enum class LabelStyle { Plain, Muted, Section, Path, Fold };

inline constexpr int BUTTON_RADIUS = 7;

// The height of a row in the program's trees.
inline constexpr int TREE_ROW_HEIGHT = 23;

class Theme {
public:
    // The process's one theme; the first call builds it.
    static Theme& ensure();

    QFont tab_font;
    QFont ui_font;
    QFont glyph_font;
    // False when the rounded Primary look could not be built; the buttons
    // then take a plain bordered look.
    bool has_round_buttons = false;

    // Named widget styles.
    void style_muted(QLabel* label) const;
    void style_label(QLabel* label, LabelStyle style) const;
    void style_frame(QFrame* frame) const;  // Toolbar and Status frames, plain frames
    void style_sidebar(QFrame* frame) const;
    void style_tree(QTreeView* tree) const;
    void style_button(QPushButton* button, ButtonKind kind) const;
    QFrame* make_rule(Qt::Orientation orientation, QWidget* parent) const;
    // A popup menu in the palette's look, a child of `parent`. No menu of the
    // program has a tear-off entry.
    QMenu* styled_menu(QWidget* parent, bool tear_off = false) const;

    // The image a button look shows in a state (20 x 30, drawn over `window`).
    const QImage& button_image(ButtonKind kind, ButtonState state) const;

    // The sidebar's generated pictures and row tints, made on first use and
    // kept for the process (see GeneratedImages).
    QString tint(const ColourName& colour, double mix = 0.86) const { return GeneratedImages::tint(colour, mix); }
    const QImage& check_image(const ColourName& colour, bool ticked) const
    {
        return _generated.check_image(colour, ticked);
    }
    const QImage& folder_image(const ColourName& colour, bool selected) const
    {
        return _generated.folder_image(colour, selected);
    }
    const QImage& swatch(const QString& colour) const { return _generated.swatch(colour); }
    GeneratedImages& images() const { return _generated; }

    // Whether (x, y) lies in the rounded rectangle (0, 0)-(w, h) of corner
    // radius r; the boundary counts as inside.
    static bool _rr_contains(double x, double y, double w, double h, double r);
    // One button image: each pixel the mix of s x s samples, each of them
    // background, edge or fill, channels rounded down.
    static QImage _rounded_image(const QColor& fill, const QColor& edge, const QColor& background,
                                 double radius = BUTTON_RADIUS, double border = 1.3, int height = 30, int samples = 3);
    // Red, green and blue of "#rrggbb"; leading '#' characters are ignored.
    static std::array<int, 3> _rgb(const QString& hex);

private:
    Theme();
    void _build_buttons();

    std::array<std::array<QImage, 4>, 4> _images;
    std::array<ButtonStyle*, 4> _button_styles {};
    // Caches filled on demand by const users of the one shared theme.
    mutable GeneratedImages _generated;
};

// A font asked for by family, with a style hint so that a missing family is
// replaced by the system's font of the same kind.
QFont hinted_font(const QString& family, int point_size, QFont::StyleHint hint);

}  // namespace voskel
