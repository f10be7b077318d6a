#pragma once

#include <QByteArray>
#include <QList>

#include <chrono>

namespace cfgvault::test {

// One scripted answer of the test device server.
struct DeviceReply {
    enum class Action {
        Answer, // send the status line, headers and body, then close
        Stall,  // read the request and send nothing until the client gives up
        Drop,   // read the request and close the connection without a word
    };

    Action action = Action::Answer;
    int status = 200;
    QByteArray body;
    QList<QByteArray> headers;          // extra header lines, e.g. "Set-Cookie: sid=1"
    std::chrono::milliseconds delay{0}; // wait before answering
    bool contentLength = true;          // false: the body ends where the connection closes
    bool closeNotify = true;            // false: TLS ends without close_notify, as old servers do
    // Not zero: the body goes out one byte at a time, this long apart, after
    // the head, as a device that keeps a download alive without ever finishing
    // would send it.
    std::chrono::milliseconds dribble{0};

    static DeviceReply ok(QByteArray body = configuration()) {
        DeviceReply reply;
        reply.body = std::move(body);
        return reply;
    }
    static DeviceReply withStatus(int status, QByteArray body = "<html><body>x</body></html>") {
        DeviceReply reply;
        reply.status = status;
        reply.body = std::move(body);
        return reply;
    }
    static DeviceReply stall() {
        DeviceReply reply;
        reply.action = Action::Stall;
        return reply;
    }
    static DeviceReply dribbling(std::chrono::milliseconds apart,
                                 QByteArray body = configuration()) {
        DeviceReply reply = ok(std::move(body));
        reply.dribble = apart;
        return reply;
    }
    static DeviceReply drop() {
        DeviceReply reply;
        reply.action = Action::Drop;
        return reply;
    }

    // A small configuration as an appliance hands it out.
    static QByteArray configuration() {
        return "<?xml version=\"1.0\"?>\n<m0n0wall>\n\t<version>1.6</version>\n</m0n0wall>\n";
    }
};

} // namespace cfgvault::test
