#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

/// Whole-file reads and crash-safe whole-file writes of the stored files.
///
/// A write never goes through a link and never replaces anything but a regular file of the store:
/// the store's own folders must be real folders (a link or a file in their place is refused), a
/// link in the file's place is replaced itself and what it points at stays untouched, and a
/// folder, FIFO, device or socket in the file's place is refused. Folders above the store's own are
/// the user's layout and are followed through links.
namespace AtomicFile {

/// Outcome of a write: success, or the reason nothing was replaced. The reason is a phrase that
/// starts in lower case and has no final full stop, so that it can follow "Couldn’t … — ".
struct WriteResult {
    bool ok = true;
    QString errorMessage;

    static WriteResult success() { return {true, {}}; }
    static WriteResult failure(QString message) { return {false, std::move(message)}; }
    explicit operator bool() const { return ok; }
};

/// Writes the bytes to a temporary file in `path`'s folder, flushes it and renames it over `path`,
/// creating missing folders on the way. `ownedFolder` is the topmost folder the store owns (`path`
/// lies inside it; empty: `path`'s own folder): it and every folder below it must be real folders.
/// On failure an existing file keeps its old content and no temporary file is left behind.
WriteResult write(const QString &path, const QByteArray &bytes, const QString &ownedFolder = QString());

/// Creates the folder as write() creates a file's folder, with the same checks: `ownedFolder` (empty:
/// `folder` itself) and every folder below it must be real folders.
WriteResult makeFolder(const QString &folder, const QString &ownedFolder = QString());

/// Far more than any stored file holds; a larger one is not read.
inline constexpr qint64 maxStoredFileSize = 256LL << 20;

/// The whole content of the file; absent when it is missing, cannot be read, is no regular file
/// (links are followed) or is larger than `maxStoredFileSize`.
std::optional<QByteArray> read(const QString &path);

} // namespace AtomicFile
