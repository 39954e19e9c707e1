// The release address and trusted key of the program as the end-to-end
// update scenario runs it. Linked ahead of voskel_core, this object stands in
// for the library's own configuration, which the linker then leaves out: the
// shipped program reads no environment for its updates; this build reads the
// address of the scenario's server, and trusts only the key the test build made.
#include "update/release.h"

#ifndef VOSKEL_E2E_PUBKEY
#error "VOSKEL_E2E_PUBKEY must be defined by the build"
#endif

namespace voskel {

const QString UPDATE_CHECK_URL = qEnvironmentVariable("VOSKEL_E2E_UPDATE_URL");

QStringList trusted_update_keys()
{
    return {QStringLiteral(VOSKEL_E2E_PUBKEY)};
}

}  // namespace voskel
