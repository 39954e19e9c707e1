#pragma once
// The records that every notebook reader and writer exchanges.

#include <QString>
#include <QStringView>

#include <functional>
#include <optional>
#include <vector>

namespace voskel {

// One tab: name, text (without the editor's own final line end), cursor as
// "line.column" (line from 1, column from 0 in code points) and category.
struct TabRecord {
    QString name;
    QString content;
    std::optional<QString> cursor;
    std::optional<QString> category;

    bool operator==(const TabRecord&) const = default;
};

// One category of a notebook; `collapsed` is kept for the file's sake only.
struct CategoryRecord {
    QString name;
    QString color = QStringLiteral("teal");
    bool collapsed = false;

    bool operator==(const CategoryRecord&) const = default;
};

// Anything filed under a category: a tab. An empty name counts as absent.
struct Filed {
    std::optional<QString> category;

    bool has_category() const { return category && !category->isEmpty(); }
};

using TabRecords = std::vector<TabRecord>;

// A tab as the writers take it: its text comes as consecutive parts (the
// pieces an editor holds it in), so that a big text is written without
// being joined into one string first.
struct TabToWrite {
    QString name;
    std::function<void(const std::function<void(QStringView)>& part)> text;
    std::optional<QString> cursor;
    std::optional<QString> category;

    // Refers to the record, which must outlive it.
    static TabToWrite of(const TabRecord& record)
    {
        return {record.name, [&record](const auto& part) { part(record.content); }, record.cursor, record.category};
    }
    static std::vector<TabToWrite> all(const TabRecords& records)
    {
        std::vector<TabToWrite> out;
        out.reserve(records.size());
        for (const TabRecord& record : records)
            out.push_back(of(record));
        return out;
    }
};
using TabsToWrite = std::vector<TabToWrite>;

using CategoryRecords = std::vector<CategoryRecord>;

}  // namespace voskel
