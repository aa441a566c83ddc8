#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>

class ReviewState;

/// The one-line status shown over the review document. A status either clears itself after a
/// while or stays until the next one; each new status cancels the pending clear of the last.
class TransientStatus : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds autoClearInterval{2800};

    explicit TransientStatus(ReviewState &state, QObject *parent = nullptr);

    /// Shows the text; with `autoClears` it goes away after the auto-clear interval.
    void show(const QString &text, bool autoClears = true);
    /// Removes the status and its pending clear.
    void clear();
    /// True while an automatic clear is pending.
    bool isClearPending() const { return m_timer.isActive(); }
    /// Milliseconds until the pending clear (-1 when none is).
    int remainingTime() const { return m_timer.remainingTime(); }

    /// For tests: a shorter interval than the real one.
    void setAutoClearIntervalForTesting(std::chrono::milliseconds interval) { m_timer.setInterval(interval); }

private:
    ReviewState &m_state;
    QTimer m_timer;
};
