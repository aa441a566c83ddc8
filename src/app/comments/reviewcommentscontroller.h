#pragma once

#include "commentdraft.h"
#include "comments/reviewcomment.h"
#include "comments/reviewcommentstore.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUuid>
#include <chrono>
#include <optional>

/// The one owner of the comments of the review being shown: the committed comments of the attached
/// repository and branch, the draft and its text, the selection and the feedback after a copy.
/// Used on the main thread; only the writing of the comment file happens in the background.
class ReviewCommentsController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<ReviewComment> comments READ comments NOTIFY commentsChanged)
    Q_PROPERTY(std::optional<CommentDraft> draft READ draft NOTIFY draftChanged)
    Q_PROPERTY(QString draftText READ draftText WRITE setDraftText NOTIFY draftTextChanged)
    Q_PROPERTY(std::optional<QUuid> selectedCommentID READ selectedCommentID WRITE setSelectedCommentID NOTIFY
                   selectedCommentIDChanged)
    Q_PROPERTY(bool justCopied READ justCopied NOTIFY justCopiedChanged)
    Q_PROPERTY(QString saveFailure READ saveFailure NOTIFY saveFailureChanged)

public:
    /// How long "justCopied" stays true after the last copy.
    static constexpr std::chrono::milliseconds defaultCopyFeedbackInterval{1800};

    explicit ReviewCommentsController(QObject *parent = nullptr);
    /// Waits until the attached store's file holds the latest list.
    ~ReviewCommentsController() override;

    const QList<ReviewComment> &comments() const { return m_comments; }
    const std::optional<CommentDraft> &draft() const { return m_draft; }
    const QString &draftText() const { return m_draftText; }
    const std::optional<QUuid> &selectedCommentID() const { return m_selectedCommentID; }
    bool justCopied() const { return m_justCopied; }
    /// Why the attached store's file does not hold the comments shown: a phrase that follows
    /// "Couldn’t save comments — "; empty while the file holds them (or a save is still on its way).
    /// It stays until a save succeeds; every change saves the whole list again.
    const QString &saveFailure() const { return m_saveFailure; }
    const std::optional<ReviewCommentStore> &store() const { return m_store; }

    void setDraftText(const QString &text);
    void setSelectedCommentID(const std::optional<QUuid> &id);

    /// Attaches the store of a repository and branch and loads its comments in stored order;
    /// the same store again changes nothing.
    void configurePersistence(const ReviewCommentStore &store);
    /// Starts composing on the draft, replacing any draft in progress and its text.
    void beginDraft(const CommentDraft &draft);
    /// The draft in progress is now on other lines of its file (they moved under it): its place
    /// becomes the given one and the text typed so far stays. Nothing happens without a draft.
    void relocateDraft(const CommentDraft &draft);
    /// Commits the draft with the trimmed text; none when there is no draft or the text is blank.
    std::optional<ReviewComment> commitDraft();
    /// Abandons the draft and its text.
    void cancelDraft();
    /// Removes the comment with the id and saves, even when no comment has it. The id is a copy: a
    /// card asking for its own removal hands in its id, and the removal rebuilds the cards.
    void deleteComment(QUuid id);
    /// Removes every comment and saves; a draft in progress stays open.
    void clearAll();
    /// Puts the prompt for all comments on the clipboard and raises the copy feedback.
    void copyAllToPasteboard();

    /// For tests: the time "justCopied" stays true after the last copy.
    void setCopyFeedbackInterval(std::chrono::milliseconds interval);
    /// Blocks until every comment save of the process has reached the disk; the application
    /// calls it when it is about to quit.
    static void flushPendingSaves();
    /// The draft of a living controller whose composer holds text, if any: what closing the
    /// application now would throw away.
    static std::optional<CommentDraft> draftBeingWritten();

signals:
    void commentsChanged();
    void draftChanged();
    void draftTextChanged();
    void selectedCommentIDChanged();
    void justCopiedChanged();
    void saveFailureChanged();

private:
    void setComments(QList<ReviewComment> comments);
    void setDraft(const std::optional<CommentDraft> &draft);
    void setJustCopied(bool copied);
    void setSaveFailure(const QString &failure);
    void saveFinished(const QString &fileUrl, const QString &failure);
    void persist();
    static void sortComments(QList<ReviewComment> &comments);

    QList<ReviewComment> m_comments;
    std::optional<CommentDraft> m_draft;
    QString m_draftText;
    std::optional<QUuid> m_selectedCommentID;
    bool m_justCopied = false;
    QString m_saveFailure;
    std::optional<ReviewCommentStore> m_store;
    QTimer m_copyFeedbackTimer;
};
