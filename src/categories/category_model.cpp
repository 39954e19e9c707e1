/*
 * Keeps the category list in step with the categories that pages name, and decides which pages
 * pass from a set of selected names and a flag for loose pages. Asking for names can lengthen the
 * list: used_categories appends what is lacking, and category_names, all_category_refs and
 * set_all(true) go through it.
 */
#include "categories/category_model.h"

#include "core/constants.h"
#include "tabs/tab_page.h"

namespace voskel {

const CategoryRecords& CategoryModel::used_categories(const QList<TabPage*>& pages)
{
    QSet<QString> known;
    for (const CategoryRecord& c : categories)
        known.insert(c.name);
    for (const TabPage* page : pages) {
        if (!page->has_category() || known.contains(*page->category))
            continue;
        known.insert(*page->category);
        // The size before the append is the colour index: with 3 records present, the next new
        // name gets category_color_at(3).
        categories.push_back({*page->category, category_color_at(categories.size()), false});
    }
    return categories;
}

QStringList CategoryModel::category_names(const QList<TabPage*>& pages)
{
    QStringList names;
    for (const CategoryRecord& c : used_categories(pages))
        names.append(c.name);
    return names;
}

QList<CategoryRef> CategoryModel::all_category_refs(const QList<TabPage*>& pages)
{
    QList<CategoryRef> refs;
    for (const QString& name : category_names(pages))
        refs.append(name);
    refs.append(std::nullopt);
    return refs;
}

void CategoryModel::set_all(bool on, const QList<TabPage*>& pages)
{
    _selected_names.clear();
    _loose_selected = on;
    if (on)
        for (const QString& name : category_names(pages))
            _selected_names.insert(name);
}

bool CategoryModel::passes(const TabPage* page) const
{
    return page->has_category() ? _selected_names.contains(*page->category) : _loose_selected;
}

QString CategoryModel::colour_of(const TabPage* page) const
{
    if (!page->has_category())
        return QString();
    for (const CategoryRecord& c : categories)
        if (c.name == *page->category)
            return category_color_hex(c.color);
    // A page may name a category that has no record until used_categories next runs over it.
    return category_color_hex(DEFAULT_CATEGORY_COLOR);
}

}  // namespace voskel
