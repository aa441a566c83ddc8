#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

/// What the review's following of the branch has to say: whether it is paused, and what the last
/// update changed and when. The text depends on the time it is read at, so the view that shows it
/// reads it again while it is shown.
struct FollowStatus {
    bool isPaused = false;
    bool hasWaitingChanges = false;     // changes noticed while paused
    std::optional<QString> lastChange;  // "3 files changed", of the last update that changed something
    std::optional<QDateTime> updatedAt; // when that update was applied

    /// "3 files changed · updated 2 s ago"; "Following the branch" before anything changed;
    /// "Paused · changes waiting" or "Paused · updated 5 min ago" while paused.
    QString text(const QDateTime &now) const;
    /// "just now", "2 s ago", "5 min ago", "3 h ago", "2 d ago" for a duration in seconds.
    static QString ageText(qint64 seconds);
    /// "1 file changed", "3 files changed".
    static QString changedFilesText(qsizetype count);

    bool operator==(const FollowStatus &) const = default;
};
