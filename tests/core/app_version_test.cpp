// The program's version is the one the build was configured with, so that a
// release changes it in CMakeLists.txt alone.

#include "core/constants.h"

#include "support/qstring_print.h"

#include <gtest/gtest.h>

namespace voskel {
namespace {

TEST(AppVersion, IsTheProjectVersionOfTheBuild)
{
    EXPECT_EQ(APP_VERSION, QStringLiteral(CONFIGURED_VERSION));
    EXPECT_FALSE(APP_VERSION.isEmpty());
}

}  // namespace
}  // namespace voskel
