// The program for the end-to-end update scenario: the real start-up, with
// the scenario's own certificate authority trusted for HTTPS.
#include "app/startup.h"
#include "update/http.h"

#include <QtGlobal>

int main(int argc, char** argv)
{
    voskel::http::detail::ca_file = qgetenv("VOSKEL_E2E_CA_FILE");
    return voskel::run_voskel(argc, argv);
}
