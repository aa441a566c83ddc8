#pragma once

#include "foundation/text.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

/// One item of a folder listing.
struct DirectoryEntry {
    QString url;
    QString name;
    bool isDirectory = false;

    bool operator==(const DirectoryEntry &) const = default;
};

inline size_t qHash(const DirectoryEntry &entry, size_t seed = 0)
{
    return qHashMulti(seed, entry.url, entry.name, entry.isDirectory);
}

/// Reading files and folders only to show them. Stateless; safe on any thread.
namespace FileSystem {

/// Outcome of loading a file for display.
struct FileLoad {
    enum class Kind { text, tooLarge, unreadable, binary, isDirectory };

    Kind kind = Kind::unreadable;
    QString text;     // Kind::text; the message for Kind::unreadable
    qint64 bytes = 0; // Kind::tooLarge

    static FileLoad makeText(QString text) { return {Kind::text, std::move(text), 0}; }
    static FileLoad tooLarge(qint64 bytes) { return {Kind::tooLarge, {}, bytes}; }
    static FileLoad unreadable(QString message) { return {Kind::unreadable, std::move(message), 0}; }
    static FileLoad binary() { return {Kind::binary, {}, 0}; }
    static FileLoad isDirectory() { return {Kind::isDirectory, {}, 0}; }

    bool operator==(const FileLoad &) const = default;
};

inline constexpr qint64 maxFileSize = 5'242'880;
inline constexpr qint64 binarySampleSize = Text::binarySampleSize;

/// Loads a file as text unless it is too large, a folder, unreadable or binary.
FileLoad loadForDisplay(const QString &url, qint64 maxSize);
/// Zero byte anywhere, or invalid UTF-8 in content of at most sampleSize bytes.
bool isProbablyBinary(const QByteArray &bytes, qint64 sampleSize = binarySampleSize);
/// UTF-8, with invalid sequences replaced by U+FFFD.
QString decodeText(const QByteArray &bytes);
/// True when the bytes are valid UTF-8.
bool isValidUtf8(const QByteArray &bytes);
/// The folder's items, folders first, then by name.
QList<DirectoryEntry> listDirectory(const QString &url, bool includeHidden);
/// Folders first, then by name, case-insensitively; stable.
QList<DirectoryEntry> sortEntries(QList<DirectoryEntry> entries);
/// The first non-option argument after the program path, when it names a folder.
std::optional<QString> resolveRootDirectoryArgument(const QStringList &arguments,
                                                    const QString &currentDirectory);
/// As above, falling back to the current directory.
std::optional<QString> resolveRootDirectory(const QStringList &arguments, const QString &currentDirectory);
/// Absolute, clean path with symbolic links resolved where the target exists.
QString standardizedResolvedPath(const QString &path);
/// A file's path as the reader sees it: relative to the project root when inside it (links
/// resolved on both, as far as each path exists), else absolute with the home folder as "~".
QString displayPath(const QString &rootUrl, const QString &fileUrl);

} // namespace FileSystem
