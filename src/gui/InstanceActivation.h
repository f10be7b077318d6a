#pragma once

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace cfgvault {

// How a second start of the window reaches the one that runs: a local socket
// beside the single-instance lock, in the same owner-only folder. The running
// window listens; a second start asks it to come to the front and then ends, so
// that a window hidden in the tray (or on a desktop without one) is never lost.
class InstanceActivation : public QObject {
    Q_OBJECT
public:
    static constexpr const char* SocketName = "window.socket";

    explicit InstanceActivation(QObject* parent = nullptr);
    ~InstanceActivation() override;

    // Listens in the folder; false when it cannot. Only the holder of the
    // single-instance lock may call it: it replaces a socket that an instance
    // killed by force left behind.
    bool listen(const QString& folder);
    // Why listen failed.
    QString errorString() const;

    // Asks the window listening in the folder to come to the front, on the
    // named page when `page` is given ("log", "history:ALIAS", as --show takes
    // it), and waits until it has the request. False when no window took it.
    static bool requestActivation(const QString& folder, const QString& page = QString());

    static QString socketPath(const QString& folder);

signals:
    // `page`: the page asked for, empty for none.
    void activationRequested(const QString& page);

private:
    void onNewConnection();
    void readRequest(QLocalSocket* socket);

    QLocalServer* m_server;
};

} // namespace cfgvault
