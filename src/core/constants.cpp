/*
 * Looks colours up in CATEGORY_COLORS by comparing names one by one, case-sensitively, and holds
 * the single definition of APP_VERSION.
 */
#include "core/constants.h"

namespace voskel {

const QString APP_VERSION = QStringLiteral(VOSKEL_VERSION);

bool is_category_color(const QString& name)
{
    for (const auto& c : CATEGORY_COLORS)
        if (name == QLatin1String(c.name))
            return true;
    return false;
}

QString category_color_at(std::size_t position)
{
    // The remainder keeps the index in range: position 9 gives 1, amber.
    return QLatin1String(CATEGORY_COLORS[position % CATEGORY_COLORS.size()].name);
}

QString category_color_hex(const QString& name)
{
    for (const auto& c : CATEGORY_COLORS)
        if (name == QLatin1String(c.name))
            return QLatin1String(c.hex);
    return QLatin1String(CATEGORY_COLORS[0].hex);
}

}  // namespace voskel
