#pragma once

#include "contextexpansions.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

/// What the review remembers per folder and branch: collapsed files, the reading position, which
/// version of each reviewed file's patch was reviewed and the unchanged lines opened.
struct ChangeSetViewState {
    QStringList collapsedPaths;
    std::optional<QString> anchorPath;      // the file whose section holds the reading position
    std::optional<qint64> anchorLineOffset; // rows from that section's header row
    // path → fingerprint of the patch the reader marked reviewed. Written only when not empty, so
    // the file of a review without it keeps its older shape; older files load with none.
    QMap<QString, QString> reviewedFingerprints{};
    // The unchanged lines opened between hunks; written only when there are some, like the above.
    ContextExpansions::Map contextExpansions{};

    /// No collapsed paths, no anchor.
    static ChangeSetViewState empty() { return {}; }

    /// Pretty-printed, keys sorted, absent optionals left out; absent when it cannot be encoded.
    std::optional<QByteArray> toJson() const;
    /// Absent for anything but an object with a string array "collapsedPaths" and optionals of the
    /// right types. A "reviewedFingerprints" that is not an object of strings is read as far as it
    /// is usable: losing the collapsed files over it would cost more than the fingerprints.
    static std::optional<ChangeSetViewState> fromJson(const QByteArray &json);

    bool operator==(const ChangeSetViewState &) const = default;
};
