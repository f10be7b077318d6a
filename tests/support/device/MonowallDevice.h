#pragma once

#include "support/device/DeviceReply.h"
#include "support/device/DeviceServer.h"
#include "support/device/RecordedRequest.h"
#include "support/device/TokenDevice.h"

#include <QByteArray>

#include <memory>
#include <mutex>

namespace cfgvault::test {

// Turns a test device server into m0n0wall's /diag_backup.php as far as a
// backup and a restore go, before 1.8 (the plain form) or from 1.8 on (every
// POST behind the request token, TokenDevice). The page reads the button's
// `Submit` as its PHP does (stristr "Restore", else "Download"): a download
// answers the configuration it holds as an attachment; a restore takes the
// multipart part `conffile` (with a file name, as a browser uploads it),
// installs it when it is a m0n0wall configuration and answers "The
// configuration has been restored. The firewall is now rebooting.", else
// lists the input error "The configuration could not be restored. (XML error:
// …)". No file part is the upload error.
class MonowallDevice {
public:
    enum class Release { Plain, RequestToken };

    // Installs itself as the server's handler; the server must outlive it.
    explicit MonowallDevice(DeviceServer& server, Release release = Release::Plain);
    ~MonowallDevice();
    MonowallDevice(const MonowallDevice&) = delete;
    MonowallDevice& operator=(const MonowallDevice&) = delete;

    // The configuration the device holds now: what a backup answers.
    void setConfiguration(const QByteArray& configuration);
    QByteArray configuration() const;
    // Every restore fails as when the appliance cannot install the file.
    void setRefusesRestores(bool refuses);
    // Every restore it received (installed or not).
    int restoresReceived() const;

    // A part of a multipart request by name, with whether it carried a file name.
    struct Part {
        QByteArray value;
        bool file = false;
    };
    static std::optional<Part> part(const RecordedRequest& request, const QByteArray& name);

private:
    DeviceReply form(const RecordedRequest& request);

    DeviceServer& m_server;
    mutable std::mutex m_mutex;
    QByteArray m_configuration = DeviceReply::configuration();
    int m_restores = 0;
    bool m_refusesRestores = false;
    std::unique_ptr<TokenDevice> m_token;
};

} // namespace cfgvault::test
