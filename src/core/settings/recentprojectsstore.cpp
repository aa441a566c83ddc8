/*
 * Keeps a short list of folder paths in a JSON file. Lists pass through normalized both when
 * written and when read, so the rules on order, repeats and length live there alone. The object
 * holds paths but no list: record and forget load the file, change the list and save it again.
 */
#include "recentprojectsstore.h"

#include "storage/jsonfields.h"
#include "storage/sortedjsonwriter.h"
#include "storage/storagekey.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

namespace {

const QString projectsKey = QStringLiteral("projects");

} // namespace

// The owned folder is worked out from the cleaned m_fileUrl, so m_fileUrl must stay declared
// before m_ownedFolder in the class.
RecentProjectsStore::RecentProjectsStore(const std::optional<QString> &fileUrl)
    : m_fileUrl(QDir::cleanPath(fileUrl.value_or(defaultFileUrl())))
    // A file of the application's own folder keeps that folder real; any other file owns only
    // the folder it is in.
    , m_ownedFolder(fileUrl ? QFileInfo(m_fileUrl).path() : StorageKey::applicationFolder())
{
}

QString RecentProjectsStore::defaultFileUrl()
{
    return StorageKey::applicationFolder() + QStringLiteral("/RecentProjects.json");
}

QStringList RecentProjectsStore::load() const
{
    const std::optional<QByteArray> bytes = AtomicFile::read(m_fileUrl);
    if (!bytes)
        return {};
    // A file that can't be decoded counts as an empty list, so the next successful record replaces
    // it with a list of one folder.
    return fromJson(*bytes).value_or(QStringList());
}

AtomicFile::WriteResult RecentProjectsStore::save(const QStringList &folders) const
{
    const std::optional<QByteArray> bytes = toJson(folders);
    if (!bytes)
        return AtomicFile::WriteResult::failure(QStringLiteral("the list could not be encoded"));
    return AtomicFile::write(m_fileUrl, *bytes, m_ownedFolder);
}

QStringList RecentProjectsStore::record(const QString &folder) const
{
    const QStringList folders = adding(load(), folder);
    // The result of the write isn't passed on, here or in forget; a caller that must know of a
    // failure can call adding or removing and then save.
    save(folders);
    return folders;
}

QStringList RecentProjectsStore::forget(const QString &folder) const
{
    const QStringList folders = removing(load(), folder);
    save(folders);
    return folders;
}

QStringList RecentProjectsStore::adding(const QStringList &folders, const QString &folder)
{
    // Putting the folder in front is enough to move it, as normalized keeps the first of two equal
    // paths: adding /b to /a, /b, /c gives /b, /a, /c. A new folder pushes the last one out of a
    // full list.
    QStringList result{folder};
    result.append(folders);
    return normalized(result);
}

QStringList RecentProjectsStore::removing(const QStringList &folders, const QString &folder)
{
    // Cleaned like the list, so that "/a/b/" takes out "/a/b". The comparison is of text, and
    // links aren't resolved.
    const QString removed = QDir::cleanPath(folder);
    QStringList result;
    for (const QString &kept : normalized(folders)) {
        if (kept != removed)
            result.append(kept);
    }
    return result;
}

QStringList RecentProjectsStore::normalized(const QStringList &folders)
{
    QStringList result;
    for (const QString &folder : folders) {
        // Counts the folders kept, not those seen, so skipped and repeated entries use up no
        // place.
        if (result.size() == capacity)
            break;
        // A relative path names nothing without the folder it was relative to.
        if (folder.isEmpty() || QDir::isRelativePath(folder))
            continue;
        const QString clean = QDir::cleanPath(folder);
        if (!result.contains(clean))
            result.append(clean);
    }
    return result;
}

std::optional<QByteArray> RecentProjectsStore::toJson(const QStringList &folders)
{
    QJsonObject object;
    object.insert(projectsKey, QJsonArray::fromStringList(normalized(folders)));
    return SortedJsonWriter::write(object);
}

std::optional<QStringList> RecentProjectsStore::fromJson(const QByteArray &json)
{
    const std::optional<QJsonObject> object = JsonFields::parseObject(json);
    if (!object)
        return std::nullopt;
    const QJsonValue projects = object->value(projectsKey);
    if (!projects.isArray())
        return std::nullopt;
    QStringList folders;
    for (const QJsonValue &folder : projects.toArray()) {
        if (folder.isString())
            folders.append(folder.toString());
    }
    // The file may hold repeats, relative paths or more than ten folders, so it gets the same
    // treatment as a list from a caller.
    return normalized(folders);
}
