#include "reviewcommentscontroller.h"

#include "background/backgroundtask.h"
#include "comments/commentanchor.h"
#include "comments/reviewcommentformatter.h"
#include "comments/reviewcommentmerge.h"
#include "commentsavequeue.h"
#include "review/reviewprompt.h"
#include "review/roundscope.h"
#include "storage/storagekey.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <algorithm>
#include <numeric>
#include <vector>

namespace {

// Every controller alive, on the main thread: the one place that asks before quitting finds the
// drafts in them.
QList<ReviewCommentsController *> &liveControllers()
{
    static QList<ReviewCommentsController *> controllers;
    return controllers;
}

} // namespace

ReviewCommentsController::ReviewCommentsController(QObject *parent)
    : QObject(parent)
{
    liveControllers().append(this);
    connect(CommentSaveQueue::notifier(), &CommentSaveNotifier::saveFinished, this,
            &ReviewCommentsController::saveFinished, Qt::QueuedConnection);
    connect(CommentSaveQueue::notifier(), &CommentSaveNotifier::snapshotMerged, this,
            &ReviewCommentsController::snapshotMerged, Qt::QueuedConnection);
    connect(&m_storeWatcher, &RepositoryWatcher::changed, this, &ReviewCommentsController::reloadFromStore);
    m_copyFeedbackTimer.setSingleShot(true);
    // A precise timer never fires early, so the feedback lasts at least the full interval.
    m_copyFeedbackTimer.setTimerType(Qt::PreciseTimer);
    m_copyFeedbackTimer.setInterval(defaultCopyFeedbackInterval);
    connect(&m_copyFeedbackTimer, &QTimer::timeout, this, [this] { setJustCopied(false); });
}

ReviewCommentsController::~ReviewCommentsController()
{
    liveControllers().removeOne(this);
    if (m_store)
        CommentSaveQueue::waitFor(*m_store);
}

void ReviewCommentsController::setDraftText(const QString &text)
{
    // This test also ends the round trip of a two-way binding: an editor that writes back the text
    // it was just given causes no further signal.
    if (m_draftText == text)
        return;
    m_draftText = text;
    emit draftTextChanged();
}

void ReviewCommentsController::setSelectedCommentID(const std::optional<QUuid> &id)
{
    if (m_selectedCommentID == id)
        return;
    m_selectedCommentID = id;
    emit selectedCommentIDChanged();
}

void ReviewCommentsController::setComments(QList<ReviewComment> comments)
{
    // Order counts in this comparison, so the same comments in another order are a change.
    if (m_comments == comments)
        return;
    m_comments = std::move(comments);
    emit commentsChanged();
}

void ReviewCommentsController::setDraft(const std::optional<CommentDraft> &draft)
{
    if (m_draft == draft)
        return;
    m_draft = draft;
    emit draftChanged();
}

void ReviewCommentsController::setJustCopied(bool copied)
{
    // A second copy while the feedback still shows emits nothing; only the timer starts over.
    if (m_justCopied == copied)
        return;
    m_justCopied = copied;
    emit justCopiedChanged();
}

void ReviewCommentsController::setSaveFailure(const QString &failure)
{
    if (m_saveFailure == failure)
        return;
    m_saveFailure = failure;
    emit saveFailureChanged();
}

void ReviewCommentsController::saveFinished(const QString &fileUrl, const QString &failure)
{
    if (!m_store || m_store->fileUrl() != fileUrl)
        return;
    setSaveFailure(failure);
    // A failed save brings no list back; what the file holds is read again.
    if (!failure.isEmpty())
        finishAwaitedSave();
}

void ReviewCommentsController::finishAwaitedSave()
{
    m_awaitingSave = false;
    if (std::exchange(m_readAfterSave, false))
        reloadFromStore();
}

