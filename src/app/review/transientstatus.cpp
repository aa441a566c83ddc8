/*
 * Puts a status into the review state and takes it out again, at once or when the single-shot
 * timer fires.
 */
#include "review/transientstatus.h"

#include "review/reviewstate.h"

TransientStatus::TransientStatus(ReviewState &state, QObject *parent)
    : QObject(parent)
    , m_state(state)
{
    m_timer.setSingleShot(true);
    // A precise timer never fires early, so every status stays its full time.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(autoClearInterval);
    connect(&m_timer, &QTimer::timeout, this, [this] { m_state.setTransientStatus(std::nullopt); });
}

void TransientStatus::show(const QString &text, bool autoClears)
{
    // Without this, a lasting status shown one second after a timed one would be wiped 1.8 seconds
    // later.
    m_timer.stop();
    m_state.setTransientStatus(text);
    if (autoClears)
        m_timer.start();
}

void TransientStatus::clear()
{
    m_timer.stop();
    m_state.setTransientStatus(std::nullopt);
}
