#include "changesetviewstatestore.h"

#include "storage/storagekey.h"

ChangeSetViewStateStore::ChangeSetViewStateStore(const QString &rootUrl, const QString &branchName,
                                                 const std::optional<QString> &storageRoot)
    : ChangeSetViewStateStore(rootUrl, branchName, GitDiffScope::branch(), storageRoot)
{
}

// A branch label never holds ":" (Git refuses it in ref names, and the labels of a detached or
// unborn HEAD have none), so no scope's key can be another branch's; the branch scope adds nothing
// and keeps the files written before scopes had their own.
ChangeSetViewStateStore::ChangeSetViewStateStore(const QString &rootUrl, const QString &branchName,
                                                 const GitDiffScope &scope,
                                                 const std::optional<QString> &storageRoot)
    : m_id(StorageKey::stableHexID(rootUrl, scope.kind == GitDiffScope::Kind::branch
                                                ? branchName
                                                : branchName + QLatin1Char(':') + scope.text()))
    , m_fileUrl(StorageKey::fileUrl(storageRoot.value_or(defaultStorageRoot()), m_id))
    , m_ownedFolder(storageRoot.value_or(StorageKey::applicationFolder()))
{
}

QString ChangeSetViewStateStore::defaultStorageRoot()
{
    return StorageKey::applicationFolder() + QStringLiteral("/ChangeSetViewState");
}

ChangeSetViewState ChangeSetViewStateStore::load() const
{
    const std::optional<QByteArray> bytes = AtomicFile::read(m_fileUrl);
    if (!bytes)
        return ChangeSetViewState::empty();
    return ChangeSetViewState::fromJson(*bytes).value_or(ChangeSetViewState::empty());
}

AtomicFile::WriteResult ChangeSetViewStateStore::save(const ChangeSetViewState &state) const
{
    const std::optional<QByteArray> bytes = state.toJson();
    if (!bytes)
        return AtomicFile::WriteResult::failure(QStringLiteral("The state could not be encoded."));
    return AtomicFile::write(m_fileUrl, *bytes, m_ownedFolder);
}
