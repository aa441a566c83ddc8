/*
 * Turns the state of following the branch into one short status line. The caller passes in the
 * current time, so the same state and time give the same text. A pause is looked at first, then
 * the last change, and the age is added only where an update time exists.
 */
#include "review/loading/followstatus.h"

namespace {
const QString separator = QStringLiteral(" \u00B7 ");
}

QString FollowStatus::text(const QDateTime &now) const
{
    // An update time later than `now` counts as 0 seconds and reads "just now".
    const std::optional<QString> updated =
        updatedAt ? std::optional<QString>(QStringLiteral("updated ")
                                           + ageText(std::max<qint64>(updatedAt->secsTo(now), 0)))
                  : std::nullopt;
    if (isPaused) {
        // Waiting changes take the place of the age, even when an update time is known.
        if (hasWaitingChanges)
            return QStringLiteral("Paused") + separator + QStringLiteral("changes waiting");
        return updated ? QStringLiteral("Paused") + separator + *updated : QStringLiteral("Paused");
    }
    if (!lastChange)
        return QStringLiteral("Following the branch");
    return updated ? *lastChange + separator + *updated : *lastChange;
}

QString FollowStatus::ageText(qint64 seconds)
{
    if (seconds < 1)
        return QStringLiteral("just now");
    if (seconds < 60)
        return QStringLiteral("%1 s ago").arg(seconds);
    // Whole-number division rounds down: 119 seconds read "1 min ago", and 3599 read "59 min ago".
    if (seconds < 3600)
        return QStringLiteral("%1 min ago").arg(seconds / 60);
    if (seconds < 86400)
        return QStringLiteral("%1 h ago").arg(seconds / 3600);
    return QStringLiteral("%1 d ago").arg(seconds / 86400);
}

QString FollowStatus::changedFilesText(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 file changed") : QStringLiteral("%1 files changed").arg(count);
}
