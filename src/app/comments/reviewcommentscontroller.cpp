#include "reviewcommentscontroller.h"

#include "comments/reviewcommentformatter.h"
#include "commentsavequeue.h"

#include <QClipboard>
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
    if (m_store && m_store->fileUrl() == fileUrl)
        setSaveFailure(failure);
}

void ReviewCommentsController::configurePersistence(const ReviewCommentStore &store)
{
    if (m_store && *m_store == store)
        return;
    m_store = store;
    // A save for this file may still be queued (switching back to a branch right after editing
    // it); reading before it lands would bring back the old list and the next save would then
    // overwrite the newer comments.
    CommentSaveQueue::waitFor(store);
    // Comments that could not be saved are newer than the file: they come back, still unsaved.
    if (std::optional<CommentSaveQueue::Unsaved> unsaved = CommentSaveQueue::unsaved(store)) {
        setComments(std::move(unsaved->snapshot));
        setSaveFailure(unsaved->failure);
    } else {
        setComments(store.load());
        setSaveFailure(QString());
    }
    setDraft(std::nullopt);
    setDraftText(QString());
    setSelectedCommentID(std::nullopt);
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
    const ReviewComment comment{QUuid::createUuid(),
                                m_draft->filePath,
                                m_draft->origin,
                                m_draft->startLine,
                                m_draft->endLine,
                                m_draft->codeText,
                                body,
                                Timestamp::now()};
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
    const QString prompt = ReviewCommentFormatter::format(m_comments);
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
    CommentSaveQueue::enqueue(*m_store, m_comments);
}

void ReviewCommentsController::sortComments(QList<ReviewComment> &comments)
{
    // Paths compare by Unicode code points after canonical composition: byte order for ASCII,
    // neither case-insensitive nor locale-aware.
    std::vector<QList<uint>> keys;
    keys.reserve(size_t(comments.size()));
    for (const ReviewComment &comment : comments)
        keys.push_back(comment.filePath.normalized(QString::NormalizationForm_C).toUcs4());
    std::vector<qsizetype> order(size_t(comments.size()));
    std::iota(order.begin(), order.end(), 0);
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
