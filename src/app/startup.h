#pragma once

namespace voskel {

// The program: hands file arguments to the first window (or the welcome
// notebook on the first run) and runs the event loop until the last window
// has closed. Gives the process's exit status.
int run_voskel(int argc, char** argv);

}  // namespace voskel
