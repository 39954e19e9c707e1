/*
 * Picks a letter for each label in two passes over a shared set of taken lower-case letters, then
 * writes the marks. Positions are kept as indexes into the unmarked labels until the end, so
 * doubling an ampersand can't shift them. The two readers at the bottom undo that encoding by
 * taking ampersands in pairs from the left.
 */
#include "commands/mnemonics.h"

#include <QSet>

#include <optional>

namespace voskel {
namespace {

bool usable(QChar c)
{
    return c.isLetterOrNumber();
}

bool starts_word(const QString& label, qsizetype i)
{
    return i == 0 || !label[i - 1].isLetterOrNumber();
}

QString marked(const QString& label, std::optional<qsizetype> at)
{
    QString out;
    out.reserve(label.size() + 1);
    for (qsizetype i = 0; i < label.size(); ++i) {
        if (at && *at == i)
            out += u'&';
        out += label[i];
        if (label[i] == u'&')
            out += u'&';
    }
    return out;
}

}  // namespace

QStringList with_mnemonics(const std::vector<MnemonicLabel>& labels)
{
    QSet<QChar> taken;
    std::vector<std::optional<qsizetype>> chosen(labels.size());
    auto take = [&](std::size_t n, qsizetype i) {
        chosen[n] = i;
        taken.insert(labels[n].label[i].toLower());
    };
    // The preferred letters first, where the label has them: at the start
    // of a word when it can be, so "Save as" underlines the "a" of "as".
    for (std::size_t n = 0; n < labels.size(); ++n) {
        // A letter already taken, or absent from the label, leaves the choice to the second pass.
        const QChar want = labels[n].preferred.toLower();
        if (want.isNull() || taken.contains(want))
            continue;
        const QString& label = labels[n].label;
        // For "Save as" wanting "a", `at` becomes 1 and `at_word` 5, which wins and gives "Save
        // &as".
        std::optional<qsizetype> at, at_word;
        for (qsizetype i = 0; i < label.size() && !at_word; ++i) {
            if (label[i].toLower() != want)
                continue;
            if (!at)
                at = i;
            if (starts_word(label, i))
                at_word = i;
        }
        if (at_word || at)
            take(n, at_word ? *at_word : *at);
    }
    // Runs only after every preference is served, so an early label can't take a letter that a
    // later one prefers.
    for (std::size_t n = 0; n < labels.size(); ++n) {
        if (chosen[n])
            continue;
        const QString& label = labels[n].label;
        auto first_free = [&](bool word_starts_only) -> std::optional<qsizetype> {
            for (qsizetype i = 0; i < label.size(); ++i)
                if (usable(label[i]) && (!word_starts_only || starts_word(label, i)) &&
                    !taken.contains(label[i].toLower()))
                    return i;
            return std::nullopt;
        };
        if (auto at = first_free(true))
            take(n, *at);
        else if (auto anywhere = first_free(false))
            take(n, *anywhere);
    }
    QStringList out;
    for (std::size_t n = 0; n < labels.size(); ++n)
        out.append(marked(labels[n].label, chosen[n]));
    return out;
}

QChar mnemonic_of(const QString& text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&')
            continue;
        if (text[i + 1] != u'&')
            return text[i + 1].toLower();
        // Steps over the pair's second half; otherwise "R&&D" would report "d".
        ++i;
    }
    return {};
}

QString without_mnemonic(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The character after a mark is copied unexamined, so "&&" yields one ampersand; a lone
        // one at the end stays.
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        out += text[i];
    }
    return out;
}

}  // namespace voskel
