#pragma once
// What the tab commands need of a notebook's categories, and no more: where a
// new tab lands, the names a tab can be filed under, and the filing itself.
// The category side implements it, so the strip knows nothing of categories.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace voskel {

class TabPage;

class TabFiling {
public:
    virtual ~TabFiling() = default;
    // The category a new tab is filed under; nothing for the loose bucket.
    virtual std::optional<QString> landing_category(const TabPage* current) const = 0;
    // Every category a tab can be filed under, in list order.
    virtual QStringList category_names() = 0;
    // Files the pages under the category (nothing: loose), puts it in view
    // and makes the first of them current.
    virtual void file_pages(const QList<TabPage*>& pages, const std::optional<QString>& category) = 0;
    // Makes the page current, first letting its category through the
    // filter when the filter hides it.
    virtual void show_page(TabPage* page) = 0;
    // Asks for a new category's name and adds it; the name, or nothing.
    virtual std::optional<QString> new_category() = 0;
};

}  // namespace voskel
