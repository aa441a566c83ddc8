#pragma once

#include "changesetviewstate.h"

#include <QString>
#include <optional>

/// The view-state file of one folder and branch. An immutable value; usable on any thread.
class ChangeSetViewStateStore {
public:
    /// The file "{storageRoot or the default folder}/{id}.json"; touches no file.
    ChangeSetViewStateStore(const QString &rootUrl, const QString &branchName,
                            const std::optional<QString> &storageRoot = std::nullopt);

    /// "Vantrel/ChangeSetViewState" under the application-support folder.
    static QString defaultStorageRoot();

    /// The storage key: FNV-1a of the resolved folder path, "#" and the branch, in hex.
    const QString &id() const { return m_id; }
    const QString &fileUrl() const { return m_fileUrl; }

    /// The stored state; the empty state when the file is missing or unreadable.
    ChangeSetViewState load() const;
    /// Writes the state atomically; returns false when nothing could be written.
    bool save(const ChangeSetViewState &state) const;

    bool operator==(const ChangeSetViewStateStore &) const = default;

private:
    QString m_id;
    QString m_fileUrl;
    QString m_ownedFolder; // the topmost folder the store owns: the storage root, or the application's
};
