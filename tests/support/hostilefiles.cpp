/*
 * Plants links, FIFOs and devices for tests and describes what a folder holds, so that a test can
 * compare descriptions taken before and after an action. Entries are examined with lstat, which
 * reports a link itself rather than its target. Paths go through QFile::encodeName because the
 * system calls take bytes.
 */
#include "hostilefiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStringList>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace HostileFiles {

namespace {

QString describe(const QString &path, const struct stat &entry)
{
    if (S_ISLNK(entry.st_mode)) {
        // readlink adds no terminating zero, so the buffer is cut to the size it returns; a failed
        // call returns -1 and gives an empty target.
        QByteArray target(4096, '\0');
        const ssize_t size =
            ::readlink(QFile::encodeName(path).constData(), target.data(), size_t(target.size()));
        return QStringLiteral("link -> ") + QFile::decodeName(target.left(size < 0 ? 0 : qsizetype(size)));
    }
    // Only a regular file is opened: opening a FIFO for reading could block until a writer comes.
    if (S_ISREG(entry.st_mode)) {
        QFile file(path);
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
        // The mode is printed in octal, so a file with mode 0644 holding "x" gives "file 644 'x'",
        // and a change of permissions alone alters the description.
        return QStringLiteral("file %1 '%2'").arg(entry.st_mode & 07777, 0, 8).arg(QString::fromUtf8(bytes));
    }
    if (S_ISDIR(entry.st_mode))
        return QStringLiteral("folder");
    if (S_ISFIFO(entry.st_mode))
        return QStringLiteral("fifo");
    if (S_ISCHR(entry.st_mode) || S_ISBLK(entry.st_mode))
        return QStringLiteral("device %1,%2").arg(major(entry.st_rdev)).arg(minor(entry.st_rdev));
    return QStringLiteral("other");
}

} // namespace

QString describeTree(const QString &folder)
{
    QStringList lines;
    // Without QDir::System the listing would leave out FIFOs, devices and broken links.
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        struct stat entry {};
        if (::lstat(QFile::encodeName(path).constData(), &entry) != 0)
            continue;
        lines.append(QDir(folder).relativeFilePath(path) + QStringLiteral(": ") + describe(path, entry));
    }
    // The iterator promises no order; sorting lets two descriptions of an unchanged tree compare
    // equal.
    lines.sort();
    return lines.join(QLatin1Char('\n'));
}

bool makeLink(const QString &target, const QString &path)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()) == 0;
}

bool makeFifo(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
}

bool makeZeroDevice(const QString &path)
{
    // describeTree() shows this device as "device 1,5". The process's umask may clear some of the
    // 0666 bits.
    return ::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, 5)) == 0;
}

QString kindOf(const QString &path)
{
    struct stat entry {};
    if (::lstat(QFile::encodeName(path).constData(), &entry) != 0)
        return QStringLiteral("missing");
    if (S_ISREG(entry.st_mode))
        return QStringLiteral("file");
    if (S_ISDIR(entry.st_mode))
        return QStringLiteral("folder");
    if (S_ISLNK(entry.st_mode))
        return QStringLiteral("link");
    if (S_ISFIFO(entry.st_mode))
        return QStringLiteral("fifo");
    if (S_ISCHR(entry.st_mode) || S_ISBLK(entry.st_mode))
        return QStringLiteral("device");
    return QStringLiteral("other");
}

} // namespace HostileFiles