void ReviewCommentsController::configurePersistence(const ReviewCommentStore &store)
{
    if (m_store && *m_store == store)
        return;
    m_store = store;
    ++m_readGeneration; // a read of the store left behind is not this one's
    m_awaitingSave = false;
    m_readAfterSave = false;
    setRounds({});
    // A save for this file may still be queued (switching back to a branch right after editing
    // it); reading before it lands would bring back the old list and the next save would then
    // overwrite the newer comments.
    CommentSaveQueue::waitFor(store);
    // Comments that could not be saved are newer than the file: they come back, still unsaved.
    if (std::optional<CommentSaveQueue::Unsaved> unsaved = CommentSaveQueue::unsaved(store)) {
        m_base = unsaved->base;
        setComments(std::move(unsaved->snapshot));
        setSaveFailure(unsaved->failure);
    } else {
        m_base = store.load();
        setComments(m_base);
        setSaveFailure(QString());
    }
    setDraft(std::nullopt);
    setDraftText(QString());
    setSelectedCommentID(std::nullopt);
    watchStore();
    reloadFromStore(); // the rounds, which may be large, are read in the background
}

void ReviewCommentsController::watchStore()
{
    if (!m_store) {
        m_storeWatcher.stop();
        return;
    }
    // The folders may not exist yet: the nearest that does is watched, and each one made later
    // is watched from the next change on.
    const QString file = m_store->fileUrl();
    const QString rounds = ReviewRoundStore(*m_store).fileUrl();
    RepositoryWatcher::Targets targets;
    for (QString folder = QFileInfo(file).absolutePath(); targets.directories.size() < 6;) {
        targets.directories.append(folder);
        if (QFileInfo(folder).isDir())
            break;
        const QString parent = QFileInfo(folder).absolutePath();
        if (parent == folder)
            break;
        folder = parent;
    }
    targets.files = {file, rounds};
    m_storeWatcher.watch(targets);
}

void ReviewCommentsController::reloadFromStore()
{
    if (!m_store)
        return;
    struct Read {
        ReviewCommentStore::ReadResult comments;
        QList<ReviewRound> rounds;
    };
    const quint64 generation = ++m_readGeneration;
    runInBackground(
        this,
        [store = *m_store] {
            return Read{store.read(), ReviewRoundStore(store).load().rounds};
        },
        [generation](ReviewCommentsController *self, const Read &read) {
            // A save or a round here changed what the file holds since this read began.
            if (generation != self->m_readGeneration)
                return;
            self->setRounds(read.rounds);
            // While a save of this controller's is on its way back, its result brings what the
            // file holds then; the file is read again after it, for what came later.
            if (self->m_awaitingSave || CommentSaveQueue::isPending(*self->m_store)) {
                self->m_readAfterSave = true;
            } else if (read.comments.kind != ReviewCommentStore::ReadResult::Kind::unreadable
                       && read.comments.comments != self->m_base) {
                self->adopt(self->m_base, read.comments.comments);
            }
            emit self->reloadedFromStore();
        });
}

void ReviewCommentsController::snapshotMerged(const QString &fileUrl, const QList<ReviewComment> &snapshot,
                                              const QList<ReviewComment> &written)
{
    // An older snapshot of this controller's is followed by a newer save, whose result is what
    // the file will hold; another writer's changes come by the watcher.
    if (!m_store || m_store->fileUrl() != fileUrl || snapshot != m_lastSaved)
        return;
    // A read on its way saw the file before this write.
    ++m_readGeneration;
    // What was changed here since the snapshot stays; the rest is what the file holds.
    QList<ReviewComment> merged = ReviewCommentMerge::merge(snapshot, m_comments, written);
    sortComments(merged);
    m_base = written;
    setComments(std::move(merged));
    dropMissingSelection();
    finishAwaitedSave();
}

