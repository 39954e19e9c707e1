#include "update_ui/main_thread_relay.h"

#include <pthread.h>

#include <cstring>
#include <thread>

namespace voskel {

void start_worker(const char* name, std::function<void()> work)
{
    std::thread([name, work = std::move(work)] {
        // Linux keeps 15 characters of a thread's name and refuses longer ones.
        char shown[16] = {0};
        std::strncpy(shown, name, sizeof shown - 1);
        pthread_setname_np(pthread_self(), shown);
        work();
    }).detach();
}

}  // namespace voskel
