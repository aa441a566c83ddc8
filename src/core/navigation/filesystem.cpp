#include "filesystem.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace FileSystem {

namespace {

// The message the platform gives for a failed stat, as the file manager would show it.
QString describeStatError(int error)
{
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

// Qt's lenient decoding replaces every byte of a truncated sequence; this replaces each
// maximal invalid subpart with one U+FFFD, as the Unicode standard recommends and as node
// and the TypeScript service decode, so that their columns match ours.
QString decodeReplacingInvalid(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    const uchar *const end = p + bytes.size();
    while (p < end) {
        const uchar lead = *p++;
        if (lead < 0x80) {
            text.append(QChar(lead));
            continue;
        }
        int needed = 0;
        char32_t codePoint = 0;
        uchar lower = 0x80;
        uchar upper = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            needed = 1;
            codePoint = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            needed = 2;
            codePoint = lead & 0x0F;
            lower = lead == 0xE0 ? 0xA0 : 0x80; // no overlong forms
            upper = lead == 0xED ? 0x9F : 0xBF; // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            needed = 3;
            codePoint = lead & 0x07;
            lower = lead == 0xF0 ? 0x90 : 0x80;
            upper = lead == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
        } else {
            text.append(QChar(QChar::ReplacementCharacter));
            continue;
        }
        int taken = 0;
        while (taken < needed && p < end && *p >= lower && *p <= upper) {
            codePoint = (codePoint << 6) | (*p++ & 0x3F);
            lower = 0x80;
            upper = 0xBF;
            ++taken;
        }
        if (taken < needed) {
            text.append(QChar(QChar::ReplacementCharacter)); // the offending byte starts over
            continue;
        }
        if (QChar::requiresSurrogates(codePoint)) {
            text.append(QChar(QChar::highSurrogate(codePoint)));
            text.append(QChar(QChar::lowSurrogate(codePoint)));
        } else {
            text.append(QChar(char16_t(codePoint)));
        }
    }
    return text;
}

FileLoad textOrBinary(const QByteArray &bytes)
{
    if (isProbablyBinary(bytes, binarySampleSize))
        return FileLoad::binary();
    return FileLoad::makeText(decodeText(bytes));
}

QCollator makeCollator()
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(false);
    return collator;
}

} // namespace

bool isValidUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() is lazy: nothing is decoded (and no error noticed) until it becomes a QString.
    const QString decoded = decoder.decode(bytes);
    return !decoder.hasError();
}

bool isProbablyBinary(const QByteArray &bytes, qint64 sampleSize)
{
    if (bytes.contains('\0'))
        return true;
    if (bytes.size() > sampleSize)
        return false;
    return !isValidUtf8(bytes);
}

QString decodeText(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    if (!decoder.hasError())
        return decoded;
    return decodeReplacingInvalid(bytes);
}

FileLoad loadForDisplay(const QString &url, qint64 maxSize)
{
    struct stat info {};
    const QByteArray native = QFile::encodeName(url);
    if (::stat(native.constData(), &info) != 0)
        return FileLoad::unreadable(describeStatError(errno));
    if (S_ISDIR(info.st_mode))
        return FileLoad::isDirectory();
    if (qint64(info.st_size) > maxSize)
        return FileLoad::tooLarge(qint64(info.st_size));

    QFile file(url);
    if (!file.open(QIODevice::ReadOnly))
        return FileLoad::unreadable(QStringLiteral("Can’t read file."));
    const qint64 size = file.size();
    if (size > 0) {
        // The bytes are needed only until they are text, so they are read in place, not copied.
        if (uchar *mapped = file.map(0, size)) {
            FileLoad load =
                textOrBinary(QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), size));
            file.unmap(mapped);
            return load;
        }
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return FileLoad::unreadable(QStringLiteral("Can’t read file."));
        return textOrBinary(bytes);
    }
    return textOrBinary(file.readAll()); // special files report size 0 but may have content
}

QList<DirectoryEntry> sortEntries(QList<DirectoryEntry> entries)
{
    const QCollator collator = makeCollator();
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
        entries.append(
            DirectoryEntry{QDir::cleanPath(info.absoluteFilePath()), info.fileName(), isDirectory});
    }
    return sortEntries(std::move(entries));
}

QString standardizedResolvedPath(const QString &path)
{
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString canonical = QFileInfo(clean).canonicalFilePath();
    return canonical.isEmpty() ? clean : canonical;
}

namespace {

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
    return resolveFolder(folderArgument(arguments).value_or(currentDirectory), currentDirectory);
}

} // namespace FileSystem
