#pragma once
// What the update widget tests share: an HTTPS release server on the
// loopback with a certificate made for the run, minisign keys, a private
// temporary folder for the installers, and a controller over a bare window
// with scripted prompts and stand-ins for the browser and the installer.

#include "core/window_settings.h"
#include "support/qstring_print.h"
#include "support/scripted_prompter.h"
#include "support/temp_env.h"
#include "support/wait_until.h"
#include "theme/theme.h"
#include "update/http.h"
#include "update/minisign_tool.h"
#include "update/server.h"
#include "update_ui/update_controller.h"
#include "update_ui/update_dialog.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace voskel::testing {

// Installer folders of the tests lie in a folder of their own: the clean-up
// of earlier downloads must not reach another program's.
class PrivateTemp : public ::testing::Environment {
public:
    void SetUp() override
    {
        _dir = std::make_unique<QTemporaryDir>();
        qputenv("TMPDIR", QFile::encodeName(_dir->path()));
    }
    void TearDown() override { _dir.reset(); }

private:
    std::unique_ptr<QTemporaryDir> _dir;
};

inline QStringList installer_folders()
{
    return QDir(QDir::tempPath()).entryList({"voskel-update-*"}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// The one HTTPS server and the keys of a test binary.
struct UpdateWorld {
    QTemporaryDir dir;
    std::unique_ptr<ReleaseServer> server;
    KeyPair key;       // trusted
    KeyPair stranger;  // not trusted

    UpdateWorld()
    {
        const QString ca_key = dir.path() + "/ca.key", ca = dir.path() + "/ca.pem";
        const QString key_file = dir.path() + "/server.key", csr = dir.path() + "/server.csr";
        const QString cert = dir.path() + "/server.pem", ext = dir.path() + "/san.ext";
        // A certificate authority of this run only, and the server's certificate signed by it.
        run_tool("openssl",
                 {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                  ca_key, "-out", ca, "-days", "2", "-subj", "/CN=Voskel test CA"});
        run_tool("openssl",
                 {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key_file,
                  "-out", csr, "-subj", "/CN=127.0.0.1"});
        put(ext, "subjectAltName=IP:127.0.0.1\n");
        run_tool("openssl",
                 {"x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial", "-out", cert, "-days",
                  "2", "-extfile", ext});
        http::detail::ca_file = QFile::encodeName(ca);
        server = std::make_unique<ReleaseServer>(cert, key_file);
        key = make_keys(dir.path(), "trusted");
        stranger = make_keys(dir.path(), "stranger");
    }
    ~UpdateWorld() { http::detail::ca_file.clear(); }

    // Serves a release document naming `version` with an installer asset at `asset_url`.
    void publish(const QString& version, const std::optional<QString>& asset_url = std::nullopt) const
    {
        QByteArray doc = "{\"tag_name\": \"v" + version.toUtf8() + "\", \"html_url\": \"https://example.org/r/" +
            version.toUtf8() + "\", \"body\": \"Fixes.\"";
        if (asset_url)
            doc += ", \"assets\": [{\"name\": \"Voskel-" + version.toUtf8() +
                "-linux-x86_64.run\", \"browser_download_url\": \"" + asset_url->toUtf8() + "\"}]";
        server->put("latest.json", doc + "}");
    }
    // An installer file served under `name`, with its signature beside it.
    void put_installer(const QString& name, const QByteArray& bytes, const QString& comment,
                       const KeyPair* signer = nullptr) const
    {
        server->put(name, bytes);
        sign(signer ? *signer : key, server->root() + '/' + name, comment, server->root() + '/' + name + ".minisig");
    }
};

const ScriptedPrompter::Reply OK = std::monostate {};

class UpdateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { world = new UpdateWorld; }
    static void TearDownTestSuite()
    {
        delete world;
        world = nullptr;
    }
    void TearDown() override
    {
        controller.reset();
        EXPECT_TRUE(prompter.replies.empty()) << "scripted answers left unused";
    }

    UpdateSource source()
    {
        UpdateSource s;
        s.url = world->server->url("files/latest.json");
        s.trusted_keys = {world->key.public_line};
        s.check_timeout_ms = 3000;
        s.download_timeout_ms = 3000;
        s.install_place = [this] { return place; };
        s.open_url = [this](const QString& url) {
            opened.append(url);
            return browser_works;
        };
        s.launch = [this](const QString& installer, const QString& prefix) -> std::optional<QString> {
            launched.emplace_back(installer, prefix);
            return launch_failure;
        };
        s.now = [this] { return now; };
        return s;
    }

    UpdateController& make(Settings initial = Settings::object())
    {
        controller.reset();
        settings = std::make_unique<WindowSettings>(std::move(initial));
        UpdateHooks hooks;
        hooks.confirm_all_windows = [this] {
            ++confirms;
            return windows_agree;
        };
        hooks.close_all_windows = [this] { ++closes; };
        controller = std::make_unique<UpdateController>(
            &window, Theme::ensure(), *settings, [this]() -> Prompter& { return prompter; }, std::move(hooks));
        controller->set_source(source());
        controller->attach_indicator(&notice, &button);
        return *controller;
    }

    // Runs `act` on the update dialog once it is open and modal.
    void when_dialog_opens(std::function<void(UpdateDialog&)> act)
    {
        auto* poll = new QTimer(&window);
        poll->setInterval(5);
        QObject::connect(poll, &QTimer::timeout, &window, [poll, act] {
            if (auto* dialog = dynamic_cast<UpdateDialog*>(QApplication::activeModalWidget())) {
                poll->deleteLater();
                poll->stop();
                act(*dialog);
            }
        });
        poll->start();
    }

    static inline UpdateWorld* world = nullptr;
    TempEnv env;
    QWidget window;
    QLabel notice;
    QPushButton button;
    ScriptedPrompter prompter;
    std::unique_ptr<WindowSettings> settings;
    std::unique_ptr<UpdateController> controller;
    platform::InstallPlace place {platform::InstallPlace::Own, "/opt/voskel-test"};
    bool browser_works = true;
    bool windows_agree = true;
    std::optional<QString> launch_failure;
    QStringList opened;
    std::vector<std::pair<QString, QString>> launched;
    int confirms = 0;
    int closes = 0;
    double now = 2'000'000'000;
};

}  // namespace voskel::testing
