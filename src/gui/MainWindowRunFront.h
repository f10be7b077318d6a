#pragma once

#include "runs/HostSource.h"
#include "runs/RunView.h"

#include <QStringList>

namespace cfgvault {

class TForm1;

// The main window as the runs see it: the host grid as their host table, and the
// status bar, Memo2, the settings controls and the hidden buttons as their view.
class MainWindowRunFront : public HostSource, public RunView {
public:
    explicit MainWindowRunFront(TForm1& form) : m_form(form) {}

    int rowCount() const override;
    int currentRow() const override;
    HostRow row(int index) const override;

    void setStatusText(int panel, const QString& text) override;
    void repaintStatusBar() override;
    void showErrorBox(const QString& message) override;
    void showResponseBody(const QByteArray& body) override;
    void checkStoreFolder() override;
    void provisionTlsLibraries() override;
    void reloadLogTable() override;
    bool loggingEnabled() const override;
    QString retryLimitText(RunKind kind) const override;
    bool silentErrors(RunKind kind) const override;
    QString storePath() const override;
    void hostFinished(const HostOutcome& outcome) override;

    // Hosts that failed in the current run, for the notice after a silent run.
    QStringList failedAliases;
    bool errorBoxShown = false;

private:
    TForm1& m_form;
};

} // namespace cfgvault
