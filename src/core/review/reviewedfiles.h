#pragma once

#include "documents/changesetdocument.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

/// A file is reviewed when it is collapsed and its patch is still the one the reader collapsed.
/// These pure functions keep the collapsed files, the remembered fingerprints and the files that
/// changed since they were reviewed consistent with the patches of a load or a refresh.
namespace ReviewedFiles {

/// path → fingerprint of the file's patch as it is now.
using Fingerprints = QHash<QString, QString>;

/// The fingerprint of an entry's patch. Where the patch cannot tell versions apart (a placeholder,
/// a binary file's one-line patch) the identity of the file's content, when known, stands in.
QString patchFingerprint(const ChangeSetDocument::Entry &entry, const QString &contentIdentity = QString());
/// The fingerprints of all entries; `contentIdentities` as given by the refresh, by path.
Fingerprints patchFingerprints(const QList<ChangeSetDocument::Entry> &entries,
                               const QHash<QString, QString> &contentIdentities = {});

/// Collapsed files, remembered fingerprints and changed files after new patches arrived.
struct Reconciled {
    QSet<QString> collapsedPaths;
    QMap<QString, QString> reviewedFingerprints;
    QSet<QString> changedSinceReviewed;

    bool operator==(const Reconciled &) const = default;
};

/// Applies the patches as they are now (`current`, one fingerprint per file of the review):
/// - a collapsed file whose patch differs from the reviewed one opens again and is marked changed;
/// - a collapsed file without a remembered fingerprint (a state stored before they were kept)
///   takes its current patch as the reviewed one and stays collapsed;
/// - an open file with a remembered fingerprint stays marked while its patch differs, and is
///   forgotten when the patch is back to the reviewed one;
/// - files no longer in the review are forgotten.
Reconciled reconcile(const Fingerprints &current, const QSet<QString> &collapsedPaths,
                     const QMap<QString, QString> &reviewedFingerprints);

/// The badge on the header of a file in `changedSinceReviewed`.
QString changedSinceReviewedText();

/// "n of m files reviewed".
struct Progress {
    int reviewed = 0;
    int total = 0;

    bool operator==(const Progress &) const = default;
};

/// Counts the files of the review that are collapsed with their reviewed patch unchanged.
Progress progress(const Fingerprints &current, const QSet<QString> &collapsedPaths,
                  const QMap<QString, QString> &reviewedFingerprints);
/// "12 of 40 files reviewed"; "0 of 1 file reviewed".
QString progressText(const Progress &progress);

} // namespace ReviewedFiles
