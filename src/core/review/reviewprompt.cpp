/*
 * Builds the text that hands review comments to an agent, and records each handover as a round.
 * start() numbers the comments in the store, finds where their code is now, writes the prompt and
 * then records the round with the texts it was based on. Those recorded texts are what
 * writtenOnTexts() looks in first the next time, before it asks git. prompt() picks the wording:
 * firstRound() when no round exists yet, laterRound() with states and new replies afterwards.
 * placements() does only the locating, for comments the caller already holds.
 */
#include "reviewprompt.h"

#include "comments/commentanchor.h"
#include "comments/reviewcommentformatter.h"
#include "comments/reviewcommentmerge.h"
#include "foundation/filereading.h"
#include "foundation/sizelimits.h"
#include "foundation/text.h"
#include "git/gitchangeset.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace ReviewPrompt {

namespace {

const QString fence = QStringLiteral("```");

QString codeBlock(const QString &code)
{
    // Verbatim, as the first round's prompt quotes code.
    return fence + QLatin1Char('\n') + code + QLatin1Char('\n') + fence;
}

QString label(ReviewComment::Origin origin, const RowRange &lines)
{
    const QString range = reviewLineLabel(lines.first, lines.last);
    return origin == ReviewComment::Origin::diff ? QStringLiteral("diff ") + range : range;
}

QString stateText(const CommentPlacement::Placement &placement, const ReviewComment &comment)
{
    using CommentPlacement::State;
    switch (placement.state) {
    case State::unchanged:
        return QStringLiteral("unchanged");
    case State::reformatted:
        return QStringLiteral("reformatted");
    case State::edited:
        return QStringLiteral("edited, %1 of %2 lines changed")
            .arg(placement.editedLines)
            .arg(placement.totalLines);
    case State::moved:
        return QStringLiteral("moved from %1").arg(Text::readableName(comment.filePath));
    case State::ambiguous: {
        QStringList places;
        for (const CommentPlacement::Place &place : placement.candidates)
            places.append(Text::readableName(place.filePath) + QLatin1Char(' ')
                          + reviewLineLabel(place.lines.first, place.lines.last));
        return QStringLiteral("found at %1 places: %2")
            .arg(placement.candidates.size())
            .arg(places.join(QStringLiteral("; ")));
    }
    case State::removed:
        return QStringLiteral("removed; was near line %1").arg(placement.current.lines.first);
    }
    return {};
}

QString roundsText(int roundsOpen)
{
    if (roundsOpen <= 0)
        return QStringLiteral("new");
    return roundsOpen == 1 ? QStringLiteral("open for 1 round")
                           : QStringLiteral("open for %1 rounds").arg(roundsOpen);
}

// A kind brings its own trailing space: 3 comments with "open " give "Apply the following 3 open
// code review comments", and an empty kind leaves no double space.
QString heading(qsizetype count, const QString &kind)
{
    return count == 1 ? QStringLiteral("Apply the following %1code review comment").arg(kind)
                      : QStringLiteral("Apply the following %1 %2code review comments").arg(count).arg(kind);
}

// 40 hexadecimal digits: a git object name, and so safe to hand to git as one.
bool isObjectName(const QString &identity)
{
    // \z matches only at the very end, where $ would also accept a newline after the digits.
    static const QRegularExpression pattern(QStringLiteral("\\A[0-9a-f]{40}\\z"));
    return pattern.match(identity).hasMatch();
}

} // namespace

QString firstRound(const QList<ReviewComment> &comments)
{
    if (comments.isEmpty())
        return {};
    QString prompt = ReviewCommentFormatter::format(comments);
    // The formatter's titles begin "{index}. "; the id goes right after, so that the rest reads
    // exactly as it always has.
    qsizetype at = prompt.indexOf(QStringLiteral("\n\n"));
    // The search goes on from the last title found, so each number is looked for only behind the
    // one before it.
    for (qsizetype i = 0; i < comments.size() && at >= 0; ++i) {
        const QString title = QStringLiteral("\n\n%1. ").arg(i + 1);
        at = prompt.indexOf(title, at);
        // Without its title the place for the id is unknown, so this comment and those after it go
        // out without one.
        if (at < 0)
            break;
        at += title.size();
        const QString id = comments.at(i).agentID();
        if (!id.isEmpty()) {
            prompt.insert(at, QStringLiteral("[%1] ").arg(id));
            // The id plus two brackets and a space: "[C3] " moves the position on by 2 + 3 = 5.
            at += id.size() + 3;
        }
    }
    return prompt;
}

