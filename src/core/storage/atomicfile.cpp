#include "atomicfile.h"

#include "foundation/filereading.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace AtomicFile {

WriteResult write(const QString &path, const QByteArray &bytes)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return WriteResult::failure(QStringLiteral("Can’t create the folder %1.").arg(folder));

    // QSaveFile writes a temporary file in the same folder, syncs it and renames it over the
    // target on commit, so a reader sees the old or the new content and never a mix.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return WriteResult::failure(file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString message = file.errorString();
        file.cancelWriting();
        return WriteResult::failure(message);
    }
    if (!file.commit())
        return WriteResult::failure(file.errorString());
    return WriteResult::success();
}

std::optional<QByteArray> read(const QString &path)
{
    // Someone else's FIFO or a link to a device in the store's place must not block or flood us.
    FileReading::Result result = FileReading::read(QFile::encodeName(path), maxStoredFileSize, true);
    if (result.kind != FileReading::Result::Kind::bytes)
        return std::nullopt;
    return std::move(result.bytes);
}

} // namespace AtomicFile
