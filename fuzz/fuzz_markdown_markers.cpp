// Reading tab markers from any text, and writing what was read back out:
// the reader's tabs are well formed, and writing them and reading again gives
// the same tabs (the documented losses cannot occur on tabs the reader made,
// except the one noted below).

#include "core/markdown.h"
#include "core/text.h"
#include "fuzz_check.h"

using namespace voskel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = decode_user_text(bytes);
    const auto tabs = tabs_from_markdown(text);
    if (!tabs) {
        bool marker = false;
        for (const QString& line : split_lines(text))
            marker = marker || is_marker(line);
        FUZZ_CHECK(!marker);
        return 0;
    }
    FUZZ_CHECK(!tabs->empty());
    for (const TabRecord& t : *tabs) {
        FUZZ_CHECK(!t.name.isEmpty());
        FUZZ_CHECK(t.name == strip(t.name));
        FUZZ_CHECK(!t.cursor);
        FUZZ_CHECK(!t.category || (!t.category->isEmpty() && *t.category == strip(*t.category)));
        FUZZ_CHECK(!t.content.startsWith(u'\n') && !t.content.endsWith(u'\n'));
        // Lines were joined with LF, so no other break survives.
        const QStringList lines = split_lines(t.content);
        FUZZ_CHECK(lines.join(u'\n') == t.content);
        for (const QString& line : lines)
            FUZZ_CHECK(!is_marker(line));
    }

    const QString written = markdown_from_tabs(*tabs);
    if (tabs->size() == 1 && !tabs->front().category) {
        FUZZ_CHECK(written == tabs->front().content);
        return 0;
    }
    const auto back = tabs_from_markdown(written);
    FUZZ_CHECK(back.has_value());
    FUZZ_CHECK(back->size() == tabs->size());
    for (std::size_t i = 0; i < tabs->size(); ++i) {
        const TabRecord& t = (*tabs)[i];
        // A categorised name ending in " |" meets the separator that follows
        // it and reads back cut there: a limit of the label format itself.
        FUZZ_CHECK((*back)[i].content == t.content);
        if (t.category && t.name.endsWith(QStringLiteral(" |")))
            continue;
        FUZZ_CHECK((*back)[i] == t);
    }
    return 0;
}