// Writes one block per open comment, numbered from 1 in this list only; the agent answers by the
// id in brackets, which stays with the comment from round to round.
QString laterRound(const QList<OpenComment> &open, const QList<ReviewComment> &closed)
{
    if (open.isEmpty())
        return {};
    QStringList parts;
    parts.append(heading(open.size(), QStringLiteral("open ")) + QLatin1Char(':'));
    for (qsizetype i = 0; i < open.size(); ++i) {
        const OpenComment &item = open.at(i);
        const ReviewComment &comment = item.comment;
        const CommentPlacement::Placement &placement = item.placement;
        const bool removed = placement.state == CommentPlacement::State::removed;
        QString block = QStringLiteral("%1. [%2] ").arg(i + 1).arg(comment.agentID());
        // A removed comment has no current lines to name, so it gets the file it was written in,
        // without a range. Both texts go to one arg() call, so a "%2" in a file name is not taken
        // for a placeholder.
        block += removed ? Text::readableName(comment.filePath)
                         : QStringLiteral("%1 (%2)").arg(Text::readableName(placement.current.filePath),
                                                         label(comment.origin, placement.current.lines));
        block += QStringLiteral(" — %1; %2").arg(stateText(placement, comment), roundsText(item.roundsOpen));
        // Unchanged code is quoted once, without a caption. Removed code counts as changed but has
        // no "Now:" block, so only the code it was written on is quoted. Every other state shows
        // both.
        const bool changed = placement.state != CommentPlacement::State::unchanged;
        if (!removed) {
            block += QLatin1Char('\n') + (changed ? QStringLiteral("Now:\n") : QString())
                     + codeBlock(placement.currentText);
        }
        if (changed)
            block += QStringLiteral("\nWritten on:\n") + codeBlock(comment.codeText);
        block += QLatin1Char('\n') + comment.body;
        // Comments that are no longer open are sorted out before this point, so a proposal found
        // here has not been accepted yet.
        if (comment.doneProposal) {
            const QString said = comment.doneProposal->text.trimmed();
            block += said.isEmpty()
                         ? QStringLiteral("\nYou answered “done”; it is still open.")
                         : QStringLiteral("\nYou answered “done: %1”; it is still open.").arg(said);
        }
        for (const ReviewComment::Reply &reply : item.newReplies)
            block += reply.author == ReviewComment::Author::agent
                         ? QStringLiteral("\nYour reply: %1").arg(reply.text)
                         : QStringLiteral("\nReply from the reviewer: %1").arg(reply.text);
        parts.append(block);
    }
    QStringList ids;
    for (const OpenComment &item : open)
        ids.append(item.comment.agentID());
    // %2 stands twice in the text and both are filled with the first id, which exists because an
    // empty list returned at the top.
    parts.append(QStringLiteral("Answer each of %1 with “done” or “skipped: reason”, for example with "
                                "`cendry comments done %2` or `cendry comments reply %2 \"skipped: …\"`.")
                     .arg(ids.join(QStringLiteral(", ")), ids.first()));
    if (!closed.isEmpty()) {
        QStringList closedIds;
        for (const ReviewComment &comment : closed)
            closedIds.append(comment.agentID());
        parts.append(QStringLiteral("Already resolved, not to be changed again: %1.")
                         .arg(closedIds.join(QStringLiteral(", "))));
    }
    return parts.join(QStringLiteral("\n\n"));
}

QString prompt(const QList<ReviewComment> &comments, const QList<CommentPlacement::Placement> &placements,
               const QList<ReviewRound> &rounds)
{
    if (rounds.isEmpty())
        return firstRound(comments);
    // The rounds are expected oldest first; the last one marks what the agent has already been
    // given.
    const Timestamp lastRound = rounds.last().createdAt;
    QList<OpenComment> open;
    QList<ReviewComment> closed;
    for (qsizetype i = 0; i < comments.size(); ++i) {
        const ReviewComment &comment = comments.at(i);
        if (comment.status != ReviewComment::Status::open) {
            closed.append(comment);
            continue;
        }
        // Placements belong to comments by index, closed ones included. A list that is too short
        // leaves the remaining comments with a default placement.
        OpenComment item{comment,
                         i < placements.size() ? placements.at(i) : CommentPlacement::Placement(),
                         roundsHandedOver(rounds, comment.id),
                         {}};
        for (const ReviewComment::Reply &reply : comment.replies) {
            // A reply made at the very moment of the last round counts as already handed over.
            if (lastRound < reply.createdAt)
                item.newReplies.append(reply);
        }
        open.append(std::move(item));
    }
    return laterRound(open, closed);
}

