#pragma once

#include "model/Settings.h"

#include <QGroupBox>

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;

namespace cfgvault {

class SettingChange;

// One of the two twin schedule groups of the settings page ("Download
// Scheduling Options", "Reboot Scheduling Options"): the enable box, the day
// mode with its weekday boxes, and the hour and minute. It writes each change
// through the setting rules the moment it happens, and keeps the enabled
// states the enable box and the day mode give the other controls.
class ScheduleGroupBox : public QGroupBox {
    Q_OBJECT
public:
    // Applies one change of a setting: the page's way, which during a load
    // writes nothing back.
    using ApplyChange = std::function<void(const SettingChange&)>;

    // `run` prefixes the controls' object names ("backup", "reboot"); `prefix`
    // the stored values' names ("D", "R").
    ScheduleGroupBox(QWidget* parent, const QString& run, const QString& title, QRect geometry,
                     const QString& prefix, ApplyChange apply);

    // The loader's steps, in its order across both groups: the time, the
    // weekday boxes (ticked only, never unticked), then the day mode and the
    // enable box. A flag that is no whole number throws and ends the load.
    void loadTime(const ScheduleSettings& stored);
    void loadDays(const ScheduleSettings& stored);
    void loadEnabled(const ScheduleSettings& stored);
    // The day mode and time emptied and the weekday boxes unticked, in the
    // window only: an import has stored what they become.
    void clearFields();

    // The schedule as the controls hold it now, which may differ from the store.
    ScheduleSettings settings() const;
    // While the schedule is on, its runs show no error box.
    bool silentErrors() const { return m_silentErrors; }

    // Sets a box's checked state from the program: when the state changes, its
    // handler runs as for a user's click (and an error of the handler ends the caller).
    void setCheckedFromProgram(QCheckBox* box, bool checked);

signals:
    // A change of any of the schedule's values, by the user or the program.
    void changed();
    // A change of the time or of the enable box by the user: the next tick may
    // be due sooner.
    void timeChanged();

private:
    void build(const QString& run);
    void connectHandlers();
    void setControlsEnabled(bool enabled);
    void applyEnabled();
    void applyDayMode();
    void writeFlag(const QString& name, const QCheckBox* box);
    void writeText(const QString& name, const QComboBox* box);

    QString m_prefix;
    ApplyChange m_apply;
    bool m_silentErrors = false;
    QCheckBox* m_enable = nullptr;
    QGroupBox* m_dateGroup = nullptr;
    QComboBox* m_dayMode = nullptr;
    std::array<QCheckBox*, 7> m_days{}; // Monday to Sunday
    QGroupBox* m_timeGroup = nullptr;
    QLabel* m_hoursLabel = nullptr;
    QComboBox* m_hours = nullptr;
    QLabel* m_minutesLabel = nullptr;
    QComboBox* m_minutes = nullptr;
};

} // namespace cfgvault
