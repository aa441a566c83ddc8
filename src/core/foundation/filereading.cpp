#include "filereading.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileReading {

namespace {

Result failed(int error, bool found)
{
    Result result;
    result.error = error;
    result.found = found;
    return result;
}

Result ofKind(Result::Kind kind, qint64 size = 0)
{
    Result result;
    result.kind = kind;
    result.size = size;
    return result;
}

Result classify(const struct stat &info, qint64 maxSize)
{
    if (S_ISDIR(info.st_mode))
        return ofKind(Result::Kind::directory);
    if (S_ISLNK(info.st_mode))
        return ofKind(Result::Kind::symbolicLink);
    if (!S_ISREG(info.st_mode))
        return ofKind(Result::Kind::special);
    if (qint64(info.st_size) > maxSize)
        return ofKind(Result::Kind::tooLarge, qint64(info.st_size));
    return ofKind(Result::Kind::bytes);
}

} // namespace

Result read(const QByteArray &nativePath, qint64 maxSize, bool followLinks)
{
    struct stat info {};
    const int statResult =
        followLinks ? ::stat(nativePath.constData(), &info) : ::lstat(nativePath.constData(), &info);
    if (statResult != 0)
        return failed(errno, false);
    if (Result early = classify(info, maxSize); early.kind != Result::Kind::bytes)
        return early;

    // Non-blocking, so that a FIFO put in the file's place since the check cannot block the
    // open; the descriptor's own type and size are what count from here on.
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    if (!followLinks)
        flags |= O_NOFOLLOW;
    const int fd = ::open(nativePath.constData(), flags);
    if (fd < 0)
        return errno == ELOOP ? ofKind(Result::Kind::symbolicLink) : failed(errno, true);
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
        const int error = errno;
        ::close(fd);
        return failed(error, true);
    }
    if (Result early = classify(opened, maxSize); early.kind != Result::Kind::bytes) {
        ::close(fd);
        return early;
    }

    // The file may grow or shrink while it is read: read until its end, and no further than one
    // byte past the limit.
    Result result = ofKind(Result::Kind::bytes);
    result.mode = unsigned(opened.st_mode);
    // One byte more than the size found, so that the read that sees the end needs no new room.
    result.bytes.resize(qsizetype(std::min<qint64>(opened.st_size, maxSize) + 1));
    qsizetype used = 0;
    for (;;) {
        if (used == result.bytes.size()) {
            if (used > maxSize)
                break;
            result.bytes.resize(std::min<qsizetype>(std::max<qsizetype>(used * 2, 4096), maxSize + 1));
            if (used == result.bytes.size())
                break;
        }
        const ssize_t count = ::read(fd, result.bytes.data() + used, size_t(result.bytes.size() - used));
        if (count > 0) {
            used += count;
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            const int error = errno;
            ::close(fd);
            return failed(error, true);
        }
        break;
    }
    ::close(fd);
    if (used > maxSize)
        return ofKind(Result::Kind::tooLarge, used);
    result.bytes.resize(used);
    result.size = used;
    return result;
}

} // namespace FileReading