// Gathers the texts the comments were written on, keyed by content identity, so comments on the
// same version share one entry. An identity found neither in the stored rounds nor by git is
// simply absent from the result.
CommentPlacement::OriginalTexts writtenOnTexts(const QList<ReviewComment> &comments,
                                               const ReviewRoundStore::Contents &stored,
                                               const std::optional<QString> &repositoryRoot)
{
    CommentPlacement::OriginalTexts texts;
    QStringList wanted;
    for (const ReviewComment &comment : comments) {
        const QString &identity = comment.anchor.contentIdentity;
        if (identity.isEmpty() || texts.contains(identity))
            continue;
        // The texts kept with earlier rounds come first and cost no process. Git is asked only for
        // what looks like an object name, and once per identity.
        if (const auto text = stored.texts.constFind(identity); text != stored.texts.cend())
            texts.insert(identity, *text);
        else if (repositoryRoot && isObjectName(identity) && !wanted.contains(identity))
            wanted.append(identity);
    }
    // A committed or staged version is in the repository's objects under its identity.
    for (const QString &identity : std::as_const(wanted)) {
        // The limits hold for each command, so many identities can take several times the
        // deadline.
        ProcessRunner::Options options;
        options.outputLimit = SizeLimits::highlightableText;
        options.deadlineMs = 10'000;
        const std::optional<GitChangeSet::GitCommandResult> result =
            GitChangeSet::runGitBytes({"cat-file", "blob", identity.toLatin1()}, *repositoryRoot, options);
        // Output that was not kept whole is dropped like a failed command, since a partial text
        // would pass for the full version.
        if (!result || result->exitCode != 0 || result->stdoutSize != result->stdout_.size()
            || Text::isProbablyBinary(result->stdout_))
            continue;
        texts.insert(identity, Text::decode(result->stdout_));
    }
    return texts;
}

// Reads files from disk and keys them by the path as the comment gives it, not by the cleaned one,
// so that lookups by the comment's path succeed. Files that cannot be read whole or look binary
// are left out.
CommentPlacement::CurrentTexts workTreeTexts(const QString &folder, const QStringList &paths)
{
    CommentPlacement::CurrentTexts texts;
    for (const QString &path : paths) {
        if (path.isEmpty() || texts.contains(path))
            continue;
        QString url;
        // "~/notes.txt" becomes the home folder plus "/notes.txt"; a name such as "~draft" is an
        // ordinary file below the folder.
        if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
            url = QDir::homePath() + path.mid(1);
        else
            url = QDir(folder).filePath(path);
        // filePath() returns an absolute path as it is, so the folder matters only for relative
        // ones.
        const FileReading::Result read =
            FileReading::read(Text::encodeName(QDir::cleanPath(url)), SizeLimits::highlightableText, false);
        if (read.kind != FileReading::Result::Kind::bytes || Text::isProbablyBinary(read.bytes))
            continue;
        texts.insert(path, Text::decode(read.bytes));
    }
    return texts;
}

CommentPlacement::CurrentTexts reviewTexts(const LoadedReview &review, const QList<ReviewComment> &comments)
{
    CommentPlacement::CurrentTexts texts = CommentPlacement::currentTexts(review.entries);
    QSet<QString> shown;
    for (const ChangeSetDocument::Entry &entry : review.entries)
        shown.insert(entry.file.path);
    // Several comments on one file put its path here more than once; workTreeTexts() skips a path
    // it already has.
    QStringList missing;
    for (const ReviewComment &comment : comments) {
        // A file the review shows without a text (deleted, binary) is not read behind its back.
        if (!shown.contains(comment.filePath))
            missing.append(comment.filePath);
    }
    texts.insert(workTreeTexts(review.context.openedRootURL, missing));
    return texts;
}

