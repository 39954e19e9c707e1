#pragma once
// A notebook's category list and the window's category filter. The model
// owns the list and the set of selected references; the pages keep their own
// category names, and the model files them.

#include "core/records.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace voskel {

// A category reference: a name, or nothing for the loose bucket.
using CategoryRef = std::optional<QString>;

class CategoryModel {
public:
    CategoryRecords categories;
    // Runs after every change of the list or of a tab's category (the owner
    // marks its notebook changed in structure).
    std::function<void()> on_structure_changed;

    // The list completed with every category a page names, in page order,
    // coloured by position. The completed list becomes the model's list.
    const CategoryRecords& used_categories(const QList<Filed*>& pages);
    QStringList category_names(const QList<Filed*>& pages);

    // Appends a category under the trimmed name, shown at once; nothing
    // when the name is empty or taken. Unknown colours become teal.
    std::optional<CategoryRecord> add_category(const QString& name, const QString& colour = QStringLiteral("teal"));
    // Renames the list entry and every page filed under it; false when the
    // trimmed new name is empty or taken, or no entry has the old name.
    bool rename_category(const QString& old_name, const QString& new_name, const QList<Filed*>& pages);
    // Drops the entries of that name and makes their pages loose.
    void remove_category(const QString& name, const QList<Filed*>& pages);
    // Files a page under a name (nothing or empty: loose) and completes the list.
    void set_category(Filed* page, const CategoryRef& name, const QList<Filed*>& pages);
    // Recolours the first entry of that name; false when there is none.
    bool set_category_color(const QString& name, const QString& colour);
    // How many pages are filed under the name.
    static int count_filed(const QString& name, const QList<Filed*>& pages);

    // The filter.
    QList<CategoryRef> all_category_refs(const QList<Filed*>& pages);
    bool _all_categories_on(const QList<Filed*>& pages);
    // Every reference on, or none.
    void set_all(bool on, const QList<Filed*>& pages);
    void select(const CategoryRef& ref);
    void deselect(const CategoryRef& ref);
    bool is_selected(const CategoryRef& ref) const;
    int selected_count() const { return int(_selected_names.size()) + (_loose_selected ? 1 : 0); }
    bool passes(const Filed* page) const;
    // Where a new tab is filed: the one selected category, else the current
    // page's category, else nowhere.
    CategoryRef landing_category(const Filed* current) const;

    // #rrggbb of a page's bar: its category's colour, teal for a category
    // the list lacks; empty for a loose page.
    QString colour_of(const Filed* page) const;

private:
    void _changed();
    bool _has_name(const QString& name) const;

    // Names of the selected categories, and whether the loose bucket is on.
    QSet<QString> _selected_names;
    bool _loose_selected = false;
};

// A category reference as the filter sees it: an empty name is the loose bucket.
CategoryRef category_ref(const std::optional<QString>& name);

}  // namespace voskel
