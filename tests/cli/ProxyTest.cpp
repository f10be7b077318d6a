// Appliances behind a proxy: the "proxy" setting and the environment's proxy
// variables decide the way of every request of a run and of the key check of
// "host trust"; the built program in real processes, a small proxy and the test
// device server on 127.0.0.1.
#include "log/ActivityLog.h"
#include "support/CommandProcess.h"
#include "support/ScopedEnvironment.h"
#include "support/StoreFixtures.h"
#include "support/TempHome.h"
#include "support/device/DeviceServer.h"
#include "support/device/RefusingPort.h"
#include "support/device/TestCertificate.h"
#include "support/device/TestProxy.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <optional>

using namespace cfgvault;
using namespace cfgvault::test;

namespace {

class ProxyTest : public ::testing::Test {
protected:
    ProxyTest() {
        m_store = m_home.path() + "/backups";
        QDir().mkpath(m_store);
        setSys("Path", m_store);
        setSys("Logging", "1");
        storeHost({.alias = "plain", .host = m_device.hostPort(), .pass = "s3cret-pw"});
        storeHost({.alias = "secure",
                   .host = m_secureDevice.hostPort(),
                   .https = "1",
                   .pass = "s3cret-pw"});
    }

    CommandResult run(const QStringList& arguments) const {
        return runCommand(CFGVAULT_EXE, arguments, m_home.path());
    }