void ReviewCommentsController::adopt(const QList<ReviewComment> &base, const QList<ReviewComment> &theirs)
{
    // A comment made here that the file already holds was saved meanwhile: as it stands here it is
    // what was saved, so the file's version of it (numbered) is taken.
    QList<ReviewComment> effectiveBase = base;
    for (const ReviewComment &comment : std::as_const(m_comments)) {
        const auto known = [&](const ReviewComment &other) { return other.id == comment.id; };
        if (std::none_of(base.cbegin(), base.cend(), known)
            && std::any_of(theirs.cbegin(), theirs.cend(), known))
            effectiveBase.append(comment);
    }
    QList<ReviewComment> merged = ReviewCommentMerge::merge(effectiveBase, m_comments, theirs);
    sortComments(merged);
    m_base = theirs;
    setComments(std::move(merged));
    dropMissingSelection();
}

void ReviewCommentsController::dropMissingSelection()
{
    if (!m_selectedCommentID)
        return;
    const bool present =
        std::any_of(m_comments.cbegin(), m_comments.cend(),
                    [&](const ReviewComment &comment) { return comment.id == *m_selectedCommentID; });
    if (!present)
        setSelectedCommentID(std::nullopt);
}

void ReviewCommentsController::setRounds(QList<ReviewRound> rounds)
{
    if (m_rounds == rounds)
        return;
    m_rounds = std::move(rounds);
    emit roundsChanged();
}

QList<ReviewComment> ReviewCommentsController::shownComments() const
{
    QList<ReviewComment> shown;
    for (const ReviewComment &comment : m_comments) {
        if (isShown(comment))
            shown.append(comment);
    }
    return shown;
}

QList<ReviewComment> ReviewCommentsController::markedComments() const
{
    QList<ReviewComment> marked;
    for (const ReviewComment &comment : m_comments) {
        if (comment.status == ReviewComment::Status::open || isShown(comment))
            marked.append(comment);
    }
    return marked;
}

bool ReviewCommentsController::isShown(const ReviewComment &comment) const
{
    switch (m_filter) {
    case Filter::open:
        return comment.status == ReviewComment::Status::open;
    case Filter::resolved:
        return comment.status != ReviewComment::Status::open;
    case Filter::all:
        break;
    }
    return true;
}

qsizetype ReviewCommentsController::count(Filter filter) const
{
    return std::count_if(m_comments.cbegin(), m_comments.cend(), [filter](const ReviewComment &comment) {
        switch (filter) {
        case Filter::open:
            return comment.status == ReviewComment::Status::open;
        case Filter::resolved:
            return comment.status != ReviewComment::Status::open;
        case Filter::all:
            break;
        }
        return true;
    });
}

void ReviewCommentsController::setFilter(Filter filter)
{
    if (m_filter == filter)
        return;
    m_filter = filter;
    emit filterChanged();
}

void ReviewCommentsController::changeComment(QUuid id, const std::function<void(ReviewComment &)> &change)
{
    QList<ReviewComment> comments = m_comments;
    bool found = false;
    for (ReviewComment &comment : comments) {
        if (comment.id == id) {
            change(comment);
            found = true;
        }
    }
    if (!found || comments == m_comments)
        return;
    setComments(std::move(comments));
    persist();
}

void ReviewCommentsController::setStatus(QUuid id, ReviewComment::Status status)
{
    changeComment(id, [status](ReviewComment &comment) {
        comment.status = status;
        // Reopened: the agent's word that it was done is turned down with it.
        if (status == ReviewComment::Status::open)
            comment.doneProposal.reset();
    });
}

void ReviewCommentsController::acceptDone(QUuid id)
{
    setStatus(id, ReviewComment::Status::resolved);
}

void ReviewCommentsController::reply(QUuid id, const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    const int round = m_rounds.isEmpty() ? 0 : m_rounds.last().number;
    changeComment(id, [&](ReviewComment &comment) {
        comment.replies.append({ReviewComment::Author::reviewer, trimmed, Timestamp::now(), round});
    });
}

