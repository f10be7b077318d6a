#pragma once

#include "support/ScopedEnvironment.h"
#include "support/device/DeviceServer.h"
#include "support/device/TestCertificate.h"

#include <QFile>
#include <QString>

namespace cfgvault::test {

// An https git remote on 127.0.0.1 that asks for credentials and takes none:
// the test device server with a certificate that an authority of the test
// issued, and that authority in a file that SSL_CERT_FILE names, which the
// program hands to libgit2. The certificate names 127.0.0.1 by its common
// name, which is what libgit2's mbedTLS compares (it reads no IP address of a
// subjectAltName). Processes started meanwhile trust it; the server records
// what they send.
class RefusingGitRemote {
public:
    explicit RefusingGitRemote(const QString& folder)
        : m_authority(TestCertificate::authority()),
          m_certificate(TestCertificate::issuedByCommonNameOnly(m_authority)),
          m_server(DeviceServer::Transport::Https) {
        m_server.useCertificate(m_certificate.key(), m_certificate.certificate());
        DeviceReply refusal = DeviceReply::withStatus(401);
        refusal.headers << "WWW-Authenticate: Basic realm=\"git\""
                        << "Connection: close";
        m_server.setDefaultReply(refusal);
        QFile file(folder + "/authority.pem");
        if (file.open(QIODevice::WriteOnly))
            file.write(m_authority.pem());
        m_environment.set("SSL_CERT_FILE", file.fileName().toUtf8());
    }

    // The remote's URL, with `userPart` ("user" or "user:password") before the
    // host unless it is empty.
    QString url(const QString& userPart = {}) const {
        return "https://" + (userPart.isEmpty() ? QString() : userPart + "@") +
               m_server.hostPort() + "/fw.git";
    }
    DeviceServer& server() { return m_server; }

private:
    TestCertificate m_authority;
    TestCertificate m_certificate;
    DeviceServer m_server;
    ScopedEnvironment m_environment;
};

} // namespace cfgvault::test
