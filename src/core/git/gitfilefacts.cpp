// What git tells about files beyond their patches: the attributes that mark them generated, and
// the sizes of stored versions. One process each for all the files of a review.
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
    QByteArray pending;
    qsizetype answered = 0;
    qint64 contentLeft = -1; // bytes of content and its newline still to come; -1 between objects
    bool keep = false;
    QByteArray content;
    const auto consume = [&] {
        qsizetype offset = 0;
        while (answered < asked.size()) {
            if (contentLeft < 0) {
                const qsizetype newline = pending.indexOf('\n', offset);
                if (newline < 0)
                    break;
                const QList<QByteArray> header = pending.mid(offset, newline - offset).split(' ');
                offset = newline + 1;
                bool ok = false;
                const qint64 size = header.size() == 2 ? header.at(1).toLongLong(&ok) : -1;
                if (!ok || size < 0) { // missing: no content follows
                    ++answered;
                    continue;
                }
                keep = header.at(0) == "blob" && size <= maxSize && size <= maxTotal;
                if (keep)
                    maxTotal -= size;
                content.clear();
                contentLeft = size + 1;
                continue;
            }
            const qsizetype take = qsizetype(std::min<qint64>(contentLeft, pending.size() - offset));
            if (take == 0)
                break;
            if (keep)
                content.append(pending.constData() + offset, take);
            offset += take;
            contentLeft -= take;
            if (contentLeft == 0) {
                contentLeft = -1;
                if (keep) {
                    content.chop(1);
                    blobs[asked.at(answered)] = content;
                }
                ++answered;
            }
        }
        pending.remove(0, offset);
    };
    options.outputSink = [&](const char *data, qsizetype size) {
        pending.append(data, size);
        consume();
    };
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
