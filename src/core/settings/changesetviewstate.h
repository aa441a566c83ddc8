#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

/// What the review remembers per folder and branch: collapsed files and the reading position.
struct ChangeSetViewState {
    QStringList collapsedPaths;
    std::optional<QString> anchorPath;      // the file whose section holds the reading position
    std::optional<qint64> anchorLineOffset; // rows from that section's header row

    /// No collapsed paths, no anchor.
    static ChangeSetViewState empty() { return {}; }

    /// Pretty-printed, keys sorted, absent optionals left out; absent when it cannot be encoded.
    std::optional<QByteArray> toJson() const;
    /// Absent for anything but an object with a string array "collapsedPaths" and optionals of the
    /// right types.
    static std::optional<ChangeSetViewState> fromJson(const QByteArray &json);

    bool operator==(const ChangeSetViewState &) const = default;
};
