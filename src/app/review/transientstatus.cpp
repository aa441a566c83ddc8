/*
 * Puts one of two texts into the pane state: the latest from show(), or the standing one once the
 * timer or clear() ends it.
 */
#include "review/transientstatus.h"

#include "review/panestate.h"

TransientStatus::TransientStatus(PaneState &state, QObject *parent)
    : QObject(parent)
    , m_state(state)
{
    m_timer.setSingleShot(true);
    // A precise timer never fires early, so every status stays its full time.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(autoClearInterval);
    connect(&m_timer, &QTimer::timeout, this, &TransientStatus::showStanding);
}

void TransientStatus::show(const QString &text, bool autoClears)
{
    m_timer.stop();
    // After show(text, false) no timer runs, so this flag holds the standing status back until
    // clear() or the timeout of a later show().
    m_showsOther = true;
    m_state.setTransientStatus(text);
    if (autoClears)
        m_timer.start();
}

void TransientStatus::clear()
{
    m_timer.stop();
    showStanding();
}

void TransientStatus::setStanding(const std::optional<QString> &text)
{
    m_standing = text;
    if (!m_showsOther)
        m_state.setTransientStatus(m_standing);
}

void TransientStatus::showStanding()
{
    m_showsOther = false;
    m_state.setTransientStatus(m_standing);
}
