/*
 * Plays the screen and the settings for a run under test. Calls that show or start something
 * append one prefixed line to a shared list, and questions are answered from public fields the
 * test sets beforehand. Finished hosts go to a list of their own, so their order against the
 * events is not kept. Nothing here locks, so calls from several threads at once would race.
 */
#pragma once

#include "runs/RunIdle.h"
#include "runs/RunView.h"

#include <QList>
#include <QStringList>

#include <functional>

namespace cfgvault::test {

// A run's front end that records, in order, everything the run shows and asks.
class RecordingView : public RunView {
public:
    QStringList events;
    QList<HostOutcome> outcomes;

    QString store;
    bool logging = true;
    QString backupRetries = QStringLiteral("2");
    QString rebootRetries = QStringLiteral("2");
    bool silentBackup = false;
    bool silentReboot = false;
    std::function<void()> onErrorBox; // runs while the error box is "open"

    // The filter matches the text anywhere in an event, so a body containing "box:" would be
    // returned as well.
    QStringList boxes() const { return events.filter(QStringLiteral("box:")); }

    void setStatusText(int panel, const QString& text) override {
        events << QStringLiteral("panel") + QString::number(panel) + QLatin1Char(':') + text;
    }
    void repaintStatusBar() override { events << QStringLiteral("repaint"); }
    void showErrorBox(const QString& message) override {
        events << QStringLiteral("box:") + message;
        // The box is recorded before the hook runs, so the hook already finds it in the events. An
        // unset hook is skipped because calling an empty std::function throws.
        if (onErrorBox)
            onErrorBox();
    }
    void showResponseBody(const QByteArray& body) override {
        events << QStringLiteral("body:") + QString::fromLatin1(body);
    }
    void checkStoreFolder() override { events << QStringLiteral("check"); }
    void provisionTlsLibraries() override {
        events << QStringLiteral("provision idle=") + QString::number(RunIdle());
    }
    void reloadLogTable() override {
        events << QStringLiteral("reload idle=") + QString::number(RunIdle());
    }
    bool loggingEnabled() const override { return logging; }
    QString retryLimitText(RunKind kind) const override {
        return kind == RunKind::Backup ? backupRetries : rebootRetries;
    }
    bool silentErrors(RunKind kind) const override {
        return kind == RunKind::Backup ? silentBackup : silentReboot;
    }
    QString storePath() const override { return store; }
    void hostFinished(const HostOutcome& outcome) override { outcomes << outcome; }
};

} // namespace cfgvault::test
