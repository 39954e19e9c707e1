#pragma once
// The source and build trees of the test binaries: fixtures are read from the
// first, artefacts written below the second.

#include <QString>

namespace voskel::testing {

inline QString source_dir()
{
    const QString set = qEnvironmentVariable("VOSKEL_SOURCE_DIR");
    return set.isEmpty() ? QStringLiteral(VOSKEL_TEST_SOURCE_DIR) : set;
}

inline QString binary_dir()
{
    const QString set = qEnvironmentVariable("VOSKEL_BINARY_DIR");
    return set.isEmpty() ? QStringLiteral(VOSKEL_TEST_BINARY_DIR) : set;
}

}  // namespace voskel::testing
