// Linked into every test program: before any test runs, the home folder, the
// XDG folders and APPDATA point into a fresh temporary folder of this process,
// removed again at exit. A test that sends a file to the trash, writes the
// settings or makes the welcome notebook can then never reach the account's
// own folders, and Qt's trash never falls back to the working folder (which
// is how a run once left "files/" and "info/" in the source tree). Tests that
// need other values still set them themselves.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace {

class PrivateHome {
public:
    PrivateHome() : _owner(::getpid())
    {
        std::error_code error;
        const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
        std::string pattern = (error ? std::filesystem::path("/tmp") : temp) / "voskel-test-home-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            std::perror("voskel tests: no private home folder");
            std::abort();
        }
        _root = pattern;
        put("HOME", "home");
        put("XDG_DATA_HOME", "home/.local/share");
        put("XDG_CONFIG_HOME", "home/.config");
        put("XDG_STATE_HOME", "home/.local/state");
        put("XDG_CACHE_HOME", "home/.cache");
        put("APPDATA", "appdata");
    }
    ~PrivateHome()
    {
        // A forked child that exits normally must not take its parent's folders.
        if (::getpid() != _owner)
            return;
        std::error_code ignored;
        std::filesystem::remove_all(_root, ignored);
    }
    PrivateHome(const PrivateHome&) = delete;
    PrivateHome& operator=(const PrivateHome&) = delete;

private:
    void put(const char* name, const char* below)
    {
        const std::filesystem::path folder = _root / below;
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        ::setenv(name, folder.c_str(), 1);
    }

    pid_t _owner;
    std::filesystem::path _root;
};

const PrivateHome private_home;

}  // namespace