    QByteArray logText() const {
        QFile file(logFilePath(m_store));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QList<QByteArray> proxied() const {
        QList<QByteArray> seen;
        for (const TestProxy::Request& request : m_proxy.requests())
            seen << request.method + ' ' + request.target;
        return seen;
    }

    void clearRequests() {
        m_proxy.clearRequests();
        m_device.clearRequests();
        m_secureDevice.clearRequests();
    }

    TempHome m_home; // first: it clears the proxy variables of the environment
    TestProxy m_proxy;
    DeviceServer m_device;
    DeviceServer m_secureDevice{DeviceServer::Transport::Https};
    QString m_store;
};

// Each way, for an HTTP and an HTTPS device: the proxy is asked for the page by
// its absolute URI or for a tunnel to the device, and the device answers either
// way; where the proxy must not be used it hears nothing.
TEST_F(ProxyTest, TheSettingAndTheEnvironmentDecideWhetherRequestsGoThroughTheProxy) {
    const QByteArray proxyUrl = m_proxy.url().toUtf8();
    const struct {
        const char* name;
        std::optional<QString> setting; // nothing: never set, "system" by default
        QList<std::pair<QByteArray, QByteArray>> environment;
        bool throughProxy;
    } cases[] = {
        {"the setting names the proxy", m_proxy.url(), {}, true},
        // A proxy the user names holds for every device, whatever the shell says.
        {"the setting names the proxy, no_proxy too",
         m_proxy.url(),
         {{"no_proxy", "127.0.0.1"}},
         true},
        {"system with the lowercase variables",
         std::nullopt,
         {{"http_proxy", proxyUrl}, {"https_proxy", proxyUrl}},
         true},
        {"system with HTTPS_PROXY",
         QString("system"),
         {{"http_proxy", proxyUrl}, {"HTTPS_PROXY", proxyUrl}},
         true},
        {"system with all_proxy", QString("system"), {{"all_proxy", proxyUrl}}, true},
        {"system, no_proxy covers the host",
         QString("system"),
         {{"http_proxy", proxyUrl}, {"https_proxy", proxyUrl}, {"no_proxy", "localhost,127.0.0.1"}},
         false},
        {"system, NO_PROXY covers the host",
         QString("system"),
         {{"all_proxy", proxyUrl}, {"NO_PROXY", "127.0.0.1"}},
         false},
        {"none, whatever the environment says",
         QString("none"),
         {{"http_proxy", proxyUrl}, {"https_proxy", proxyUrl}, {"all_proxy", proxyUrl}},
         false},
        {"system without variables", QString("system"), {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.setting)
            ASSERT_EQ(run({"set", "proxy", *c.setting}).exitCode, 0);
        ScopedEnvironment environment;
        for (const auto& [name, value] : c.environment)
            environment.set(name, value);
        clearRequests();

        const CommandResult backup = run({"backup"});
        EXPECT_EQ(backup.exitCode, 0) << backup.out.toStdString() << backup.err.toStdString();
        ASSERT_EQ(m_device.requestCount(), 1);
        EXPECT_EQ(m_device.requests()[0].target, QByteArray("/diag_backup.php"));
        ASSERT_EQ(m_secureDevice.requestCount(), 1);
        EXPECT_FALSE(m_secureDevice.requests()[0].tlsVersion.isEmpty());
        if (c.throughProxy) {
            EXPECT_EQ(proxied(),
                      (QList<QByteArray>{"POST http://" + m_device.hostPort().toUtf8() +
                                             "/diag_backup.php",
                                         "CONNECT " + m_secureDevice.hostPort().toUtf8()}));
        } else {
            EXPECT_EQ(proxied(), QList<QByteArray>());
        }
    }
}

// A tunnel through the proxy leaves the key check to both ends: a device whose
// key changed gets no request, so no credential, and "host trust" asks the
// device itself, through the proxy, for the key it now presents.
TEST_F(ProxyTest, APinnedKeyIsCheckedEndToEndThroughTheProxy) {
    ASSERT_EQ(run({"set", "proxy", m_proxy.url()}).exitCode, 0);
    ASSERT_EQ(run({"backup", "secure"}).exitCode, 0);
    EXPECT_EQ(hostValue("secure", "Pin"), m_secureDevice.pin());

    const TestCertificate replacement = TestCertificate::selfSigned();
    m_secureDevice.useCertificate(replacement.key(), replacement.certificate());
    clearRequests();
    const CommandResult refused = run({"backup", "secure"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.out.contains("the certificate of secure changed"))
        << refused.out.toStdString();
    EXPECT_EQ(m_secureDevice.requestCount(), 0);
    EXPECT_FALSE(m_secureDevice.sawAuthorization());
    EXPECT_FALSE(proxied().isEmpty());
    for (const QByteArray& request : proxied())
        EXPECT_EQ(request, "CONNECT " + m_secureDevice.hostPort().toUtf8());

    clearRequests();
    const CommandResult trust =
        run({"host", "trust", "secure", "--fingerprint", replacement.fingerprint()});
    EXPECT_EQ(trust.exitCode, 0) << trust.err.toStdString();
    EXPECT_EQ(hostValue("secure", "Pin"), replacement.pin());
    EXPECT_EQ(proxied(), QList<QByteArray>{"CONNECT " + m_secureDevice.hostPort().toUtf8()});
}

// The proxy's user and password go to the proxy and nowhere else: not to the
// device, not into the settings list, the result lines or the log, also when
// the proxy cannot be reached.
TEST_F(ProxyTest, TheProxysPasswordReachesOnlyTheProxy) {
    const QString userInfo = "ops:pr0xy-pw";
    ASSERT_EQ(run({"set", "proxy", m_proxy.url(userInfo)}).exitCode, 0);
    const CommandResult backup = run({"backup", "plain"});
    EXPECT_EQ(backup.exitCode, 0) << backup.out.toStdString();
    ASSERT_EQ(m_proxy.requests().size(), 1);
    EXPECT_EQ(m_proxy.requests()[0].proxyAuthorization,
              "Basic " + QByteArray("ops:pr0xy-pw").toBase64());
    ASSERT_EQ(m_device.requestCount(), 1);
    EXPECT_FALSE(m_device.requests()[0].hasHeader("Proxy-Authorization"));

    const CommandResult settings = run({"settings"});
    EXPECT_TRUE(settings.out.contains("proxy               http://ops@127.0.0.1:" +
                                      QString::number(m_proxy.port())))
        << settings.out.toStdString();

    RefusingPort closed;
    ASSERT_EQ(run({"set", "proxy", "http://" + userInfo + "@" + closed.hostPort()}).exitCode, 0);
    const CommandResult failed = run({"backup", "plain"});
    EXPECT_EQ(failed.exitCode, 1);
    for (const QString& shown : {backup.out, backup.err, settings.out, settings.err, failed.out,
                                 failed.err, QString::fromUtf8(logText())})
        EXPECT_FALSE(shown.contains("pr0xy-pw")) << shown.toStdString();
}

} // namespace
