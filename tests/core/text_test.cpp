#include "core/text.h"

#include <gtest/gtest.h>

using namespace voskel;

TEST(Repr, QuotesLikeALiteral)
{
    EXPECT_EQ(repr(u"Note1"), QStringLiteral("'Note1'"));
    EXPECT_EQ(repr(u"it's"), QStringLiteral("\"it's\""));
    EXPECT_EQ(repr(u"a'b\"c"), QStringLiteral("'a\\'b\"c'"));
    EXPECT_EQ(repr(u"x\\y\tz\n\r"), QStringLiteral("'x\\\\y\\tz\\n\\r'"));
}
