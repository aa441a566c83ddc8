/*
 * Decides which files still count as reviewed by comparing a hash of each patch with the one
 * remembered when the reader collapsed it. patchFingerprints() makes the current hashes;
 * reconcile() and progress() take them together with the collapsed paths and the remembered
 * hashes. Both apply the same rule to a collapsed file without a remembered hash, so the count
 * agrees with what stays collapsed.
 */
#include "reviewedfiles.h"

#include <QCryptographicHash>

namespace ReviewedFiles {

namespace {

// A patch with hunks shows every changed line, so it changes whenever the file's changes do; a
// message or a "Binary files differ" line does not.
bool showsChangedLines(const ChangeSetDocument::Entry &entry)
{
    return !entry.isPlaceholder
           && (entry.body.startsWith(QLatin1String("@@ ")) || entry.body.contains(QLatin1String("\n@@ ")));
}

} // namespace

QString patchFingerprint(const ChangeSetDocument::Entry &entry, const QString &contentIdentity)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // The kind goes in first, so that a placeholder and a patch with the same body get different
    // fingerprints.
    hash.addData(entry.isPlaceholder ? QByteArrayView("placeholder") : QByteArrayView("patch"));
    // The length is given because a view made from the bare literal would end at the NUL and add
    // nothing.
    hash.addData(QByteArrayView("\0", 1));
    hash.addData(entry.body.toUtf8());
    // Two versions of a binary file can share the same one-line body; the content identity then
    // tells them apart.
    if (!showsChangedLines(entry) && !contentIdentity.isEmpty()) {
        hash.addData(QByteArrayView("\0", 1));
        hash.addData(contentIdentity.toUtf8());
    }
    return QString::fromLatin1(hash.result().toHex());
}

Fingerprints patchFingerprints(const QList<ChangeSetDocument::Entry> &entries,
                               const QHash<QString, QString> &contentIdentities)
{
    Fingerprints fingerprints;
    fingerprints.reserve(entries.size());
    for (const ChangeSetDocument::Entry &entry : entries)
        fingerprints.insert(entry.file.path,
                            patchFingerprint(entry, contentIdentities.value(entry.file.path)));
    return fingerprints;
}

Reconciled reconcile(const Fingerprints &current, const QSet<QString> &collapsedPaths,
                     const QMap<QString, QString> &reviewedFingerprints)
{
    Reconciled result;
    for (auto it = current.cbegin(); it != current.cend(); ++it) {
        const QString &path = it.key();
        const QString &now = it.value();
        const auto reviewed = reviewedFingerprints.constFind(path);
        const bool known = reviewed != reviewedFingerprints.cend();
        if (collapsedPaths.contains(path)) {
            if (!known || *reviewed == now) {
                result.collapsedPaths.insert(path);
                result.reviewedFingerprints.insert(path, now);
            } else {
                // The old fingerprint is kept, not the current one, so that a later call can see
                // the patch return to it and drop the mark.
                result.reviewedFingerprints.insert(path, *reviewed);
                result.changedSinceReviewed.insert(path);
            }
        } else if (known && *reviewed != now) {
            // An open file whose fingerprint matches again, or that never had one, gets no entry
            // in the result.
            result.reviewedFingerprints.insert(path, *reviewed);
            result.changedSinceReviewed.insert(path);
        }
    }
    return result;
}

Progress progress(const Fingerprints &current, const QSet<QString> &collapsedPaths,
                  const QMap<QString, QString> &reviewedFingerprints)
{
    // The total counts every file, collapsed or not.
    Progress result{0, int(current.size())};
    for (auto it = current.cbegin(); it != current.cend(); ++it) {
        if (!collapsedPaths.contains(it.key()))
            continue;
        const auto reviewed = reviewedFingerprints.constFind(it.key());
        if (reviewed == reviewedFingerprints.cend() || *reviewed == it.value())
            ++result.reviewed;
    }
    return result;
}

QString changedSinceReviewedText()
{
    return QStringLiteral("Changed since reviewed");
}

QString progressText(const Progress &progress)
{
    return progress.total == 1
               ? QStringLiteral("%1 of 1 file reviewed").arg(progress.reviewed)
               : QStringLiteral("%1 of %2 files reviewed").arg(progress.reviewed).arg(progress.total);
}

} // namespace ReviewedFiles
