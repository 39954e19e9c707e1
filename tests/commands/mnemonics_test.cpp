/*
 * Checks how a list of menu labels gets its "&" marks, so that no two labels share a letter, and
 * how a marked text is read back. A table of label lists goes through with_mnemonics, and
 * without_mnemonic must then return the labels. A second test feeds hand-written marks to
 * mnemonic_of and without_mnemonic.
 */
#include "commands/mnemonics.h"

#include "support/qstring_print.h"

#include <gtest/gtest.h>

namespace voskel {
namespace {

// The entries of marked pair with labels by position. A label's optional second value is the
// letter it would prefer.
struct Case {
    const char* what;
    std::vector<MnemonicLabel> labels;
    QStringList marked;
};

TEST(Mnemonics, EachLabelGetsALetterOfItsOwn)
{
    // Word starts are tried before inner letters: after "Save" takes s and "Save as..." takes a,
    // "Sort" is left with o. Preferences are served first, so "Exit" gets e and the earlier
    // "Export" moves on to x.
    const Case cases[] = {
        {"word starts first",
         {{"New tab"}, {"Next tab"}, {"Rename tab..."}},
         {"&New tab", "Next &tab", "&Rename tab..."}},
        {"a letter inside when every word start is taken",
         {{"Save"}, {"Save as..."}, {"Sort"}},
         {"&Save", "Save &as...", "S&ort"}},
        {"a preferred letter is served before an earlier label's pick",
         {{"Export"}, {"Exit", u'e'}},
         {"E&xport", "&Exit"}},
        {"a preferred letter inside a word", {{"Exit", u'x'}, {"Export"}}, {"E&xit", "&Export"}},
        {"a preferred letter at a word start when it has one",
         {{"Select all", u'a'}, {"Save"}},
         {"Select &all", "&Save"}},
        {"a preferred letter already taken falls back to the rule", {{"Copy", u'c'}, {"Cut", u'c'}}, {"&Copy", "C&ut"}},
        {"case does not make two letters", {{"Open"}, {"open recent"}}, {"&Open", "open &recent"}},
        {"digits count, punctuation does not", {{"1 tab"}, {"(x) 1"}}, {"&1 tab", "(&x) 1"}},
        {"nothing free gives no mark", {{"ab"}, {"ba"}, {"ab"}}, {"&ab", "&ba", "ab"}},
        {"an ampersand in a label is shown as itself", {{"R&D"}, {"Rules"}}, {"&R&&D", "R&ules"}},
        {"separators and empty labels take nothing", {{""}, {"Edit"}}, {"", "&Edit"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList marked = with_mnemonics(c.labels);
        EXPECT_EQ(marked, c.marked);
        EXPECT_EQ(with_mnemonics(c.labels), marked) << "the same every time";
        for (qsizetype i = 0; i < marked.size(); ++i)
            EXPECT_EQ(without_mnemonic(marked[i]), c.labels[std::size_t(i)].label) << "reads back as the label";
    }
}

TEST(Mnemonics, TheMarkReadsBack)
{
    EXPECT_EQ(mnemonic_of(QStringLiteral("Save &As...")), u'a');
    // The doubled ampersand is a literal one and is skipped, so the mark found is the t of "team".
    EXPECT_EQ(mnemonic_of(QStringLiteral("R&&D &team")), u't');
    EXPECT_TRUE(mnemonic_of(QStringLiteral("R&&D")).isNull());
    // An ampersand with nothing after it marks no letter.
    EXPECT_TRUE(mnemonic_of(QStringLiteral("trailing&")).isNull());
    EXPECT_EQ(without_mnemonic(QStringLiteral("&Open\tCtrl+O")), QStringLiteral("Open\tCtrl+O"));
    EXPECT_EQ(without_mnemonic(QStringLiteral("R&&D")), QStringLiteral("R&D"));
}

}  // namespace
}  // namespace voskel
