#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <optional>

class PaneState;

/// The one-line status shown over the review document. A status either clears itself after a
/// while or stays until the next one; each new status cancels the pending clear of the last.
/// Beneath them lies an optional standing status (a condition that lasts, such as state that
/// cannot be saved): shown whenever no other status is, and back as soon as one clears.
class TransientStatus : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds autoClearInterval{2800};

    explicit TransientStatus(PaneState &state, QObject *parent = nullptr);

    /// Shows the text; with `autoClears` it goes away after the auto-clear interval.
    void show(const QString &text, bool autoClears = true);
    /// Removes the status and its pending clear; the standing status, if any, shows again.
    void clear();
    /// The standing status, or none; it replaces only itself, never a status being shown.
    void setStanding(const std::optional<QString> &text);
    const std::optional<QString> &standing() const { return m_standing; }
    /// True while an automatic clear is pending.
    bool isClearPending() const { return m_timer.isActive(); }
    /// Milliseconds until the pending clear (-1 when none is).
    int remainingTime() const { return m_timer.remainingTime(); }

    /// For tests: a shorter interval than the real one.
    void setAutoClearIntervalForTesting(std::chrono::milliseconds interval) { m_timer.setInterval(interval); }

private:
    void showStanding();

    PaneState &m_state;
    QTimer m_timer;
    std::optional<QString> m_standing;
    bool m_showsOther = false; // a status of show() is on screen, above the standing one
};
