#include "review/reviewsnapshot.h"

#include "documents/documententries.h"
#include "foundation/paralleljobs.h"
#include "foundation/threadpriority.h"
#include "git/gitbatchedentryloader.h"
#include "git/gitchangeset.h"

#include <algorithm>

namespace {

// How much lower than the rest of a load the content identities are read.
constexpr int identitiesNiceness = 5;
// Rows below the restored one that count as in view before the view is measured: a tall window.
constexpr int rowsInView = 120;

// The entries of the files with rows in view once the reader is brought back, in order.
QList<qsizetype> entriesInView(const ReviewSnapshot &snapshot)
{
    QList<qsizetype> indexes;
    const int first = snapshot.restoreRow.value_or(1);
    const QList<SideBySideDocument::Section> &sections = snapshot.review.document->sections;
    for (qsizetype i = 0; i < sections.size() && i < snapshot.review.entries.size(); ++i) {
        const SideBySideDocument::Section &section = sections.at(i);
        if (section.endLine >= first && section.headerLine < first + rowsInView && !section.isCollapsed
            && !snapshot.review.entries.at(i).isPlaceholder)
            indexes.append(i);
    }
    return indexes;
}

} // namespace

ChangeSetViewStateStore ReviewSnapshot::viewStateStoreFor(const QString &rootUrl,
                                                          const GitChangeContext &context)
{
    return ChangeSetViewStateStore(rootUrl, context.branchName, context.scope);
}

QSet<QString> ReviewSnapshot::restoredCollapsedPaths(const QList<ChangeSetDocument::Entry> &entries,
                                                     const ChangeSetViewState &stored)
{
    QSet<QString> paths;
    for (const ChangeSetDocument::Entry &entry : entries)
        paths.insert(entry.file.path);
    QSet<QString> collapsed(stored.collapsedPaths.cbegin(), stored.collapsedPaths.cend());
    return collapsed.intersect(paths);
}

std::optional<int> ReviewSnapshot::rowToRestore(const SideBySideDocument &document,
                                                const ChangeSetViewState &stored)
{
    if (stored.anchorPath) {
        if (const auto section = document.sectionForPath(*stored.anchorPath)) {
            const qint64 offset = std::max<qint64>(stored.anchorLineOffset.value_or(0), 0);
            return int(std::min<qint64>(section->endLine, section->headerLine + offset));
        }
    }
    if (!document.sections.isEmpty())
        return document.sections.first().headerLine;
    return std::nullopt;
}

ReviewSnapshot ReviewSnapshot::build(const GitChangeContext &context, const ChangeSetViewStateStore &store,
                                     QList<ChangeSetDocument::Entry> entries,
                                     const ChangeSetViewState &stored, DiffLayoutMode layout,
                                     const EntryReuse::ContentIdentities &identities,
                                     const RoundScope::Files &roundFiles)
{
    ReviewedFiles::Fingerprints fingerprints = ReviewedFiles::patchFingerprints(entries, identities);
    ReviewedFiles::Reconciled reviewed = ReviewedFiles::reconcile(
        fingerprints, restoredCollapsedPaths(entries, stored), stored.reviewedFingerprints);
    // Files a reader skims start collapsed too, without counting as reviewed.
    auto document = std::make_shared<const SideBySideDocument>(SideBySideDocument::build(
        entries, FoldedFiles::shownCollapsed(entries, reviewed.collapsedPaths, {}), layout));
    std::optional<int> row = rowToRestore(*document, stored);
    return {
        .review = {.context = context,
                   .entries = std::move(entries),
                   .contentIdentities = identities,
                   .patchFingerprints = std::move(fingerprints),
                   .reviewed = std::move(reviewed),
                   .document = std::move(document),
                   .roundFiles = roundFiles},
        .viewStateStore = store,
        .storedViewState = stored,
        .restoreRow = row,
        .textsPending = false,
    };
}

ReviewSnapshot ReviewSnapshot::load(const QString &rootUrl, const GitChangeContext &context,
                                    DiffLayoutMode layout, const DocumentReady &documentReady)
{
    const ChangeSetViewStateStore store = viewStateStoreFor(rootUrl, context);
    // The identities wait mostly on their own git processes: they are read while the patches load,
    // giving way to them, on a thread of their own that ends with them.
    ParallelTask identitiesLoad([&context] {
        ThreadPriority::lowerCurrent(identitiesNiceness);
        return EntryReuse::contentIdentities(context);
    });
    // Nothing of the document comes from the file texts: it is built, and handed over when asked
    // for, before they are read. Building it while they are read would only slow both on a
    // machine with few cores, and the reader waits for the document.
    GitBatchedEntryLoader loader(context, GitChangeSet::resolvedDiffBase(context));
    if (context.scope.kind == GitDiffScope::Kind::round) {
        // The round's record is read while the branch's entries load.
        ParallelTask roundLoad([&] { return RoundScope::load(rootUrl, context); });
        QList<ChangeSetDocument::Entry> entries = GitChangeSet::loadDocumentEntries(context, loader);
        RoundScope::readMissingTexts(entries, context);
        RoundScope::Applied applied =
            RoundScope::apply(std::move(entries), context.scope.roundNumber(), roundLoad.get());
        return build(context, store, std::move(applied.entries), store.load(), layout, identitiesLoad.get(),
                     applied.files);
    }
    std::optional<ReviewSnapshot> early;
    QList<ChangeSetDocument::Entry> entries = GitChangeSet::loadDocumentEntries(
        context, loader, [&](const QList<ChangeSetDocument::Entry> &patches) {
            early = build(context, store, patches, store.load(), layout, identitiesLoad.get());
            if (!documentReady)
                return;
            ReviewSnapshot ready = *early;
            ready.textsPending = true;
            documentReady(ready);
            // The files in view are read first (and again with all the others): their rows are
            // styled while the rest are read.
            const QList<qsizetype> inView = entriesInView(ready);
            QList<GitChangedFile> files;
            for (const qsizetype index : inView)
                files.append(ready.review.entries.at(index).file);
            if (files.isEmpty())
                return;
            const QList<GitEntryLoader::Texts> texts = loader.loadTexts(files);
            for (qsizetype i = 0; i < inView.size() && i < texts.size(); ++i) {
                ChangeSetDocument::Entry &entry = ready.review.entries[inView.at(i)];
                entry.oldText = texts.at(i).oldText;
                entry.newText = texts.at(i).newText;
            }
            documentReady(ready);
        });
    if (!early)
        return build(context, store, std::move(entries), store.load(), layout, identitiesLoad.get());
    ReviewSnapshot snapshot = std::move(*early);
    snapshot.review.entries = std::move(entries);
    return snapshot;
}
