#pragma once

#include "background/latestjob.h"
#include "documents/rowedit.h"
#include "review/loading/loadplanning.h"
#include "review/loading/viewstatesaver.h"
#include "review/panestate.h"
#include "review/reviewrefresh.h"
#include "review/reviewsnapshot.h"
#include "review/transientstatus.h"
#include "settings/difflayoutmode.h"
#include "shell/appstate.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class ReviewCommentsController;
class PaneState;

/// Keeps the review state's document in step with the change tree, the layout and the collapsed
/// files: it loads, refreshes, rebuilds and keeps the reader's place, writes the review state
/// (which the widgets observe) and announces every document it shows (documentReplaced), which
/// the comment binding and the change navigator follow. Main thread only.
class DocumentController : public QObject {
    Q_OBJECT

public:
    /// The blocking work of one load; tests may replace ReviewSnapshot::load.
    using SnapshotLoader =
        std::function<ReviewSnapshot(const QString &rootUrl, const GitChangeContext &context, DiffLayoutMode,
                                     const ReviewSnapshot::DocumentReady &documentReady)>;
    /// The blocking work of one refresh; tests may replace ReviewRefresh::refresh.
    using RefreshFunction = std::function<ReviewRefreshResult(const ReviewRefreshRequest &)>;
    /// The blocking work of loading one batch of files the review left out; tests may replace
    /// GitChangeSet::loadDeferredEntries.
    using DeferredLoader = std::function<QList<ChangeSetDocument::Entry>(const GitChangeContext &,
                                                                         const QList<GitChangedFile> &)>;

    explicit DocumentController(PaneState &state, QObject *parent = nullptr);

    void setSnapshotLoader(SnapshotLoader loader) { m_snapshotLoader = std::move(loader); }
    void setRefreshFunction(RefreshFunction function) { m_refreshFunction = std::move(function); }
    void setDeferredLoader(DeferredLoader loader) { m_deferredLoader = std::move(loader); }
    ViewStateSaver &viewStateSaver() { return m_viewStateSaver; }
    TransientStatus &transientStatus() { return m_transientStatus; }

    /// The comments whose lines are checked against the loaded files.
    void setComments(ReviewCommentsController *comments);

    const QString &rootUrl() const { return m_rootUrl; }
    DiffLayoutMode layout() const { return m_layout; }
    /// The load key of the change tree last given; absent before the first.
    const std::optional<QString> &loadKey() const { return m_loadKey; }

    /// The project folder and its change tree. The first call, and every call that changes the
    /// load key, drops the running load and loads again; others change nothing.
    void setChangeTree(const QString &rootUrl, const AppState::ChangeTreeState &changeTree);
    /// The configured layout; a shown document is rebuilt for a new one, keeping the line the
    /// reader was on at its height.
    void setLayout(DiffLayoutMode layout);

    /// Whether the code views' syntax colours wait for a highlighter worker to start again; said
    /// in the status line for as long as it lasts.
    void setHighlighterHeldUp(bool isHeldUp);
    /// "Syntax colours unavailable — retrying".
    static QString highlighterHeldUpStatus();

    /// The main code view's first visible row: remembered, saved after the debounce interval.
    void topLineDidChange(int row);
    /// Collapses an expanded file or expands a collapsed one, and saves at once; a file that started
    /// collapsed for the reader to skim opens for the rest of the review. The file's header
    /// bar stays where it is on screen. The collapsed
    /// files change at once; a long document's rows are rebuilt in the background and shown when
    /// ready (see isRebuilding), a short one's at once.
    void toggleCollapse(const QString &path);
    /// Documents of at least this many rows are rebuilt in the background after a collapse or an
    /// expansion: copying their texts takes longer than a turn of the event loop should.
    static constexpr int defaultBackgroundRebuildRows = 20'000;
    void setBackgroundRebuildRows(int rows) { m_backgroundRebuildRows = rows; }
    /// True from a collapse or an expansion rebuilt in the background until its document is
    /// shown, or until another document replaces the shown one first. Meanwhile the collapsed
    /// files may differ from the shown document's.
    bool isRebuilding() const { return m_rebuild.has_value(); }
    /// Marks a file reviewed (collapsing it) or not reviewed (expanding it), and saves at once. A
    /// file that started collapsed for the reader to skim (FoldedFiles) is marked reviewed and
    /// stays collapsed; toggleCollapse opens it instead.
    void toggleReviewed(const QString &path);
    /// toggleCollapse for a click on one of a file's two header rows; other rows do nothing.
    void toggleCollapseAtDocumentLine(int row);
    /// Loads the patches the review's size budget left out, of the given files (of all of them
    /// when none are given), in the background, and shows each file's rows in place; the first
    /// file's header bar stays where it is on screen. A load or refresh meanwhile drops it.
    /// Many files load in batches, each shown as soon as its document is built (off the main
    /// thread), with the progress in the status line.
    /// Loading all of them from one file's header bar (`firstPath`) loads that file and the ones
    /// after it first, then those before it: the reader is there.
    void loadDeferred(const QStringList &paths = {}, const QString &firstPath = {});
    /// The first batch of loadDeferred has this many files, so that they show soon; each next
    /// one four times as many, so that building the document and running git after each stays a
    /// small share of the work (10,000 files take five batches).
    static constexpr int defaultDeferredBatchFiles = 100;
    void setDeferredBatchFiles(int files) { m_deferredBatchFiles = std::max(1, files); }
    /// The status line while loadDeferred loads many files: "Loading diffs… 300 of 2,000 files".
    static QString deferredProgressStatus(int loaded, int total);
    /// True while loadDeferred works in the background.
    bool isLoadingDeferred() const { return m_deferredJob.isRunning(); }
    /// How many files of the review wait for loadDeferred.
    int deferredCount() const;
    /// Shows one more step of the unchanged lines of a gap (the one that begins at old line
    /// `firstOldLine` in the file), or all of it; the document is built again for it, and the
    /// choice is saved with the view state.
    void openGap(const QString &path, int firstOldLine, ContextExpansions::Direction direction);
    /// The same for the gap whose break row is the row; nothing for another row.
    void openGapAtDocumentLine(int row, ContextExpansions::Direction direction);
    /// Shows the whole file, or only its patch again (which closes its opened gaps too).
    void setShowsWholeFile(const QString &path, bool wholeFile);
    /// Builds the document again from the loaded entries. The file's header bar, when given, stays
    /// where it is on screen (one pinned at the top stays at the top).
    void rebuildDocument(const std::optional<QString> &anchoredTo = std::nullopt);

