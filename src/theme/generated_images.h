#pragma once
// The small pictures of the sidebar and the colour menus: tick boxes, folder
// icons and colour squares in the category colours, drawn pixel by pixel.
// It owns one cache per kind of picture; an entry is made on first request
// and then kept, unchanged, for the life of the process, so tree rows and
// menu entries can hold on to what they were given. The theme keeps one set
// per scheme: the colours, the "white" and the background are the shown
// scheme's.

#include <QIcon>
#include <QImage>
#include <QString>

#include <map>
#include <optional>
#include <utility>

namespace voskel {

// A colour name, or nothing; anything that is no category colour draws teal.
using ColourName = std::optional<QString>;

class GeneratedImages {
public:
    // The colour with `mix` parts of the palette's tint base in it (0: the
    // colour, 1: the base, white in the light scheme), each channel cut to a
    // whole number, as "#rrggbb".
    static QString tint(const ColourName& colour, double mix = 0.86);

    // 14 x 14 tick box: the colour's edge, white or filled inside, a white
    // tick when ticked, on the colour's tint (on the sidebar without a name).
    const QImage& check_image(const ColourName& colour, bool ticked);
    // 14 x 14 folder: outline in the colour, inside white or filled.
    const QImage& folder_image(const ColourName& colour, bool selected);
    // 12 x 12 colour square on the sidebar background.
    const QImage& swatch(const QString& colour);

    // The same pictures for tree rows and menu entries (made once as well).
    const QIcon& check_icon(const ColourName& colour, bool ticked);
    const QIcon& folder_icon(const ColourName& colour, bool selected);
    const QIcon& swatch_icon(const QString& colour);

private:
    struct Picture {
        QImage image;
        QIcon icon;
    };
    using Key = std::pair<ColourName, bool>;
    Picture& _check(const ColourName& colour, bool ticked);
    Picture& _folder(const ColourName& colour, bool selected);
    Picture& _swatch(const QString& colour);

    std::map<Key, Picture> _checks;
    std::map<Key, Picture> _folders;
    std::map<QString, Picture> _swatches;
};

}  // namespace voskel
