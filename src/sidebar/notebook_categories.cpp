/*
 * Summarises a notebook file as its categories and the number of tabs in each. The reader takes
 * the file's stamp first and answers from `_cache` when it is unchanged; otherwise it reads the
 * whole file, runs parse_notebook_categories over it and, if is_settled accepts the stamp, stores
 * the result with it.
 */
#include "sidebar/notebook_categories.h"

#include "core/categories.h"
#include "core/constants.h"
#include "core/json_text.h"
#include "sidebar/disk_stamp.h"

#include <QFile>
#include <QSet>

namespace voskel {

NotebookCategories parse_notebook_categories(const QByteArray& bytes)
{
    NotebookCategories out;
    // Undecodable bytes become U+FFFD rather than making the file unreadable.
    const auto doc = parse_json(QString::fromUtf8(bytes));
    if (!doc || !doc->is_object())
        return out;
    QSet<QString> seen;
    if (const auto list = doc->find("categories"); list != doc->end() && list->is_array()) {
        for (const Json& item : *list) {
            if (!item.is_object())
                continue;
            const auto name = nonempty_string(item, "name");
            // The first entry with a name wins and sets the colour; a later duplicate is dropped.
            if (!name || seen.contains(*name))
                continue;
            seen.insert(*name);
            const auto colour = item.find("color");
            out.categories.push_back(
                {*name, colour == item.end() ? DEFAULT_CATEGORY_COLOR : color_or_default(*colour), false});
        }
    }
    QStringList used;
    if (const auto tabs = doc->find("tabs"); tabs != doc->end() && tabs->is_array()) {
        for (const Json& tab : *tabs) {
            if (!tab.is_object())
                continue;
            const auto category = tab.find("category");
            if (category == tab.end() || !category->is_string())
                continue;
            const QString name = from_std(category->get_ref<const std::string&>());
            out.counts[name] += 1;
            // One entry per tab, repeats included: two tabs of one category make a count of 2 and
            // two entries here.
            used.append(name);
        }
    }
    out.categories = complete_categories(std::move(out.categories), used);
    return out;
}

NotebookCategories NotebookCategoryReader::read(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    // The stamp is taken before the read. If the file changes in between, newer content is kept
    // under the older stamp, so the next call sees a difference and reads again.
    const auto stamp = platform::file_stamp(native);
    if (!stamp || stamp->is_dir) {
        _cache.remove(path);
        return {};
    }
    if (const auto found = _cache.constFind(path); found != _cache.constEnd() && found->stamp == *stamp)
        return found->result;
    int err = 0;
    const auto bytes = platform::read_file(native, -1, &err);
    ++_parses;
    NotebookCategories result = bytes ? parse_notebook_categories(*bytes) : NotebookCategories {};
    if (bytes && is_settled(*stamp))
        _cache.insert(path, Entry {*stamp, result});
    else
        _cache.remove(path);
    return result;
}

}  // namespace voskel
