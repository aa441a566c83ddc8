#pragma once

#include "storage/atomicfile.h"

#include <QString>
#include <QStringList>
#include <optional>

/// The project folders the user opened last, most recent first, each once, at most `capacity` of
/// them, kept in one JSON file of the application folder. An immutable value; usable on any thread.
/// Writers of one file should take turns: each rewrites the whole list.
class RecentProjectsStore {
public:
    /// How many folders are remembered.
    static constexpr qsizetype capacity = 10;

    /// The store at `fileUrl`, or at `defaultFileUrl()`; touches no file.
    explicit RecentProjectsStore(const std::optional<QString> &fileUrl = std::nullopt);

    /// "Vantrel/RecentProjects.json" under the application-support folder.
    static QString defaultFileUrl();
    const QString &fileUrl() const { return m_fileUrl; }

    /// The remembered folders; none when the file is missing or unreadable.
    QStringList load() const;
    /// Writes the folders, as `normalized` gives them, atomically; on failure the old file stays.
    AtomicFile::WriteResult save(const QStringList &folders) const;
    /// Puts the folder first in the stored list, read afresh so that what another window recorded
    /// meanwhile stays; returns the list as now stored (as wanted, if the write failed).
    QStringList record(const QString &folder) const;
    /// Takes the folder out of the stored list; returns the list as for `record`.
    QStringList forget(const QString &folder) const;

    /// The folders with `folder` first and nowhere else, at most `capacity` of them.
    static QStringList adding(const QStringList &folders, const QString &folder);
    /// The folders without `folder`.
    static QStringList removing(const QStringList &folders, const QString &folder);
    /// Absolute folders only, cleaned ("/a/b/" and "/a/./b" are "/a/b"), each once where it first
    /// appears, at most `capacity` of them.
    static QStringList normalized(const QStringList &folders);

    /// The JSON form: an object whose "projects" is the array of folders.
    static std::optional<QByteArray> toJson(const QStringList &folders);
    /// The folders of the JSON form, normalised; entries that are not strings are skipped. Absent
    /// for anything but an object with a "projects" array.
    static std::optional<QStringList> fromJson(const QByteArray &json);

    bool operator==(const RecentProjectsStore &) const = default;

private:
    QString m_fileUrl;
    QString m_ownedFolder; // the topmost folder the store owns
};
