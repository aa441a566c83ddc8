#pragma once

#include <QByteArray>

/// Reading a whole file that may change, vanish or turn out to be something else while we read
/// it: read with read(), never mapped (a mapped file that shrinks kills the reader with SIGBUS),
/// and only when it is a regular file (a FIFO or a device would block or never end).
namespace FileReading {

/// The outcome of reading one file.
struct Result {
    enum class Kind { bytes, tooLarge, directory, symbolicLink, special, failed };

    Kind kind = Kind::failed;
    QByteArray bytes;   // Kind::bytes
    qint64 size = 0;    // Kind::tooLarge: the size found
    unsigned mode = 0;  // Kind::bytes: the mode of the file read (type and permission bits)
    int error = 0;      // Kind::failed: the errno of the failing call
    bool found = false; // Kind::failed: the file was there; opening or reading it failed
};

/// The file's bytes when it is a regular file of at most maxSize bytes. With followLinks false
/// a symbolic link is reported as such and never followed.
Result read(const QByteArray &nativePath, qint64 maxSize, bool followLinks);

} // namespace FileReading