void ReviewCommentsController::setCurrentTexts(const CommentPlacement::CurrentTexts &texts,
                                               const std::optional<QString> &repositoryRoot)
{
    m_currentTexts = texts;
    m_repositoryRoot = repositoryRoot;
    m_entries.clear();
    m_context.reset();
}

void ReviewCommentsController::setReview(const QList<ChangeSetDocument::Entry> &entries,
                                         const std::optional<GitChangeContext> &context)
{
    setCurrentTexts(CommentPlacement::currentTexts(entries),
                    context ? std::optional(context->repositoryRootURL) : std::nullopt);
    m_entries = entries;
    m_context = context;
}

void ReviewCommentsController::beginDraft(const CommentDraft &draft)
{
    setDraft(draft);
    setDraftText(QString());
    setSelectedCommentID(std::nullopt);
}

void ReviewCommentsController::relocateDraft(const CommentDraft &draft)
{
    if (m_draft)
        setDraft(draft);
}

std::optional<ReviewComment> ReviewCommentsController::commitDraft()
{
    const QString body = m_draftText.trimmed();
    if (!m_draft || body.isEmpty())
        return std::nullopt;
    ReviewComment comment;
    comment.id = QUuid::createUuid();
    comment.filePath = m_draft->filePath;
    comment.origin = m_draft->origin;
    comment.startLine = m_draft->startLine;
    comment.endLine = m_draft->endLine;
    comment.codeText = m_draft->codeText;
    comment.body = body;
    comment.createdAt = Timestamp::now();
    // What the lines were written on, so that they are found again after the file changes; the
    // whole text is kept beside the rounds, for the line diff that finds them best.
    const auto text = m_draft->origin == ReviewComment::Origin::diff
                          ? m_currentTexts.constFind(comment.filePath)
                          : m_currentTexts.cend();
    if (text != m_currentTexts.cend()) {
        comment.anchor = CommentAnchor::capture(*text, comment.startLine, comment.endLine);
        if (m_store)
            runInBackground(
                this,
                [store = *m_store, identity = comment.anchor.contentIdentity, text = *text] {
                    return ReviewRoundStore(store).keepTexts({{identity, text}});
                },
                [](ReviewCommentsController *, const AtomicFile::WriteResult &) {});
    }
    QList<ReviewComment> comments = m_comments;
    comments.append(comment);
    sortComments(comments);
    setComments(std::move(comments));
    persist();
    setDraft(std::nullopt);
    setDraftText(QString());
    setSelectedCommentID(comment.id);
    return comment;
}

void ReviewCommentsController::cancelDraft()
{
    setDraft(std::nullopt);
    setDraftText(QString());
}

void ReviewCommentsController::deleteComment(QUuid id)
{
    QList<ReviewComment> comments = m_comments;
    comments.removeIf([&](const ReviewComment &comment) { return comment.id == id; });
    setComments(std::move(comments));
    if (m_selectedCommentID == id)
        setSelectedCommentID(std::nullopt);
    persist();
}

void ReviewCommentsController::clearAll()
{
    setComments({});
    setSelectedCommentID(std::nullopt);
    persist();
}

