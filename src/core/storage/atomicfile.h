#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

/// Whole-file reads and crash-safe whole-file writes of the stored JSON files.
namespace AtomicFile {

/// Outcome of a write: success, or the reason nothing was replaced.
struct WriteResult {
    bool ok = true;
    QString errorMessage;

    static WriteResult success() { return {true, {}}; }
    static WriteResult failure(QString message) { return {false, std::move(message)}; }
    explicit operator bool() const { return ok; }
};

/// Creates the containing folder, then writes the bytes to a temporary file beside `path`,
/// flushes it and renames it over `path`. On failure an existing file keeps its old content.
WriteResult write(const QString &path, const QByteArray &bytes);
/// Far more than any stored file holds; a larger one is not read.
inline constexpr qint64 maxStoredFileSize = 256LL << 20;

/// The whole content of the file; absent when it is missing, cannot be read, is no regular file
/// (links are followed) or is larger than `maxStoredFileSize`.
std::optional<QByteArray> read(const QString &path);

} // namespace AtomicFile
