#pragma once
// A notebook's category list and the window's category filter. The model
// owns the list and the set of selected references; the pages keep their own
// category names.

#include "core/records.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace voskel {

class TabPage;

// A category reference: a name, or nothing for the loose bucket.
using CategoryRef = std::optional<QString>;

class CategoryModel {
public:
    CategoryRecords categories;

    // The list completed with every category a page names, in page order,
    // coloured by position. The completed list becomes the model's list.
    const CategoryRecords& used_categories(const QList<TabPage*>& pages);
    QStringList category_names(const QList<TabPage*>& pages);
    QList<CategoryRef> all_category_refs(const QList<TabPage*>& pages);
    // Every reference on, or none.
    void set_all(bool on, const QList<TabPage*>& pages);
    bool passes(const TabPage* page) const;
    // #rrggbb of a page's bar: its category's colour, teal for a category
    // the list lacks; empty for a loose page.
    QString colour_of(const TabPage* page) const;

private:
    // Names of the selected categories, and whether the loose bucket is on.
    QSet<QString> _selected_names;
    bool _loose_selected = false;
};

}  // namespace voskel
