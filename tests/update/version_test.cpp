/*
 * Checks that a version text is read into a list of number texts and that two such lists decide
 * whether a release is newer.
 */
#include "support/qstring_print.h"
#include "update/version.h"

#include <gtest/gtest.h>

using namespace voskel;

TEST(Version, ParsesLeadingDigitsOfEachPiece)
{
    // Reading stops at the first piece without leading digits, so 2.x.3 gives only 2. Numbers stay
    // text without leading zeros, so thirty digits do not overflow.
    const std::vector<std::pair<QString, std::vector<QString>>> cases = {
        {"2.0.11", {"2", "0", "11"}},
        {"V2.10.3", {"2", "10", "3"}},
        {"vVv2.1", {"2", "1"}},
        {"2.1-beta.4", {"2", "1", "4"}},
        {"2.x.3", {"2"}},
        {"x2", {}},
        {"", {}},
        {" 2.0", {}},
        {"007.00", {"7", "0"}},
        {"2..3", {"2"}},
        {"123456789012345678901234567890.1", {"123456789012345678901234567890", "1"}},
    };
    for (const auto& [text, numbers] : cases)
        EXPECT_EQ(parse_version(text), numbers) << text.toStdString();
}

TEST(Version, ComparesLikeDictionaryOrderOfNumbers)
{
    struct Case {
        const char* latest;
        const char* current;
        bool newer;
    };
    const Case cases[] = {
        {"2.0.12", "2.0.11", true},
        {"2.0.11", "2.0.11", false},
        {"2.0.11.0", "2.0.11", true},
        {"2.1", "2.0.11", true},
        {"2.0", "2.0.0", false},
        {"beta", "2.0.11", false},
        {"2.0.9", "2.0.11", false},
        {"10.0", "9.99", true},
        {"v3", "", true},
        {"99999999999999999999999.0", "99999999999999999999998.9", true},
        {"2.0.011", "2.0.11", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_newer_version(c.latest, c.current), c.newer) << c.latest << " vs " << c.current;
}
