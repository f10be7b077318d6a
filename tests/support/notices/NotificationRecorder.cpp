// A desktop notification service for tests: owns org.freedesktop.Notifications
// on the session bus the test started, writes each Notify call as one line of
// JSON to the file named by its argument, and emits ActionInvoked for a line
// "invoke ID KEY" on its standard input. It says "ready" on standard output
// once it owns the name.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QStringList>
#include <QVariantMap>

#include <cstdio>
#include <unistd.h>

namespace {

const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");

// The protocol's calls taken by their names as they come, rather than as
// methods of ours, whose names follow our own style.
class NotificationService : public QDBusVirtualObject {
public:
    explicit NotificationService(const QString& recordPath) : m_record(recordPath) {}

    // The id is sent as given, without a check that record() ever issued it.
    void invoke(uint id, const QString& key) {
        QDBusMessage signal =
            QDBusMessage::createSignal(Path, Interface, QStringLiteral("ActionInvoked"));
        signal << id << key;
        QDBusConnection::sessionBus().send(signal);
    }

    QString introspect(const QString&) const override { return {}; }

    // Returning false tells Qt that the call was not handled here; returning true means a reply
    // has been sent.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != Interface)
            return false;
        // Notify is taken only with its eight arguments, because record() reads indexes 0 to 7
        // unchecked. Any other count falls through to the final false.
        const QString member = message.member();
        if (member == QStringLiteral("GetCapabilities")) {
            // Clients may ask for the capabilities before they offer buttons, so "actions" has to
            // be listed for ActionInvoked to be of use.
            connection.send(message.createReply(
                QVariant(QStringList{QStringLiteral("actions"), QStringLiteral("body")})));
        } else if (member == QStringLiteral("GetServerInformation")) {
            connection.send(message.createReply(
                QVariantList{QStringLiteral("recorder"), QStringLiteral("cfgvault tests"),
                             QStringLiteral("1"), QStringLiteral("1.2")}));
        } else if (member == QStringLiteral("Notify") && message.arguments().size() == 8) {
            // record() runs before the reply is sent, so by the time the caller learns its id the
            // attempt to write the line is over.
            connection.send(message.createReply(QVariant(record(message.arguments()))));
        } else if (member == QStringLiteral("CloseNotification")) {
            // The reply is empty; closing leaves no line in the record and emits no signal.
            connection.send(message.createReply());
        } else {
            return false;
        }
        return true;
    }

private:
    // Each call gets a fresh id, 1 for the first, even when it names one to replace; the requested
    // `replaces_id` is only written down.
    uint record(const QVariantList& arguments) {
        const uint id = ++m_lastId;
        QJsonObject shownHints;
        // A map nested in the arguments arrives still marshalled as a QDBusArgument, so it takes
        // qdbus_cast to unpack it.
        const QVariantMap hints = qdbus_cast<QVariantMap>(arguments[6]);
        for (auto it = hints.cbegin(); it != hints.cend(); ++it) {
            // The protocol's urgency is a byte ("y"), which toString would show as a character.
            const QVariant& value = it.value();
            // An urgency of 1 is recorded as "byte 1" and a boolean as "true". A value QVariant
            // cannot turn into text becomes an empty string.
            shownHints.insert(it.key(), value.typeId() == QMetaType::UChar
                                            ? QStringLiteral("byte %1").arg(value.value<uchar>())
                                            : value.toString());
        }
        // The unsigned ids are widened to qint64, a type QJsonValue takes without ambiguity and
        // which holds every uint.
        const QJsonObject call{
            {QStringLiteral("id"), qint64(id)},
            {QStringLiteral("app_name"), arguments[0].toString()},
            {QStringLiteral("replaces_id"), qint64(arguments[1].toUInt())},
            {QStringLiteral("app_icon"), arguments[2].toString()},
            {QStringLiteral("summary"), arguments[3].toString()},
            {QStringLiteral("body"), arguments[4].toString()},
            {QStringLiteral("actions"), QJsonArray::fromStringList(arguments[5].toStringList())},
            {QStringLiteral("hints"), shownHints},
            {QStringLiteral("expire_timeout"), arguments[7].toInt()}};
        // Opening and closing for each call puts the line in the file at once, where a waiting
        // test can read it. If the file cannot be opened, the call goes unrecorded but still gets
        // its id.
        if (m_record.open(QIODevice::Append)) {
            // Compact JSON escapes line breaks inside strings, so a body of several lines still
            // fills one line of the file.
            m_record.write(QJsonDocument(call).toJson(QJsonDocument::Compact) + '\n');
            m_record.close();
        }
        return id;
    }

    QFile m_record;
    uint m_lastId = 0;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fputs("usage: notification-recorder RECORD_FILE\n", stderr);
        return 2;
    }
    NotificationService service(QString::fromLocal8Bit(argv[1]));
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object is registered before the name, so a client that sees the name finds the object
    // behind it.
    if (!bus.registerVirtualObject(Path, &service) ||
        !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
        std::fprintf(stderr, "notification-recorder: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    // Holds an unfinished line from one read to the next.
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
        char buffer[256];
        // Reads the descriptor directly, because the notifier watches only that: lines held in a
        // stdio buffer would not wake it.
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof(buffer));
        if (got <= 0) {
            QCoreApplication::quit(); // the test is gone
            return;
        }
        pending.append(buffer, got);
        // One read may bring several lines or part of one: "invoke 3 def" followed by "ault\n"
        // gives a single signal with id 3 and key "default".
        while (pending.contains('\n')) {
            const qsizetype end = pending.indexOf('\n');
            // The words are split at single spaces, so a key containing a space makes more than
            // three and the line is ignored.
            const QList<QByteArray> words = pending.left(end).split(' ');
            pending.remove(0, end + 1);
            if (words.size() == 3 && words[0] == "invoke")
                service.invoke(words[1].toUInt(), QString::fromUtf8(words[2]));
        }
    });
    // Said only once the name is owned and input is connected. Standard output is usually
    // block-buffered on a pipe, so without the flush a waiting test might not see the word.
    std::puts("ready");
    std::fflush(stdout);
    return application.exec();
}
