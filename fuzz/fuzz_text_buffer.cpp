// Any script of edits, replace-alls, undos, redos and take-backs on the text
// buffer: after every step the buffer holds what a plain string edited the
// same way holds, its lines, code points and words agree with that string,
// and undo and redo step back and forth through the same texts.

#include "core/text.h"
#include "editor/edit_history.h"
#include "editor/find.h"
#include "editor/text_buffer.h"
#include "fuzz_check.h"
#include "fuzz_reader.h"

#include <algorithm>
#include <vector>

using namespace voskel;

namespace {

using fuzz::Reader;

// Units chosen to meet the buffer's edge cases often: line feeds, white
// space, both surrogate halves, NUL and the separators that are no line end.
char16_t unit(uint8_t b)
{
    static constexpr char16_t special[] = {u'\n', u' ', u'\t', 0xd83d, 0xde00, 0, 0x2029, 0x2028, u'\r', 0xa0};
    return b < 2 * std::size(special) ? special[b % std::size(special)] : char16_t(b < 0xf0 ? u'a' + b % 3 : 0xdc00);
}

void check(const TextBuffer& b, const QString& model)
{
    FUZZ_CHECK(b.size() == model.size());
    FUZZ_CHECK(b.text(-1, b.size() + 1) == model);
    FUZZ_CHECK(b.line_count() == model.count(u'\n') + 1);
    qsizetype start = 0;
    for (qsizetype line = 0; line < b.line_count(); ++line) {
        const qsizetype feed = model.indexOf(u'\n', start);
        const qsizetype end = feed < 0 ? model.size() : feed;
        FUZZ_CHECK(b.line_start(line) == start);
        FUZZ_CHECK(b.line_end(line) == end);
        FUZZ_CHECK(b.line_of(start) == line && b.line_of(end) == line);
        start = end + 1;
    }
    FUZZ_CHECK(b.code_points() == code_point_count(model));
    FUZZ_CHECK(b.words() == word_count(model));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in {data, size};
    QString model;
    for (uint8_t n = in.byte() % 32; n > 0; --n)
        model += QChar(unit(in.byte()));
    TextBuffer b(model);
    EditHistory history;
    // The text after each undo step, and how many of them are done.
    std::vector<QString> steps {model};
    size_t done = 0;
    bool open = false;
    while (!in.done()) {
        const uint8_t op = in.byte();
        switch (op % 12) {
        case 0:
            if (history.can_undo()) {
                history.undo(b);
                model = steps[--done];
                open = false;
            }
            break;
        case 1:
            if (history.can_redo()) {
                history.redo(b);
                model = steps[++done];
                open = false;
            }
            break;
        case 2: FUZZ_CHECK(b.to_string() == model); break;
        case 3:
            history.close_group();
            open = false;
            break;
        case 4: {
            // A replace-all, kept as its matches.
            QString needle, replacement;
            for (uint8_t n = 1 + in.byte() % 2; n > 0; --n)
                needle += QChar(unit(in.byte()));
            for (uint8_t n = in.byte() % 4; n > 0; --n)
                replacement += QChar(unit(in.byte()));
            const Replacement r = replace_all(model, needle, replacement, op & 0x80);
            if (r.count() == 0)
                break;
            history.apply_matches(b, r, {}, {});
            model = r.text;
            steps.resize(done + 1);
            steps.push_back(model);
            ++done;
            open = false;
            break;
        }
        case 5:
            if (history.can_undo()) {
                history.take_back(b);
                model = steps[--done];
                steps.resize(done + 1);
                open = false;
            }
            break;
        default: {
            const qsizetype from = qsizetype(in.byte()) % (model.size() + 3) - 1;
            const qsizetype to = from + qsizetype(in.byte() % 8) - 1;
            QString text;
            for (uint8_t n = in.byte() % 6; n > 0; --n)
                text += QChar(unit(in.byte()));
            const bool join = op & 0x80;
            const qsizetype f = std::clamp<qsizetype>(from, 0, model.size());
            const qsizetype t = std::clamp<qsizetype>(to, f, model.size());
            history.apply(b, from, to, text, join, {}, {});
            if (f == t && text.isEmpty())
                break;
            model.replace(f, t - f, text);
            steps.resize(done + 1);
            if (join && open) {
                steps[done] = model;
            } else {
                steps.push_back(model);
                ++done;
            }
            open = true;
        }
        }
        check(b, model);
    }
    return 0;
}
