#pragma once
// The categories of a notebook file that is not open, with how many tabs
// each holds, for the rows hung under an unfolded notebook. The reader keeps
// what it last read of each file and reads a file again only when its size,
// change time or identity changed.

#include "core/records.h"
#include "platform/posix_file.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <utility>
#include <vector>

namespace voskel {

struct NotebookCategories {
    // (name, colour) in list order, then names that tabs use but the list
    // lacks, coloured by position.
    CategoryRecords categories;
    QHash<QString, int> counts;

    bool operator==(const NotebookCategories&) const = default;
};

// From a notebook file's bytes: anything that is no JSON object gives
// nothing; wrong types count as empty.
NotebookCategories parse_notebook_categories(const QByteArray& bytes);

class NotebookCategoryReader {
public:
    NotebookCategories read(const QString& path);
    // How many files were actually read and parsed (for the tests).
    int parses() const { return _parses; }

private:
    struct Entry {
        platform::FileStamp stamp;
        NotebookCategories result;
    };
    QHash<QString, Entry> _cache;
    int _parses = 0;
};

}  // namespace voskel
