#pragma once
// The look shared by every window: the palette, the interface fonts, the
// widget styles and the rounded button images. Built once per process on the
// application root; every window takes the same instance, so a second window
// costs no styling work. It shows one of two schemes, light or dark, and
// switching repaints every window at once.

#include "theme/generated_images.h"
#include "theme/theme_followers.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPalette>
#include <QSize>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

class QWidget;
class QLabel;
class QFrame;
class QMenu;
class QPushButton;
class QTreeView;

namespace voskel {

class ButtonStyle;

// The two looks, and what the user chose in View > Theme: one of them, or
// whatever the desktop prefers.
enum class ColourScheme { Light, Dark };
enum class ThemeChoice { Light, Dark, Desktop };
// As the settings keep it: "light", "dark", "desktop"; anything else is Desktop.
QString theme_choice_name(ThemeChoice choice);
ThemeChoice theme_choice_from(const QString& name);

// A colour of the shown scheme's palette by its name ("window", "surface",
// "accent", ...). Unknown names are a programming error and give black.
QColor palette_color(const char* name);
QString palette_hex(const char* name);
// The same in a given scheme.
QString palette_hex(const char* name, ColourScheme scheme);
// Every name the palette has, each with a colour in both schemes.
QStringList palette_roles();
// A category colour (its hex value in the category table) as the shown
// scheme draws it.
QString shown_category_hex(const QString& hex);
QString shown_category_hex(const QString& hex, ColourScheme scheme);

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

    // The scheme shown now, and what decides it: the user's choice and, for
    // Desktop, the desktop's preference (nothing while it has given none,
    // which shows the light scheme).
    ColourScheme scheme() const;
    ThemeChoice choice() const { return _choice; }
    std::optional<ColourScheme> desktop_scheme() const { return _desktop; }
    ColourScheme wanted_scheme() const;
    // Either may change the scheme: the application palette, the button
    // images, every follower below and every window's paint follow at once.
    void set_choice(ThemeChoice choice);
    void set_desktop_scheme(std::optional<ColourScheme> scheme);

    // Runs `apply` now and after every change of the scheme, as long as
    // `context` lives: how a widget that sets colours of its own keeps up.
    void follow(QObject* context, std::function<void()> apply) const;
    // The same without the first run.
    void on_scheme(QObject* context, std::function<void()> apply) const;
    // One palette role of a widget, kept in a palette colour.
    void follow_role(QWidget* widget, QPalette::ColorRole role, const char* name) const;
    // Runs `apply` after every change of the choice (the menus' ticks).
    void on_choice(QObject* context, std::function<void()> apply) const;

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
    // The style sheet of those menus in the shown scheme.
    static QString menu_sheet();

    // The image a button look shows in a state (20 x 30, drawn over `window`).
    const QImage& button_image(ButtonKind kind, ButtonState state) const;

    // The sidebar's generated pictures and row tints, made on first use and
    // kept for the process (see GeneratedImages), one set per scheme.
    QString tint(const ColourName& colour, double mix = 0.86) const { return GeneratedImages::tint(colour, mix); }
    const QImage& check_image(const ColourName& colour, bool ticked) const
    {
        return images().check_image(colour, ticked);
    }
    const QImage& folder_image(const ColourName& colour, bool selected) const
    {
        return images().folder_image(colour, selected);
    }
    const QImage& swatch(const QString& colour) const { return images().swatch(colour); }
    GeneratedImages& images() const { return _generated[std::size_t(scheme())]; }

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
    void _apply_application_palette() const;
    void _apply_scheme();

    // By scheme, kind and state; a scheme's are made when it is first shown.
    std::array<std::array<std::array<QImage, 4>, 4>, 2> _images;
    std::array<ButtonStyle*, 4> _button_styles {};
    // Caches filled on demand by const users of the one shared theme.
    mutable std::array<GeneratedImages, 2> _generated;
    ThemeChoice _choice = ThemeChoice::Desktop;
    std::optional<ColourScheme> _desktop;
    mutable ThemeFollowers _scheme_followers;
    mutable ThemeFollowers _choice_followers;
};

// A font asked for by family, with a style hint so that a missing family is
// replaced by the system's font of the same kind.
QFont hinted_font(const QString& family, int point_size, QFont::StyleHint hint);

}  // namespace voskel
