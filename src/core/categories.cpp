/*
 * Replaces unusable colour values by the default and extends a category list with the names that
 * tabs use.
 */
#include "core/categories.h"

#include "core/constants.h"

#include <QSet>

namespace voskel {

QString color_or_default(const Json& value)
{
    if (value.is_string()) {
        QString name = from_std(value.get_ref<const std::string&>());
        if (is_category_color(name))
            return name;
    }
    return DEFAULT_CATEGORY_COLOR;
}

CategoryRecords complete_categories(CategoryRecords list, const QStringList& used)
{
    QSet<QString> known;
    known.reserve(qsizetype(list.size()));
    for (const CategoryRecord& c : list)
        known.insert(c.name);
    for (const QString& name : used) {
        if (name.isEmpty() || known.contains(name))
            continue;
        known.insert(name);
        // The colour index is the size before the append: a list of 2 gives its next name
        // category_color_at(2).
        list.push_back({name, category_color_at(list.size()), false});
    }
    return list;
}

}  // namespace voskel
