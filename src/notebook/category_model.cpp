/*
 * Keeps a notebook's categories, the pages filed under them and the filter in step, with the
 * category name as the only link between the three. The list is completed from the pages whenever
 * names are asked for, so even a query such as category_names can lengthen it, and does so without
 * a notification. Edits of the list or of a page's category end in _changed, after the data is
 * consistent, while filter changes notify nobody.
 */
#include "notebook/category_model.h"

#include "core/categories.h"
#include "core/constants.h"
#include "core/text.h"

#include <algorithm>

namespace voskel {

// Empty text and no value both mean loose, so the filter methods never look up an empty name in
// the set.
CategoryRef category_ref(const std::optional<QString>& name)
{
    if (!name || name->isEmpty())
        return std::nullopt;
    return name;
}

void CategoryModel::_changed()
{
    if (on_structure_changed)
        on_structure_changed();
}

// The comparison is exact and case-sensitive: "Work" and "work" are two categories.
bool CategoryModel::_has_name(const QString& name) const
{
    for (const CategoryRecord& c : categories)
        if (c.name == name)
            return true;
    return false;
}

const CategoryRecords& CategoryModel::used_categories(const QList<Filed*>& pages)
{
    // Names are gathered in page order and repeated once per page; completion works from this
    // sequence. The reference returned is to the model's own list, so later edits show through it.
    QStringList used;
    used.reserve(pages.size());
    for (const Filed* page : pages)
        if (page->has_category())
            used.append(*page->category);
    categories = complete_categories(std::move(categories), used);
    return categories;
}

QStringList CategoryModel::category_names(const QList<Filed*>& pages)
{
    QStringList names;
    for (const CategoryRecord& c : used_categories(pages))
        names.append(c.name);
    return names;
}

std::optional<CategoryRecord> CategoryModel::add_category(const QString& name, const QString& colour)
{
    const QString trimmed = strip(name);
    if (trimmed.isEmpty() || _has_name(trimmed))
        return std::nullopt;
    CategoryRecord record {trimmed, is_category_color(colour) ? colour : DEFAULT_CATEGORY_COLOR, false};
    categories.push_back(record);
    // Selected at once, or pages filed under the new category would be hidden by the filter.
    _selected_names.insert(trimmed);
    _changed();
    return record;
}

bool CategoryModel::rename_category(const QString& old_name, const QString& new_name, const QList<Filed*>& pages)
{
    // A category's own present name counts as taken, so renaming "Work" to " Work " returns false
    // and changes nothing.
    const QString trimmed = strip(new_name);
    if (trimmed.isEmpty() || _has_name(trimmed))
        return false;
    auto entry = std::find_if(categories.begin(), categories.end(),
                              [&old_name](const CategoryRecord& c) { return c.name == old_name; });
    // Every refusal comes before the first write, so a failed rename leaves list, pages and filter
    // as they were.
    if (entry == categories.end())
        return false;
    entry->name = trimmed;
    for (Filed* page : pages)
        if (page->category == old_name)
            page->category = trimmed;
    // The renamed category stays on screen if it was.
    if (_selected_names.remove(old_name))
        _selected_names.insert(trimmed);
    _changed();
    return true;
}

void CategoryModel::remove_category(const QString& name, const QList<Filed*>& pages)
{
    std::erase_if(categories, [&name](const CategoryRecord& c) { return c.name == name; });
    // The pages must let go of the name too, or the next completion would put the category back in
    // the list.
    for (Filed* page : pages)
        if (page->category == name)
            page->category.reset();
    _changed();
}

void CategoryModel::set_category(Filed* page, const CategoryRef& name, const QList<Filed*>& pages)
{
    // The page is filed before the list is completed, so a name new to the list is picked up; this
    // needs `page` to be among `pages`.
    page->category = category_ref(name);
    used_categories(pages);
    _changed();
}

bool CategoryModel::set_category_color(const QString& name, const QString& colour)
{
    for (CategoryRecord& c : categories)
        if (c.name == name) {
            c.color = is_category_color(colour) ? colour : DEFAULT_CATEGORY_COLOR;
            _changed();
            return true;
        }
    return false;
}

int CategoryModel::count_filed(const QString& name, const QList<Filed*>& pages)
{
    int count = 0;
    for (const Filed* page : pages)
        if (page->has_category() && *page->category == name)
            ++count;
    return count;
}

QList<CategoryRef> CategoryModel::all_category_refs(const QList<Filed*>& pages)
{
    QList<CategoryRef> refs;
    for (const QString& name : category_names(pages))
        refs.append(name);
    // The loose bucket comes last, so two categories give three references.
    refs.append(std::nullopt);
    return refs;
}

bool CategoryModel::_all_categories_on(const QList<Filed*>& pages)
{
    // With no categories at all, the answer rests on the loose bucket alone.
    for (const CategoryRef& ref : all_category_refs(pages))
        if (!is_selected(ref))
            return false;
    return true;
}

void CategoryModel::set_all(bool on, const QList<Filed*>& pages)
{
    // Clearing first also when switching on drops selected names that the list no longer has.
    _selected_names.clear();
    _loose_selected = on;
    if (on)
        for (const QString& name : category_names(pages))
            _selected_names.insert(name);
}

// The name is not checked against the list, so a category can be selected before it is listed.
void CategoryModel::select(const CategoryRef& ref)
{
    if (const CategoryRef r = category_ref(ref))
        _selected_names.insert(*r);
    else
        _loose_selected = true;
}

void CategoryModel::deselect(const CategoryRef& ref)
{
    if (const CategoryRef r = category_ref(ref))
        _selected_names.remove(*r);
    else
        _loose_selected = false;
}

bool CategoryModel::is_selected(const CategoryRef& ref) const
{
    const CategoryRef r = category_ref(ref);
    return r ? _selected_names.contains(*r) : _loose_selected;
}

bool CategoryModel::passes(const Filed* page) const
{
    return page->has_category() ? _selected_names.contains(*page->category) : _loose_selected;
}

CategoryRef CategoryModel::landing_category(const Filed* current) const
{
    // With just "Work" selected and loose off, a new tab goes to "Work" whatever page is current.
    // With loose on as well, or two names selected, the choice is ambiguous and the current page
    // decides.
    if (!_loose_selected && _selected_names.size() == 1)
        return *_selected_names.constBegin();
    if (current && current->has_category())
        return current->category;
    return std::nullopt;
}

QString CategoryModel::colour_of(const Filed* page) const
{
    if (!page->has_category())
        return QString();
    for (const CategoryRecord& c : categories)
        if (c.name == *page->category)
            return category_color_hex(c.color);
    // Reached when a page names a category that has not been completed into the list yet.
    return category_color_hex(DEFAULT_CATEGORY_COLOR);
}

}  // namespace voskel
