/*
 * Builds repeatable note text from a fixed seed, so runs can be compared. generated_tabs makes the
 * records, and generated_notebook turns the same records into the bytes of a notebook file.
 */
#pragma once
// A generated notebook for the benchmarks: many tabs of lines of words with a
// sprinkling of non-ASCII, in the layout the program writes.

#include "core/notebook_format.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace voskel::bench {

inline voskel::TabRecords generated_tabs(int tabs, qsizetype bytes_per_tab)
{
    static const char* words[] = {"note", "tab",  "plan", "idea", "list", "draft", "käse",  "naïve",
                                  "東京", "data", "open", "save", "word", "line",  "𝄞clef", "alpha"};
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        // Unsigned arithmetic wraps by definition. The lowest bits of such a generator repeat
        // within a few steps, so they are shifted out before the remainder picks a word.
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    voskel::TabRecords out;
    out.reserve(std::size_t(tabs));
    for (int t = 0; t < tabs; ++t) {
        QString text;
        text.reserve(bytes_per_tab);
        int line = 0;
        // Counts UTF-16 units, so the UTF-8 form is larger, and the last word may run slightly
        // past the target.
        while (text.size() < bytes_per_tab) {
            text += QString::fromUtf8(words[next() % 16]);
            text += (++line % 12 == 0) ? u'\n' : u' ';
        }
        out.push_back({QStringLiteral("Tab %1").arg(t + 1), text, QStringLiteral("1.0"),
                       t % 3 ? std::optional<QString>(QStringLiteral("Work")) : std::nullopt});
    }
    return out;
}

inline QByteArray generated_notebook(int tabs, qsizetype bytes_per_tab)
{
    const auto records = generated_tabs(tabs, bytes_per_tab);
    return voskel::notebook_document(records, voskel::parse_categories(voskel::Json::object(), records), 0);
}

}  // namespace voskel::bench
