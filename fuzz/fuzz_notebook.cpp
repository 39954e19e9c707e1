// Reading any bytes as a notebook: never fails, never gives an empty or
// inconsistent notebook, agrees with the slow path, and survives being
// written and read again.

#include "core/constants.h"
#include "core/notebook_format.h"
#include "core/text.h"
#include "fuzz_check.h"

#include <QSet>

using namespace voskel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString path = QStringLiteral("/fuzz/notebook.vsk");
    const ParsedNotebook nb = parse_notebook_bytes(bytes, path);

    FUZZ_CHECK(!nb.tabs.empty());
    QSet<QString> names;
    for (const CategoryRecord& c : nb.categories) {
        FUZZ_CHECK(!c.name.isEmpty());
        FUZZ_CHECK(!names.contains(c.name));
        FUZZ_CHECK(is_category_color(c.color));
        names.insert(c.name);
    }
    for (const TabRecord& t : nb.tabs) {
        FUZZ_CHECK(!t.name.isEmpty());
        FUZZ_CHECK(!t.category || (!t.category->isEmpty() && names.contains(*t.category)));
    }

    const ParsedNotebook slow = parse_notebook(decode_user_text(bytes), path);
    FUZZ_CHECK(slow.tabs == nb.tabs);
    FUZZ_CHECK(slow.categories == nb.categories);

    // What was read is written as a document and reads back the same tabs.
    const QByteArray doc = notebook_document(nb.tabs, nb.categories, 0);
    const ParsedNotebook again = parse_notebook_bytes(doc, path);
    FUZZ_CHECK(again.tabs == nb.tabs);
    for (const TabRecord& t : again.tabs) {
        bool listed = !t.category;
        for (const CategoryRecord& c : again.categories)
            listed = listed || c.name == *t.category;
        FUZZ_CHECK(listed);
    }
    return 0;
}
