#pragma once

#include "device/DeviceRequest.h"
#include "device/DeviceSession.h"

namespace cfgvault {

// A m0n0wall host's attempts: exactly the DeviceRequest of the run's form. An
// answer that is the login page of one of m0n0wall's successors fails the
// attempt with a reason that names the kind the device looks like and how to
// set it, since no m0n0wall request can succeed there (a reboot run would
// otherwise take that page for done).
class MonowallSession : public DeviceSession {
public:
    // The backup, reboot or restore form of the setup's action (DeviceForm).
    explicit MonowallSession(const DeviceSessionSetup& setup);

    void setCancelFlag(const std::atomic<bool>* cancelled) override;
    void setAnswerFolder(const QString& folder) override;
    DeviceAnswer send() override;
    QString url() const override { return m_request.url(); }
    DeviceKeyState keyState() const override { return m_request.keyState(); }

    // The reason given when a m0n0wall host answers with the login page of
    // another kind of the table (DeviceKinds); empty when `body` is none.
    static QString successorReason(const QByteArray& body, const QString& alias);

private:
    static void checkRestored(DeviceAnswer& answer);

    QString m_alias;
    DeviceAction m_action;
    DeviceRequest m_request;
};

} // namespace cfgvault
