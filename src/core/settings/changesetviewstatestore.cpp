#include "changesetviewstatestore.h"

#include "storage/atomicfile.h"
#include "storage/storagekey.h"

ChangeSetViewStateStore::ChangeSetViewStateStore(const QString &rootUrl, const QString &branchName,
                                                 const std::optional<QString> &storageRoot)
    : m_id(StorageKey::stableHexID(rootUrl, branchName))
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

bool ChangeSetViewStateStore::save(const ChangeSetViewState &state) const
{
    const std::optional<QByteArray> bytes = state.toJson();
    if (!bytes)
        return false;
    return AtomicFile::write(m_fileUrl, *bytes, m_ownedFolder).ok;
}
