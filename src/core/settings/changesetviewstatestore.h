#pragma once

#include "changesetviewstate.h"
#include "git/gitchangecontext.h"
#include "storage/atomicfile.h"

#include <QString>
#include <optional>

/// The view-state file of one folder, branch and scope. An immutable value; usable on any thread.
class ChangeSetViewStateStore {
public:
    /// The file of the branch's own scope (all its changes):
    /// "{storageRoot or the default folder}/{id}.json"; touches no file.
    ChangeSetViewStateStore(const QString &rootUrl, const QString &branchName,
                            const std::optional<QString> &storageRoot = std::nullopt);
    /// The file of one scope of the branch. The branch scope keeps the file above; a commit or a
    /// `since` scope has a file of its own, so that looking at one commit never replaces what was
    /// remembered of the whole branch.
    ChangeSetViewStateStore(const QString &rootUrl, const QString &branchName, const GitDiffScope &scope,
                            const std::optional<QString> &storageRoot = std::nullopt);

    /// "Vantrel/ChangeSetViewState" under the application-support folder.
    static QString defaultStorageRoot();

    /// The storage key: FNV-1a of the resolved folder path, "#", the branch and, for a scope
    /// other than the branch's, the scope (":commit({sha})" or ":since({revision})"), in hex.
    const QString &id() const { return m_id; }
    const QString &fileUrl() const { return m_fileUrl; }

    /// The stored state; the empty state when the file is missing or unreadable.
    ChangeSetViewState load() const;
    /// Writes the state atomically; on failure the old file stays and the result says why.
    AtomicFile::WriteResult save(const ChangeSetViewState &state) const;

    bool operator==(const ChangeSetViewStateStore &) const = default;

private:
    QString m_id;
    QString m_fileUrl;
    QString m_ownedFolder; // the topmost folder the store owns: the storage root, or the application's
};