    /// Brings the review up to date with the repository. The change set of the scope (the given
    /// one, else the loaded change set's) is loaded again in the background; when it continues the
    /// shown review, only changed files are diffed again and the new document replaces the shown
    /// one directly, without the loading placeholder, keeping the reader's line at the top, the
    /// selection, the draft's rows, collapsed files and comments. A refresh that finds nothing
    /// new changes nothing. While a load or a refresh runs, one more refresh follows it. Each
    /// refresh hands the next what it learned of the repository: while HEAD, the refs and the
    /// configuration stay as they were, only the work tree's status and the files whose status
    /// changed are read again.
    void refresh(const std::optional<GitDiffScope> &scope = std::nullopt);
    /// True while a refresh runs in the background.
    bool isRefreshing() const { return m_refreshJob.isRunning(); }
    /// True from the start of a load until its last delivery (the texts, when they came later),
    /// or until it is dropped for another.
    bool isLoading() const { return m_loadJob.isRunning(); }

    /// One batch of loadDeferred, built in the background on the review and document shown when
    /// the batch before it was applied.
    struct DeferredBatch {
        LoadedReview review; // with the batch's files loaded, without its document
        std::shared_ptr<const SideBySideDocument> document;
        std::optional<RowEdit> rows; // the rows that differ from the document shown before
        int changedFiles = 0;
        int loadedFiles = 0; // so far, this batch included
        int totalFiles = 0;
    };
    /// Why the shown document was replaced.
    enum class Replacement {
        loaded,   // a load brought it, or the same change set came back
        rebuilt,  // built again from the same entries: another layout, a file collapsed or expanded
        refreshed // a refresh brought new entries
    };

signals:
    /// Another document is shown in place of `old` (null when none was); emitted after the state
    /// shows it, so that what follows the document (the change jumps) follows it too.
    void documentReplaced(const std::shared_ptr<const SideBySideDocument> &old,
                          const std::shared_ptr<const SideBySideDocument> &now, Replacement replacement);
    /// The main code view reported its first visible row (see topLineDidChange).
    void topLineReported(int row);
    /// A refresh brought this change tree; the project state publishes it. When the refresh
    /// continued the review the document has been replaced first, so publishing it loads nothing.
    void changeTreeRefreshed(const GitChangeLoadResult &changeTree);
    /// A load's document has been shown, once per load; its entries may still lack their texts.
    void reviewLoaded();
    /// The result of a refresh, after it has been applied or dropped as not continuing the review.
    void refreshed(const ReviewRefreshResult &result);
    /// isRebuilding changed.
    void rebuildingChanged();
    /// isLoadingDeferred changed.
    void loadingDeferredChanged();
    /// A refresh that continued the review has been applied; `changedPaths` lists the files whose
    /// patch is new, changed or gone, and is empty when nothing changed.
    void refreshApplied(const QStringList &changedPaths);

private:
    void load();
    /// Starts loading the change tree's change set in the background; any earlier load is dropped.
    void startLoad();
    /// What the load brought: its document first, then (when their texts were still being read)
    /// the entries with the texts of some files and at last of all of them.
    void receiveLoad(const ReviewSnapshot &snapshot);
    void showStandingStatus();
    void apply(const ReviewSnapshot &snapshot);
    void applyTexts(const QList<ChangeSetDocument::Entry> &entries, bool complete);
    void applyRefresh(const ReviewRefreshResult &result);
    /// Loads again what the reader asked for that a refresh left out again.
    void reloadRequestedDeferred();
    void applyDeferred(const DeferredBatch &batch, const QString &anchoredTo);
    void runPendingRefresh();
    void setContextExpansions(const ContextExpansions::Map &expansions);
    /// Builds the sections again whose shown unchanged lines differ from the reader's expansions,
    /// once the entries have their texts.
    void showContextExpansions();
    /// Places every comment in the loaded files again, in the background; meanwhile the comments
    /// keep their placements, and new ones are placed at once.
    void locateComments();
    /// Places the comments that have no placement yet (one just written or added from the command
    /// line) at once, and forgets the placements of comments that went.
    void placeNewComments();
    /// Starts placing every comment in the background.
    void startLocating();
    void setPlacements(QHash<QUuid, CommentPlacement::Placement> placements);
    /// What a copy of the comments hands to the agent: the loaded files' texts.
    void updateCurrentTexts();
    void setReviewed(const ReviewedFiles::Reconciled &reviewed);
    /// Shows the document; `edit` when it is the shown document with the rows of one file rebuilt.
    void showDocument(std::shared_ptr<const SideBySideDocument> document, Replacement replacement,
                      const std::optional<RowEdit> &edit = std::nullopt);
    std::shared_ptr<const SideBySideDocument> buildDocument() const;
    /// Shows the file's new collapse: at once, or in the background for a long document.
    void rebuildCollapse(const QString &path);
    /// Builds the document for the collapsed files again in the background, from the shown one.
    void startRebuild(const QString &anchoredTo);
    /// Shows what the rebuild numbered `generation` made, unless it has been dropped.
    void finishRebuild(quint64 generation, std::shared_ptr<const SideBySideDocument> document,
                       const std::optional<RowEdit> &rows);
    void dropRebuild();
    /// Asks for the file's header in the shown document at `rowsBelowTop` rows below the first
    /// visible one; at the top without it.
    void keepHeaderInPlace(const QString &path, const std::optional<int> &rowsBelowTop);