// The order matters: the earlier texts are found first, the comments are numbered and located
// under the store's lock, the prompt is written from the result, and the round is recorded last.
// An unreadable or unwritable store ends it with a failure and no prompt.
Started start(const ReviewCommentStore &store, const CommentPlacement::CurrentTexts &current,
              const QHash<QString, QString> &changedFileIdentities,
              const std::optional<QString> &repositoryRoot)
{
    Started started;
    const ReviewCommentStore::ReadResult before = store.read();
    if (before.kind == ReviewCommentStore::ReadResult::Kind::unreadable) {
        started.failure = before.errorMessage;
        return started;
    }
    const ReviewRoundStore rounds(store);
    const ReviewRoundStore::Contents stored = rounds.load();
    // Found before the lock is taken: it may run git.
    const CommentPlacement::OriginalTexts originals = writtenOnTexts(before.comments, stored, repositoryRoot);
    // Filled inside the update below, from the comments as the store holds them then, which may
    // not be those read above.
    QList<CommentPlacement::Placement> placements;
    // Numbers come from the store, under its lock: the comments shown get the numbers stored.
    ReviewCommentStore::MergeResult numbered = store.update([&](QList<ReviewComment> &comments) {
        // Has to be tested before assignNumbers(), after which a missing number could no longer be
        // seen.
        bool changed = std::any_of(comments.cbegin(), comments.cend(),
                                   [](const ReviewComment &c) { return c.number <= 0; });
        ReviewCommentMerge::assignNumbers(comments);
        placements = CommentPlacement::locateAll(comments, current, originals);
        // A comment still on the very lines it was written on is anchored to the text it is on now,
        // which this round keeps: from here on a diff finds it, whatever its anchor was before.
        for (qsizetype i = 0; i < comments.size(); ++i) {
            // The anchor is renewed only when the text it points to was not found and the comment
            // sits unchanged on its own file and lines. A comment that moved or was edited keeps
            // its anchor, as does one whose original text is known.
            ReviewComment &comment = comments[i];
            const CommentPlacement::Placement &placement = placements.at(i);
            if (originals.contains(comment.anchor.contentIdentity)
                || placement.state != CommentPlacement::State::unchanged
                || placement.current.filePath != comment.filePath
                || placement.current.lines != placement.original)
                continue;
            const QString &text = current.value(comment.filePath);
            const ReviewComment::Anchor anchor =
                CommentAnchor::capture(text, comment.startLine, comment.endLine);
            // Compared first, so that an anchor that is already right does not mark the comments
            // as changed.
            if (comment.anchor != anchor) {
                comment.anchor = anchor;
                changed = true;
            }
        }
        return changed;
    });
    if (!numbered) {
        started.failure = numbered.written.errorMessage;
        return started;
    }
    started.comments = numbered.comments;
    // These rounds were loaded before the new one exists, so "since the last round" means the
    // previous handover. With the new round among them, a first prompt would turn into a later
    // one.
    started.prompt = prompt(started.comments, placements, stored.rounds);
    // There are no comments, or none is open after an earlier round: nothing is handed over, so no
    // round is recorded and no failure is set.
    if (started.prompt.isEmpty())
        return started;

    QList<QUuid> handedOver;
    CommentPlacement::OriginalTexts texts;
    for (qsizetype i = 0; i < started.comments.size(); ++i) {
        const ReviewComment &comment = started.comments.at(i);
        // Matches what prompt() does: the first round hands over every comment whatever its
        // status, later rounds only the open ones.
        if (!stored.rounds.isEmpty() && comment.status != ReviewComment::Status::open)
            continue;
        handedOver.append(comment.id);
        // The files as the agent now reads them: where the next round's diffs start.
        for (const QString &path : {comment.filePath, placements.at(i).current.filePath}) {
            if (const auto text = current.constFind(path); text != current.cend())
                texts.insert(CommentAnchor::contentIdentity(*text), *text);
        }
    }
    // The prompt is already set at this point, so it remains in the result even when recording
    // fails.
    started.round = rounds.record(handedOver, changedFileIdentities, texts, &started.failure);
    return started;
}

namespace {

// Without a repository writtenOnTexts() has only the stored rounds to look in and never runs git.
std::optional<QString> repositoryOf(const LoadedReview &review)
{
    const QString &root = review.context.repositoryRootURL;
    return root.isEmpty() ? std::nullopt : std::optional<QString>(root);
}

} // namespace

Started start(const ReviewCommentStore &store, const LoadedReview &review)
{
    // The identities recorded for the round cover only texts the review itself shows, not the
    // files reviewTexts() reads from disk for comments elsewhere.
    const CommentPlacement::CurrentTexts shown = CommentPlacement::currentTexts(review.entries);
    return start(store, reviewTexts(review, store.load()), CommentPlacement::contentIdentities(shown),
                 repositoryOf(review));
}

// Uses the store only to reach its rounds; the comments come from the caller, and the result has
// one placement for each in the same order, as prompt() expects.
QList<CommentPlacement::Placement> placements(const ReviewCommentStore &store, const LoadedReview &review,
                                              const QList<ReviewComment> &comments)
{
    return CommentPlacement::locateAll(
        comments, reviewTexts(review, comments),
        writtenOnTexts(comments, ReviewRoundStore(store).load(), repositoryOf(review)));
}

} // namespace ReviewPrompt
