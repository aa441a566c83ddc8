#pragma once

#include "documents/changesetdocument.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

/// Files shown collapsed at first without being reviewed: each has a reason a reader skims rather
/// than reads it, which its header shows as a badge ("Generated", "Minified", …). One click opens
/// such a file, and it stays open for the rest of the review; it never counts as reviewed, and
/// nothing of it is stored.
namespace FoldedFiles {

/// The badge saying why the entry's file starts collapsed; none when it starts open.
std::optional<QString> reason(const ChangeSetDocument::Entry &entry);
/// path → reason, for the entries that have one.
QHash<QString, QString> reasons(const QList<ChangeSetDocument::Entry> &entries);
/// The files with a reason that start collapsed: all of them but those the reader opened and
/// those already collapsed as reviewed.
QSet<QString> folded(const QList<ChangeSetDocument::Entry> &entries, const QSet<QString> &reviewedCollapsed,
                     const QSet<QString> &opened);
/// The files a document of the entries shows collapsed: the reviewed ones and the folded ones.
QSet<QString> shownCollapsed(const QList<ChangeSetDocument::Entry> &entries,
                             const QSet<QString> &reviewedCollapsed, const QSet<QString> &opened);

} // namespace FoldedFiles