    PaneState &m_state;
    SnapshotLoader m_snapshotLoader;
    RefreshFunction m_refreshFunction;
    LatestJob m_loadJob;
    // The latest load's document was shown before its entries had their texts.
    bool m_loadTextsPending = false;
    LatestJob m_refreshJob;
    LatestJob m_deferredJob;
    DeferredLoader m_deferredLoader;
    int m_deferredBatchFiles = defaultDeferredBatchFiles;
    // What loadDeferred's next batch is built on; a batch finding anything else shown (a refresh,
    // a collapse, another layout) is dropped and the load starts again from what is shown.
    std::shared_ptr<const LoadedReview> m_deferredFromReview;
    const SideBySideDocument *m_deferredFromDocument = nullptr; // compared, never read
    QSet<QString> m_deferredCollapsed;
    // A batch was dropped while a collapse was rebuilt: the load starts again once it is shown.
    bool m_deferredRestartPending = false;
    // What the reader asked to see beyond the budget stays loaded through refreshes, which leave
    // it out again: every file ("Load All"), or these.
    bool m_loadsAllDeferred = false;
    QSet<QString> m_requestedDeferred;
    LatestJob m_locateJob;
    // Each placement's comment as it was placed: one whose lines or anchor changed since is placed
    // again.
    QHash<QUuid, ReviewComment> m_placedFrom;
    ViewStateSaver m_viewStateSaver;
    TransientStatus m_transientStatus;
    bool m_highlighterHeldUp = false;
    QPointer<ReviewCommentsController> m_comments;

    QString m_rootUrl;
    AppState::ChangeTreeState m_changeTree;
    std::optional<QString> m_loadKey;
    DiffLayoutMode m_layout = DiffLayoutMode::unified;
    // The last document shown: a reload of the same change set shows it again after "loading".
    std::shared_ptr<const SideBySideDocument> m_document;
    // What the last refresh learned of the repository; the next one reads only what may differ.
    std::optional<GitChangeSet::LoadBasis> m_changeSetBasis;
    EntryReuse::IdentityBasis m_identityBasis;
    // The scope the last refresh was asked for, and whether one waits for a load or refresh to end.
    std::optional<GitDiffScope> m_refreshScope;
    bool m_refreshPending = false;
    // The shown review the running refresh was asked for: when the reader collapses a file or
    // switches the layout meanwhile, the result is reconciled and built again.
    std::optional<LoadedReview> m_refreshedFrom;
    // The collapse or expansion being rebuilt in the background: its number (a later one, or any
    // other document shown meanwhile, drops its result) and the file to scroll to.
    struct PendingRebuild {
        quint64 generation = 0;
        const SideBySideDocument *from = nullptr; // compared, never read
        QString anchoredTo;
    };
    std::optional<PendingRebuild> m_rebuild;
    quint64 m_rebuildGeneration = 0;
    int m_backgroundRebuildRows = defaultBackgroundRebuildRows;
};
