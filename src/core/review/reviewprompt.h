#pragma once

#include "comments/reviewcomment.h"
#include "comments/reviewcommentstore.h"
#include "review/commentplacement.h"
#include "review/loadedreview.h"
#include "review/reviewround.h"

#include <QHash>
#include <QList>
#include <QString>

/// The prompts of review rounds, and starting a round: what "Copy" in the window and the
/// command line's prompt both do.
namespace ReviewPrompt {

/// The first round's prompt: ReviewCommentFormatter's, each title carrying the comment's id
/// ("1. [C1] src/a.cpp (diff lines 3–5)").
QString firstRound(const QList<ReviewComment> &comments);

/// A comment as a later round sees it.
struct OpenComment {
    ReviewComment comment;
    CommentPlacement::Placement placement;
    int roundsOpen = 0;                     // rounds it has been handed over in before this one
    QList<ReviewComment::Reply> newReplies; // since the last round
};

/// A later round's prompt: the open comments, each with its id, rounds open, current place
/// ("removed; was near line 40" when gone), state, current code (and the written code when it
/// changed), the reviewer's text and new replies; asks for "done" or "skipped: reason" per id
/// and names the closed ids that are not to be changed again. Begins "Apply the following ".
QString laterRound(const QList<OpenComment> &open, const QList<ReviewComment> &closed);

/// The prompt for the comments at this point: firstRound() without earlier rounds, else
/// laterRound() of the open comments placed against the current texts. Empty without comments to
/// hand over.
QString prompt(const QList<ReviewComment> &comments, const QList<CommentPlacement::Placement> &placements,
               const QList<ReviewRound> &rounds);

/// The texts the comments were written on, by content identity: kept with the rounds, else (with a
/// repository) its object of that name. Blocking: may run git.
CommentPlacement::OriginalTexts writtenOnTexts(const QList<ReviewComment> &comments,
                                               const ReviewRoundStore::Contents &stored,
                                               const std::optional<QString> &repositoryRoot);

/// Blocking: the work tree's texts of the paths as comments name them (relative to `folder`,
/// "~/…", or absolute). Only regular files, never through a link, text of at most
/// SizeLimits::highlightableText; a path that is none of these is left out (gone, for placing).
CommentPlacement::CurrentTexts workTreeTexts(const QString &folder, const QStringList &paths);

/// Blocking: what comments are placed against in a loaded review: the new texts of its entries,
/// and the work tree's for commented files it does not hold.
CommentPlacement::CurrentTexts reviewTexts(const LoadedReview &review, const QList<ReviewComment> &comments);

/// What starting a round gave.
struct Started {
    QString prompt;                   // empty: nothing to hand over (no round was recorded)
    std::optional<ReviewRound> round; // the round recorded
    QList<ReviewComment> comments;    // the store's comments, numbered, in stored order
    QString failure;                  // why the comments or the round could not be stored
};

/// Blocking, off the main thread: numbers the stored comments, places them against `current`,
/// makes the prompt and records a round of the comments it hands over with the changed files'
/// identities and the current texts of the commented files. The window waits for its queued
/// comment save first, so that the comments it shows are the ones stored. With `repositoryRoot`
/// the texts comments were written on may also come from the repository's objects.
Started start(const ReviewCommentStore &store, const CommentPlacement::CurrentTexts &current,
              const QHash<QString, QString> &changedFileIdentities,
              const std::optional<QString> &repositoryRoot = std::nullopt);

/// The window's "Copy": start() against a loaded review (its entries' texts, the work tree's for
/// commented files it does not show, its repository's objects). Blocking; run it off the main
/// thread after the queued comment save.
Started start(const ReviewCommentStore &store, const LoadedReview &review);

/// Blocking: where the comments stand in a loaded review, found as start() finds them (the texts
/// they were written on from the rounds or the repository). For the window after a load or refresh.
QList<CommentPlacement::Placement> placements(const ReviewCommentStore &store, const LoadedReview &review,
                                              const QList<ReviewComment> &comments);

} // namespace ReviewPrompt
