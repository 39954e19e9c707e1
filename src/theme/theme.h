#pragma once
// The look shared by every window: the palette, the interface fonts and the
// widget styles. Built once per process on the application root; every window
// takes the same instance.

#include <QColor>
#include <QFont>
#include <QString>

class QWidget;
class QLabel;
class QFrame;

namespace voskel {

// A colour of the palette by its name ("window", "surface", "accent", ...).
// Unknown names are a programming error and give black.
QColor palette_color(const char* name);
QString palette_hex(const char* name);

class Theme {
public:
    // The process's one theme; the first call builds it.
    static Theme& ensure();

    QFont tab_font;
    QFont ui_font;
    QFont glyph_font;

    // Named widget styles.
    void style_muted(QLabel* label) const;
    void style_frame(QFrame* frame) const;  // Toolbar and Status frames, plain frames
    QFrame* make_rule(Qt::Orientation orientation, QWidget* parent) const;

private:
    Theme();
};

// A font asked for by family, with a style hint so that a missing family is
// replaced by the system's font of the same kind.
QFont hinted_font(const QString& family, int point_size, QFont::StyleHint hint);

}  // namespace voskel
