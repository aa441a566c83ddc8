// What git tells about files beyond their patches: the attributes that mark them generated, and
// the sizes of stored versions. One process each for all the files of a review.
#include "catfilebatchreader.h"
#include "gitchangeset.h"

#include <QFile>
#include <sys/stat.h>

namespace GitChangeSet {

QSet<QByteArray> generatedPaths(const QList<GitChangedFile> &files, const QString &repositoryRoot)
{
    QSet<QByteArray> generated;
    if (files.isEmpty())
        return generated;
    ProcessRunner::Options options;
    for (const GitChangedFile &file : files)
        options.input += file.repositoryPathBytes() + '\0';
    // Only the two attributes asked for are printed, each as "path\0attribute\0value\0"; check-attr
    // reads the attribute files and never runs anything of the repository's.
    const std::optional<GitCommandResult> run =
        runGitBytes({"check-attr", "-z", "--stdin", "linguist-generated", "diff"}, repositoryRoot, options);
    if (!run || run->exitCode != 0)
        return generated;
    const QList<QByteArray> fields = run->stdout_.split('\0');
    for (qsizetype i = 0; i + 2 < fields.size(); i += 3) {
        const QByteArray &attribute = fields.at(i + 1);
        const QByteArray &value = fields.at(i + 2);
        if ((attribute == "linguist-generated" && (value == "set" || value == "true"))
            || (attribute == "diff" && value == "unset"))
            generated.insert(fields.at(i));
    }
    return generated;
}

QList<std::optional<qint64>> storedSizes(const QList<QByteArray> &objectNames, const QString &repositoryRoot)
{
    QList<std::optional<qint64>> sizes(objectNames.size());
    // Names are asked for one a line: a name with a line break in it cannot be, and gets no size.
    QList<qsizetype> asked;
    ProcessRunner::Options options;
    for (qsizetype i = 0; i < objectNames.size(); ++i) {
        if (objectNames.at(i).contains('\n') || objectNames.at(i).isEmpty())
            continue;
        asked.append(i);
        options.input += objectNames.at(i) + '\n';
    }
    if (asked.isEmpty())
        return sizes;
    // "{id} {type} {size}" or "{name} missing" (or "ambiguous"), one line per name, in order.
    const std::optional<GitCommandResult> run =
        runGitBytes({"cat-file", "--batch-check=%(objecttype) %(objectsize)"}, repositoryRoot, options);
    if (!run || run->exitCode != 0)
        return sizes;
    const QList<QByteArray> lines = run->stdout_.split('\n');
    for (qsizetype k = 0; k < asked.size() && k < lines.size(); ++k) {
        const QList<QByteArray> parts = lines.at(k).split(' ');
        bool ok = false;
        const qint64 size = parts.size() == 2 && parts.at(0) == "blob" ? parts.at(1).toLongLong(&ok) : 0;
        if (ok)
            sizes[asked.at(k)] = size;
    }
    return sizes;
}

QList<std::optional<QByteArray>> storedBlobs(const QList<QByteArray> &objectNames,
                                             const QString &repositoryRoot, qint64 maxSize, qint64 maxTotal)
{
    QList<std::optional<QByteArray>> blobs(objectNames.size());
    QList<qsizetype> asked;
    ProcessRunner::Options options;
    for (qsizetype i = 0; i < objectNames.size(); ++i) {
        if (objectNames.at(i).contains('\n') || objectNames.at(i).isEmpty())
            continue;
        asked.append(i);
        options.input += objectNames.at(i) + '\n';
    }
    if (asked.isEmpty())
        return blobs;
    // "{type} {size}\n{content}\n" for an object, "{name} missing\n" (or "ambiguous") otherwise,
    // one per name in order; the content of an object over the limit is read past, not kept.
    qsizetype answered = 0;
    CatFileBatchReader reader(
        [&](CatFileBatchReader::Object &&object) {
            if (answered >= asked.size())
                return;
            if (object.type == "blob" && object.content && object.size <= maxTotal) {
                maxTotal -= object.size;
                blobs[asked.at(answered)] = std::move(object.content);
            }
            ++answered;
        },
        maxSize);
    options.outputSink = [&](const char *data, qsizetype size) { reader.feed(data, size); };
    runGitBytes({"cat-file", "--batch=%(objecttype) %(objectsize)"}, repositoryRoot, options);
    return blobs;
}

std::optional<qint64> workTreeFileSize(const GitChangedFile &file, const GitChangeContext &context)
{
    const QByteArray path = QFile::encodeName(context.repositoryRootURL) + '/' + file.repositoryPathBytes();
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return qint64(info.st_size);
}

} // namespace GitChangeSet