void ReviewCommentsController::copyAllToPasteboard()
{
    if (!m_store) {
        putOnClipboard(ReviewCommentFormatter::format(m_comments));
        return;
    }
    if (m_startingRound || count(Filter::open) == 0)
        return;
    m_startingRound = true;
    ++m_readGeneration; // the round numbers the comments: a read begun before it is older
    runInBackground(
        this,
        [store = *m_store, texts = m_currentTexts, repository = m_repositoryRoot, entries = m_entries,
         context = m_context]() mutable {
            // The comments shown here are the ones the round hands over only once they are stored.
            CommentSaveQueue::waitFor(store);
            if (!context)
                return ReviewPrompt::start(store, texts, CommentPlacement::contentIdentities(texts),
                                           repository);
            // A file shown without a patch (its changes undone) is a changed file of the round too:
            // its text tells whether the agent touches it afterwards.
            LoadedReview review;
            review.context = *context;
            review.entries = std::move(entries);
            RoundScope::readMissingTexts(review.entries, review.context);
            return ReviewPrompt::start(store, review);
        },
        [store = *m_store](ReviewCommentsController *self, const ReviewPrompt::Started &started) {
            self->m_startingRound = false;
            if (!self->m_store || *self->m_store != store)
                return;
            if (!started.prompt.isEmpty())
                self->putOnClipboard(started.prompt);
            if (started.round) {
                QList<ReviewRound> rounds = self->m_rounds;
                rounds.removeIf(
                    [&](const ReviewRound &round) { return round.number == started.round->number; });
                rounds.append(*started.round);
                self->setRounds(std::move(rounds));
            }
            if (started.failure.isEmpty() && started.comments != self->m_base)
                self->adopt(self->m_base, started.comments);
            emit self->roundStarted(started.round ? started.round->number : 0, started.failure);
        });
}

void ReviewCommentsController::putOnClipboard(const QString &prompt)
{
    if (prompt.isEmpty())
        return;
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return; // no clipboard without a GUI application
    QGuiApplication::clipboard()->setText(prompt, QClipboard::Clipboard);
    setJustCopied(true);
    m_copyFeedbackTimer.start(); // restarting cancels the reset of an earlier copy
}

void ReviewCommentsController::setCopyFeedbackInterval(std::chrono::milliseconds interval)
{
    // Changing the interval of a running QTimer restarts it, so feedback already showing lasts the
    // full new interval from now.
    m_copyFeedbackTimer.setInterval(interval);
}

void ReviewCommentsController::flushPendingSaves()
{
    CommentSaveQueue::waitForAll();
}

std::optional<CommentDraft> ReviewCommentsController::draftBeingWritten()
{
    for (const ReviewCommentsController *controller : std::as_const(liveControllers())) {
        if (controller->m_draft && !controller->m_draftText.trimmed().isEmpty())
            return controller->m_draft;
    }
    return std::nullopt;
}

void ReviewCommentsController::persist()
{
    if (!m_store)
        return;
    m_lastSaved = m_comments;
    m_awaitingSave = true;
    CommentSaveQueue::enqueue(*m_store, m_comments, m_base);
}

void ReviewCommentsController::sortComments(QList<ReviewComment> &comments)
{
    // Paths compare by Unicode code points after canonical composition: byte order for ASCII,
    // neither case-insensitive nor locale-aware.
    std::vector<QList<uint>> keys;
    // Keys are built once per comment, not in each comparison. Whole code points matter beyond the
    // 16-bit range: U+1F600 sorts after U+FF21 here, while its UTF-16 surrogates would sort before
    // it.
    keys.reserve(size_t(comments.size()));
    for (const ReviewComment &comment : comments)
        keys.push_back(comment.filePath.normalized(QString::NormalizationForm_C).toUcs4());
    std::vector<qsizetype> order(size_t(comments.size()));
    std::iota(order.begin(), order.end(), 0);
    // Stable, so comments equal in path, start line and creation time keep their present order.
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const QList<uint> &pathA = keys[size_t(a)];
        const QList<uint> &pathB = keys[size_t(b)];
        if (pathA != pathB)
            return std::lexicographical_compare(pathA.begin(), pathA.end(), pathB.begin(), pathB.end());
        const ReviewComment &first = comments.at(a);
        const ReviewComment &second = comments.at(b);
        if (first.startLine != second.startLine)
            return first.startLine < second.startLine;
        return first.createdAt < second.createdAt;
    });
    QList<ReviewComment> sorted;
    sorted.reserve(comments.size());
    for (const qsizetype index : order)
        sorted.append(comments.at(index));
    comments = std::move(sorted);
}
