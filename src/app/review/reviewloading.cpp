#include "review/reviewloading.h"

#include "documents/documententries.h"
#include "foundation/paths.h"
#include "foundation/threadpriority.h"
#include "git/gitbatchedentryloader.h"
#include "git/gitchangeset.h"
#include "review/viewstatesaver.h"

#include <algorithm>
#include <future>

namespace ReviewLoading {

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
    const QList<SideBySideDocument::Section> &sections = snapshot.document->sections;
    for (qsizetype i = 0; i < sections.size() && i < snapshot.entries.size(); ++i) {
        const SideBySideDocument::Section &section = sections.at(i);
        if (section.endLine >= first && section.headerLine < first + rowsInView && !section.isCollapsed
            && !snapshot.entries.at(i).isPlaceholder)
            indexes.append(i);
    }
    return indexes;
}

// Each scope remembers its own collapsed files and place: one commit's review must not replace
// the branch's.
ChangeSetViewStateStore viewStateStore(const QString &rootUrl, const GitChangeContext &context)
{
    return ChangeSetViewStateStore(rootUrl, context.branchName, context.scope);
}

} // namespace

QString noChangedFilesMessage()
{
    return QStringLiteral("No changed files on this branch.");
}

QString notRepositoryMessage(const QString &rootUrl, const QString &message)
{
    if (message != GitChangeLoadResult::noRepositoryMessage())
        return message;
    return QStringLiteral("No Git repository found in %1.").arg(Paths::homeAbbreviated(rootUrl));
}

QString documentID(const GitChangeContext &context)
{
    // An explicit seed keeps the hash the same for equal lists however the process was seeded.
    const size_t filesHash = qHashRange(context.files.cbegin(), context.files.cend(), 0);
    return QStringLiteral("document:%1:%2:%3:%4")
        .arg(context.branchName, context.baseRef.value_or(QStringLiteral("worktree")), context.scope.text())
        .arg(quint64(filesHash));
}

QString loadKey(const AppState::ChangeTreeState &changeTree)
{
    switch (changeTree.kind) {
    case AppState::ChangeTreeState::Kind::notRepository:
        return QStringLiteral("no-git");
    case AppState::ChangeTreeState::Kind::loading:
        return QStringLiteral("waiting");
    case AppState::ChangeTreeState::Kind::loaded:
        break;
    }
    return changeTree.context ? documentID(*changeTree.context) : QStringLiteral("waiting");
}

Plan plan(const QString &rootUrl, const AppState::ChangeTreeState &changeTree,
          const std::optional<QString> &loadedDocumentID, bool hasLoadedEntries)
{
    using Kind = AppState::ChangeTreeState::Kind;
    if (changeTree.kind == Kind::notRepository)
        return {Plan::Kind::showMessage, notRepositoryMessage(rootUrl, changeTree.message), std::nullopt};
    if (changeTree.kind == Kind::loading || !changeTree.context)
        return {Plan::Kind::showLoading, {}, std::nullopt};
    const GitChangeContext &context = *changeTree.context;
    const ChangeSetViewStateStore store = viewStateStore(rootUrl, context);
    if (context.files.isEmpty())
        return {Plan::Kind::showMessage, noChangedFilesMessage(), store};
    if (hasLoadedEntries && loadedDocumentID == documentID(context))
        return {Plan::Kind::keepDocument, {}, store};
    return {Plan::Kind::load, {}, store};
}

QSet<QString> restoredCollapsedPaths(const QList<ChangeSetDocument::Entry> &entries,
                                     const ChangeSetViewState &stored)
{
    QSet<QString> paths;
    for (const ChangeSetDocument::Entry &entry : entries)
        paths.insert(entry.file.path);
    QSet<QString> collapsed(stored.collapsedPaths.cbegin(), stored.collapsedPaths.cend());
    return collapsed.intersect(paths);
}

std::optional<int> restoreRow(const SideBySideDocument &document, const ChangeSetViewState &stored)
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

ReviewSnapshot buildSnapshot(const GitChangeContext &context, const ChangeSetViewStateStore &store,
                             QList<ChangeSetDocument::Entry> entries, const ChangeSetViewState &stored,
                             DiffLayoutMode layout, const EntryReuse::ContentIdentities &identities)
{
    ReviewSnapshot snapshot{documentID(context),
                            documentID(context),
                            store,
                            std::move(entries),
                            stored,
                            {},
                            {},
                            {},
                            identities,
                            {},
                            {}};
    snapshot.patchFingerprints = ReviewedFiles::patchFingerprints(snapshot.entries, identities);
    snapshot.reviewed =
        ReviewedFiles::reconcile(snapshot.patchFingerprints, restoredCollapsedPaths(snapshot.entries, stored),
                                 stored.reviewedFingerprints);
    snapshot.collapsedPaths = snapshot.reviewed.collapsedPaths;
    snapshot.document = std::make_shared<const SideBySideDocument>(
        SideBySideDocument::build(snapshot.entries, snapshot.collapsedPaths, layout));
    snapshot.restoreRow = restoreRow(*snapshot.document, stored);
    return snapshot;
}

ReviewSnapshot loadSnapshot(const QString &rootUrl, const GitChangeContext &context, DiffLayoutMode layout,
                            const DocumentReady &documentReady)
{
    const ChangeSetViewStateStore store = viewStateStore(rootUrl, context);
    // A save of this state may still be queued (the reader came back to the scope right after
    // leaving it): read before it lands, the older state would come back and be saved over it.
    ViewStateSaver::waitForPendingSaves();
    // The identities wait mostly on their own git processes: they are read while the patches load,
    // giving way to them, on a thread of their own that ends with them.
    std::future<EntryReuse::ContentIdentities> identitiesLoad = std::async(std::launch::async, [&context] {
        ThreadPriority::lowerCurrent(identitiesNiceness);
        return EntryReuse::contentIdentities(context);
    });
    // Nothing of the document comes from the file texts: it is built, and handed over when asked
    // for, before they are read. Building it while they are read would only slow both on a
    // machine with few cores, and the reader waits for the document.
    std::optional<ReviewSnapshot> early;
    GitBatchedEntryLoader loader(context, GitChangeSet::resolvedDiffBase(context));
    QList<ChangeSetDocument::Entry> entries = GitChangeSet::loadDocumentEntries(
        context, loader, [&](const QList<ChangeSetDocument::Entry> &patches) {
            early = buildSnapshot(context, store, patches, store.load(), layout, identitiesLoad.get());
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
                files.append(ready.entries.at(index).file);
            if (files.isEmpty())
                return;
            const QList<GitEntryLoader::Texts> texts = loader.loadTexts(files);
            for (qsizetype i = 0; i < inView.size() && i < texts.size(); ++i) {
                ChangeSetDocument::Entry &entry = ready.entries[inView.at(i)];
                entry.oldText = texts.at(i).oldText;
                entry.newText = texts.at(i).newText;
            }
            documentReady(ready);
        });
    if (!early)
        return buildSnapshot(context, store, std::move(entries), store.load(), layout, identitiesLoad.get());
    ReviewSnapshot snapshot = std::move(*early);
    snapshot.entries = std::move(entries);
    return snapshot;
}

} // namespace ReviewLoading
