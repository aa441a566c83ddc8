/*
 * Works out which files start collapsed from the skim reason an entry's facts carry, and keeps no
 * state: the sets of opened and reviewed files come in with each call. The badges and the folding
 * both go through reason(), so a file folds only when it has a badge to show.
 */
#include "review/foldedfiles.h"

namespace FoldedFiles {

std::optional<QString> reason(const ChangeSetDocument::Entry &entry)
{
    if (entry.facts.skimReason)
        return FileFacts::skimLabel(*entry.facts.skimReason);
    return std::nullopt;
}

QHash<QString, QString> reasons(const QList<ChangeSetDocument::Entry> &entries)
{
    QHash<QString, QString> result;
    for (const ChangeSetDocument::Entry &entry : entries) {
        if (const std::optional<QString> why = reason(entry))
            result.insert(entry.file.path, *why);
    }
    return result;
}

QSet<QString> folded(const QList<ChangeSetDocument::Entry> &entries, const QSet<QString> &reviewedCollapsed,
                     const QSet<QString> &opened)
{
    QSet<QString> result;
    for (const ChangeSetDocument::Entry &entry : entries) {
        const QString &path = entry.file.path;
        // A file already collapsed as reviewed is left out, so the result never overlaps
        // reviewedCollapsed.
        if (reason(entry) && !opened.contains(path) && !reviewedCollapsed.contains(path))
            result.insert(path);
    }
    return result;
}

QSet<QString> shownCollapsed(const QList<ChangeSetDocument::Entry> &entries,
                             const QSet<QString> &reviewedCollapsed, const QSet<QString> &opened)
{
    return folded(entries, reviewedCollapsed, opened).unite(reviewedCollapsed);
}

} // namespace FoldedFiles
