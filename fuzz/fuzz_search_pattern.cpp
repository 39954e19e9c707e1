// Any text, cut into pieces by edits, searched for any pattern with any of
// the find options: a walk of searches over the pieces, the same over the
// text in one piece and Replace all's pass over the whole string find the
// same matches; each match is what a search from its start finds; and a
// replace-all of them undoes and redoes to the exact texts.

#include "editor/edit_history.h"
#include "editor/search_pattern.h"
#include "editor/text_buffer.h"
#include "fuzz_check.h"
#include "fuzz_reader.h"

#include <vector>

using namespace voskel;

namespace {

using fuzz::Reader;

// Text units: letters of two cases, word and non-word characters, line
// feeds and both surrogate halves.
QChar text_unit(uint8_t b)
{
    static constexpr char16_t units[] = {u'a', u'b', u'A', u' ', u'_', u'\n', u'.', 0xe9, 0xd83d, 0xde00, u'1'};
    return QChar(units[b % std::size(units)]);
}

// Pattern units: the text's and a regular expression's own.
QChar pattern_unit(uint8_t b)
{
    static constexpr char16_t units[] = {u'a', u'b', u'A', u' ', u'_', u'.',  u'*', u'+', u'?', u'(', u')',
                                         u'|', u'[', u']', u'^', u'$', u'\\', u'w', u'b', u'd', u'1', 0xe9};
    return QChar(units[b % std::size(units)]);
}

std::vector<FoundMatch> walk(const SearchPattern& p, const TextBuffer& b)
{
    std::vector<FoundMatch> out;
    qsizetype from = 0;
    while (const auto m = p.find_in(b, from, b.size() + 1)) {
        FUZZ_CHECK(m->start >= from && m->length > 0 && m->start + m->length <= b.size());
        out.push_back(*m);
        from = m->start + m->length;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in {data, size};
    const uint8_t flags = in.byte();
    const SearchPattern::Options options {
        .match_case = bool(flags & 1), .whole_word = bool(flags & 2), .regex = bool(flags & 4)};
    QString pattern;
    for (uint8_t n = in.byte() % 8; n > 0; --n)
        pattern += pattern_unit(in.byte());
    QString replacement;
    for (uint8_t n = in.byte() % 6; n > 0; --n)
        replacement += pattern_unit(in.byte());
    // The text, typed in runs at chosen places, so that it lies in pieces.
    TextBuffer pieces;
    QString text;
    while (!in.done() && text.size() < 400) {
        const qsizetype at = text.isEmpty() ? 0 : in.byte() % (text.size() + 1);
        QString run;
        for (uint8_t n = in.byte() % 9 + 1; n > 0; --n)
            run += text_unit(in.byte());
        pieces.insert(at, run);
        text.insert(at, run);
    }
    const SearchPattern p(pattern, options);
    if (!p.usable())
        return 0;
    const std::vector<FoundMatch> in_pieces = walk(p, pieces);
    FUZZ_CHECK(in_pieces == walk(p, TextBuffer(text)));
    const auto all = p.find_all(text, replacement);
    FUZZ_CHECK(all && all->count() == qsizetype(in_pieces.size()));
    for (std::size_t k = 0; k < in_pieces.size(); ++k) {
        FUZZ_CHECK(all->starts[k] == in_pieces[k].start);
        FUZZ_CHECK((all->sizes.empty() ? pattern.size() : all->sizes[k]) == in_pieces[k].length);
        FUZZ_CHECK(p.match_at(pieces, in_pieces[k].start) == in_pieces[k]);
    }
    if (in_pieces.empty())
        return 0;
    auto result = SearchPattern::replaced(text, *all, pattern.size(), replacement);
    FUZZ_CHECK(result);
    FUZZ_CHECK(result->size() == SearchPattern::replaced_size(text.size(), *all, pattern.size(), replacement.size()));
    if (options.regex)
        FUZZ_CHECK(p.replacement_for(pieces, in_pieces[0], replacement) ==
                   QStringView(all->replacements).left(all->replacement_sizes[0]));
    const QString after = *result;
    const Replacement r =
        SearchPattern::replacement(MatchList(*all), std::move(*result), pattern.size(), replacement.size());
    FUZZ_CHECK(r.map(0) <= r.map(text.size()) && r.map(text.size()) == after.size());
    EditHistory history;
    history.apply_matches(pieces, r, {}, {});
    FUZZ_CHECK(pieces.text(0, pieces.size()) == after);
    history.undo(pieces);
    FUZZ_CHECK(pieces.text(0, pieces.size()) == text);
    history.redo(pieces);
    FUZZ_CHECK(pieces.text(0, pieces.size()) == after);
    return 0;
}
