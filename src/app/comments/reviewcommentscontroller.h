#pragma once

#include "background/repositorywatcher.h"
#include "commentdraft.h"
#include "comments/reviewcomment.h"
#include "comments/reviewcommentstore.h"
#include "git/gitchangecontext.h"
#include "review/commentplacement.h"
#include "review/reviewround.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUuid>
#include <chrono>
#include <functional>
#include <optional>

/// The one owner of the comments of the review being shown: the committed comments of the attached
/// repository and branch, the draft and its text, the selection, the filter of the list, the
/// review rounds and the feedback after a copy. Used on the main thread; reading and writing the
/// comment file and starting a round happen in the background.
///
/// The command line writes the same file while the window is open: the controller watches it, and
/// every write on either side merges what it changed into what the file holds then, so that
/// neither side's changes are lost.
class ReviewCommentsController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<ReviewComment> comments READ comments NOTIFY commentsChanged)
    Q_PROPERTY(Filter filter READ filter WRITE setFilter NOTIFY filterChanged)
    Q_PROPERTY(QList<ReviewRound> rounds READ rounds NOTIFY roundsChanged)
    Q_PROPERTY(std::optional<CommentDraft> draft READ draft NOTIFY draftChanged)
    Q_PROPERTY(QString draftText READ draftText WRITE setDraftText NOTIFY draftTextChanged)
    Q_PROPERTY(std::optional<QUuid> selectedCommentID READ selectedCommentID WRITE setSelectedCommentID NOTIFY
                   selectedCommentIDChanged)
    Q_PROPERTY(bool justCopied READ justCopied NOTIFY justCopiedChanged)
    Q_PROPERTY(QString saveFailure READ saveFailure NOTIFY saveFailureChanged)

public:
    /// Which comments the list shows.
    enum class Filter {
        open,     // those still to be dealt with
        resolved, // those resolved or not to be fixed
        all
    };
    Q_ENUM(Filter)

    /// How long "justCopied" stays true after the last copy.
    static constexpr std::chrono::milliseconds defaultCopyFeedbackInterval{1800};

    explicit ReviewCommentsController(QObject *parent = nullptr);
    /// Waits until the attached store's file holds the latest list.
    ~ReviewCommentsController() override;

    /// Every comment of the attached store, sorted by file and line.
    const QList<ReviewComment> &comments() const { return m_comments; }
    /// The comments the filter shows, in the order of comments().
    QList<ReviewComment> shownComments() const;
    /// True when the filter shows the comment.
    bool isShown(const ReviewComment &comment) const;
    /// The comments marked in the code: every open one, and the closed ones the filter shows.
    QList<ReviewComment> markedComments() const;
    /// How many comments the filter would show.
    qsizetype count(Filter filter) const;
    Filter filter() const { return m_filter; }
    void setFilter(Filter filter);
    /// The rounds started for the attached store, oldest first.
    const QList<ReviewRound> &rounds() const { return m_rounds; }
    /// True while a copy is starting a round in the background.
    bool isStartingRound() const { return m_startingRound; }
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
    /// The reviewer's decision on a comment: resolved, not to be fixed, or open again. Opening it
    /// again also turns down the agent's word that it is done.
    void setStatus(QUuid id, ReviewComment::Status status);
    /// Accepts the agent's word that the comment is done: it is resolved.
    void acceptDone(QUuid id);
    /// The reviewer answers in the comment's thread, for the next round.
    void reply(QUuid id, const QString &text);
    /// The files as the review shows them now, which a copy hands to the agent with the comments.
    void setCurrentTexts(const CommentPlacement::CurrentTexts &texts,
                         const std::optional<QString> &repositoryRoot = std::nullopt);
    /// The same from the loaded review: its entries' texts, and for a copy also the work tree's
    /// texts of files it shows without a patch.
    void setReview(const QList<ChangeSetDocument::Entry> &entries,
                   const std::optional<GitChangeContext> &context);
    /// Copies the prompt and raises the copy feedback. With a store this starts a round in the
    /// background (the comments are numbered and the files recorded); the clipboard gets the
    /// prompt when it is made. Without one, the prompt for all comments is copied at once.
    void copyAllToPasteboard();
    /// Reads the attached store's file again in the background and takes in what another writer
    /// changed; the watcher of the file calls it.
    void reloadFromStore();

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
    void filterChanged();
    void roundsChanged();
    /// A copy started a round (or, without one, copied the prompt); `failure` says why the
    /// round could not be recorded when it could not.
    void roundStarted(int round, const QString &failure);
    /// Another writer's changes have been taken in.
    void reloadedFromStore();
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
    void snapshotMerged(const QString &fileUrl, const QList<ReviewComment> &snapshot,
                        const QList<ReviewComment> &written);
    /// Takes in the file's list, `theirs`: the changes made here since `base` stay on top of it.
    void adopt(const QList<ReviewComment> &base, const QList<ReviewComment> &theirs);
    void changeComment(QUuid id, const std::function<void(ReviewComment &)> &change);
    void setRounds(QList<ReviewRound> rounds);
    void dropMissingSelection();
    void finishAwaitedSave();
    void putOnClipboard(const QString &prompt);
    void watchStore();
    void persist();
    static void sortComments(QList<ReviewComment> &comments);

    QList<ReviewComment> m_comments;
    std::optional<CommentDraft> m_draft;
    QString m_draftText;
    std::optional<QUuid> m_selectedCommentID;
    bool m_justCopied = false;
    QString m_saveFailure;
    std::optional<ReviewCommentStore> m_store;
    // What the store's file held when it was last read or written here: what is merged against.
    QList<ReviewComment> m_base;
    QList<ReviewComment> m_lastSaved; // the last snapshot handed to the save queue
    bool m_awaitingSave = false;      // its merged list has not come back yet
    bool m_readAfterSave = false;     // a read was set aside for it
    Filter m_filter = Filter::open;
    QList<ReviewRound> m_rounds;
    CommentPlacement::CurrentTexts m_currentTexts;
    std::optional<QString> m_repositoryRoot; // where the texts comments were written on may be found
    QList<ChangeSetDocument::Entry> m_entries;
    std::optional<GitChangeContext> m_context;
    bool m_startingRound = false;
    quint64 m_readGeneration = 0;
    RepositoryWatcher m_storeWatcher;
    QTimer m_copyFeedbackTimer;
};
