/*
 * Turns files, folders and paths into values ready to show. A load reads the bytes once, then
 * either sorts them into text or binary or maps the failure to a message. A listing is collected
 * unsorted and ordered in a single pass at the end. Root folder arguments and display paths both
 * go through the same link resolution, so that a root and a file under it can be compared as plain
 * strings.
 */
#include "filesystem.h"

#include "foundation/filereading.h"
#include "foundation/paths.h"
#include "foundation/text.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace FileSystem {

namespace {

// The message the platform gives for a failed stat, as the file manager would show it.
QString describeStatError(int error)
{
    // ENOTDIR joins ENOENT because a path such as "notes.txt/a", where notes.txt is a file, names
    // nothing that exists either.
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("The file doesn’t exist.");
    case EACCES:
    case EPERM:
        return QStringLiteral("You don’t have permission to view the file.");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

FileLoad textOrBinary(const QByteArray &bytes)
{
    // The check has to see the raw bytes: decoding replaces invalid sequences, after which the
    // evidence of binary content would be lost.
    if (isProbablyBinary(bytes, binarySampleSize))
        return FileLoad::binary();
    return FileLoad::makeText(decodeText(bytes));
}

QCollator makeCollator()
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Digits compare one by one, so "file10" comes before "file2".
    collator.setNumericMode(false);
    return collator;
}

} // namespace

bool isValidUtf8(const QByteArray &bytes)
{
    return Text::isValidUtf8(bytes);
}

bool isProbablyBinary(const QByteArray &bytes, qint64 sampleSize)
{
    return Text::isProbablyBinary(bytes, sampleSize);
}

QString decodeText(const QByteArray &bytes)
{
    return Text::decode(bytes);
}

FileLoad loadForDisplay(const QString &url, qint64 maxSize)
{
    using Kind = FileReading::Result::Kind;
    const FileReading::Result read = FileReading::read(QFile::encodeName(url), maxSize, true);
    switch (read.kind) {
    case Kind::bytes:
        return textOrBinary(read.bytes);
    case Kind::tooLarge:
        return FileLoad::tooLarge(read.size);
    case Kind::directory:
        return FileLoad::isDirectory();
    case Kind::symbolicLink: // only when the link changed under us; it is never followed twice
    case Kind::special:
        return FileLoad::unreadable(QStringLiteral("This is not a regular file."));
    case Kind::failed:
        break;
    }
    // An error number is turned into a message only when the file was not found; a file that was
    // found but failed to read gets the general text.
    if (read.found)
        return FileLoad::unreadable(QStringLiteral("Can’t read file."));
    return FileLoad::unreadable(describeStatError(read.error));
}

QList<DirectoryEntry> sortEntries(QList<DirectoryEntry> entries)
{
    const QCollator collator = makeCollator();
    // Names that differ only in case, such as "Readme" and "README", compare equal and keep the
    // order they came in.
    std::stable_sort(entries.begin(), entries.end(), [&](const DirectoryEntry &a, const DirectoryEntry &b) {
        if (a.isDirectory != b.isDirectory)
            return a.isDirectory;
        return collator.compare(a.name, b.name) < 0;
    });
    return entries;
}

QList<DirectoryEntry> listDirectory(const QString &url, bool includeHidden)
{
    QDir dir(url);
    if (!dir.exists())
        return {};
    // System is needed for broken links, which QDir otherwise leaves out, as well as for sockets
    // and pipes.
    QDir::Filters filters = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System;
    if (includeHidden)
        filters |= QDir::Hidden;
    QList<DirectoryEntry> entries;
    const QFileInfoList infos = dir.entryInfoList(filters, QDir::Unsorted);
    for (const QFileInfo &info : infos) {
        if (info.fileName() == QLatin1String(".DS_Store"))
            continue;
        bool isDirectory = false;
        if (info.isSymLink()) {
            // A link to a folder lists as a folder; a broken link as a file.
            const QFileInfo target(info.symLinkTarget());
            isDirectory = target.exists() && target.isDir();
        } else {
            isDirectory = info.isDir();
        }
        // The path is made absolute but not resolved, so a link is listed under its own location
        // and not its target's.
        entries.append(
            DirectoryEntry{QDir::cleanPath(info.absoluteFilePath()), info.fileName(), isDirectory});
    }
    return sortEntries(std::move(entries));
}

QString standardizedResolvedPath(const QString &path)
{
    return Paths::standardizedResolved(path);
}

namespace {

// Only "~" alone or before a slash means the home folder; "~/src" keeps its slash through mid(1),
// while "~other" is an ordinary relative name. An absolute argument ignores currentDirectory.
std::optional<QString> resolveFolder(QString argument, const QString &currentDirectory)
{
    if (argument == QLatin1String("~"))
        argument = QDir::homePath();
    else if (argument.startsWith(QLatin1String("~/")))
        argument = QDir::homePath() + argument.mid(1);
    const QString absolute = QDir(currentDirectory).absoluteFilePath(argument);
    const QString resolved = standardizedResolvedPath(absolute);
    const QFileInfo info(resolved);
    if (info.exists() && info.isDir())
        return resolved;
    return std::nullopt;
}

// The first argument after the program path that is not an option.
std::optional<QString> folderArgument(const QStringList &arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (!arguments.at(i).startsWith(QLatin1Char('-')))
            return arguments.at(i);
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> resolveRootDirectoryArgument(const QStringList &arguments,
                                                    const QString &currentDirectory)
{
    const std::optional<QString> argument = folderArgument(arguments);
    return argument ? resolveFolder(*argument, currentDirectory) : std::nullopt;
}

std::optional<QString> resolveRootDirectory(const QStringList &arguments, const QString &currentDirectory)
{
    // The fallback covers a missing argument only: a named folder that doesn't exist still gives
    // nullopt.
    return resolveFolder(folderArgument(arguments).value_or(currentDirectory), currentDirectory);
}

namespace {

// Links resolved as far as the path exists: a deleted file's folder may still be reached through a
// link, and the file itself is gone.
QString resolvedPath(const QString &path)
{
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString existing = clean;
    QString rest;
    // Moves trailing parts into rest until what is left exists. For "/a/link/gone/x.txt" with only
    // "/a/link" present, rest becomes "/x.txt", then "/gone/x.txt", and the link alone is
    // resolved. A slash at index 0 leaves "/" as the existing part.
    while (!QFileInfo::exists(existing) && existing != QLatin1String("/") && !existing.isEmpty()) {
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        rest.prepend(existing.mid(slash));
        existing = slash > 0 ? existing.left(slash) : QStringLiteral("/");
    }
    const QString resolved = standardizedResolvedPath(existing);
    // With "/" as the existing part the joined path starts with two slashes, which cleanPath
    // reduces to one.
    return QDir::cleanPath(resolved + rest);
}

} // namespace

QString displayPath(const QString &rootUrl, const QString &fileUrl)
{
    const QString root = resolvedPath(rootUrl);
    const QString path = resolvedPath(fileUrl);
    // The closing slash keeps "/work/app2/x" from counting as inside "/work/app". The root itself
    // doesn't match the prefix either, so it is shown as an absolute path.
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    if (path.startsWith(prefix) && path.size() > prefix.size())
        return path.mid(prefix.size());
    return Paths::homeAbbreviated(path);
}

} // namespace FileSystem
