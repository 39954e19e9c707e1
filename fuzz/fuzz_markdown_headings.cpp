// Cutting any text by its headings: never an empty list, every record named,
// no cursor or category, and the whole text kept when nothing splits.

#include "core/markdown.h"
#include "core/text.h"
#include "fuzz_check.h"

using namespace voskel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = decode_user_text(bytes);
    const QString fallback = QStringLiteral("notes");
    const TabRecords records = split_markdown_by_headings(text, fallback);

    FUZZ_CHECK(!records.empty());
    qsizetype content_lines = 0;
    for (const TabRecord& r : records) {
        FUZZ_CHECK(!r.name.isEmpty());
        FUZZ_CHECK(r.name == strip(r.name));
        FUZZ_CHECK(!r.cursor && !r.category);
        content_lines += split_lines(r.content).size();
    }
    const qsizetype lines = split_lines(text).size();
    if (records.size() == 1 && records[0].content == text)
        return 0;
    // Otherwise every record is a section: its content ends without line
    // breaks and holds no more lines than the text.
    for (const TabRecord& r : records)
        FUZZ_CHECK(!r.content.startsWith(u'\n') && !r.content.endsWith(u'\n'));
    FUZZ_CHECK(content_lines <= lines);
    return 0;
}
