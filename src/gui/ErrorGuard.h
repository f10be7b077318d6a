#pragma once

#include <QString>

#include <exception>

class QWidget;

namespace cfgvault {

// The general error report: an error box with the caption "cfgvault" and the
// error's own message; the program goes on.
void reportError(QWidget* parent, const QString& message);

// Runs one handler; an exception ends the handler there and is reported, so that
// no exception ever crosses a Qt signal.
template <typename Handler> void guarded(QWidget* parent, Handler&& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        reportError(parent, QString::fromUtf8(e.what()));
    } catch (...) {
        reportError(parent, QStringLiteral("Unknown error"));
    }
}

} // namespace cfgvault
