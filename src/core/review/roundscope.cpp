/*
 * Recasts a branch's changed files as changes since a recorded round, by comparing content
 * identities. The round's record comes from load(), and readMissingTexts() has to run before
 * apply(), which passes over entries without a current text. For the others, apply() compares the
 * identity recorded at the round with the one now; when they differ, the old identity is the key
 * to the text the new patch starts from.
 */
#include "review/roundscope.h"

#include "comments/commentanchor.h"
#include "comments/commentslocation.h"
#include "documents/linediff.h"
#include "review/reviewprompt.h"

namespace RoundScope {

std::optional<Round> load(const QString &rootUrl, const GitChangeContext &context)
{
    const int number = context.scope.roundNumber();
    if (number < 1)
        return std::nullopt;
    const ReviewRoundStore store(CommentsLocation{rootUrl, context.branchName}.store());
    ReviewRoundStore::Contents contents = store.load();
    for (const ReviewRound &round : std::as_const(contents.rounds)) {
        // Moving the texts out is fine only because the loop returns at once; they are all the
        // store's texts, not just this round's.
        if (round.number == number)
            return Round{round, std::move(contents.texts)};
    }
    return std::nullopt;
}

void readMissingTexts(QList<ChangeSetDocument::Entry> &entries, const GitChangeContext &context)
{
    QStringList paths;
    for (const ChangeSetDocument::Entry &entry : entries) {
        if (entry.isPlaceholder && !entry.newText && entry.file.status.kind != GitFileStatus::Kind::deleted)
            paths.append(entry.file.path);
    }
    if (paths.isEmpty())
        return;
    const CommentPlacement::CurrentTexts texts = ReviewPrompt::workTreeTexts(context.openedRootURL, paths);
    for (ChangeSetDocument::Entry &entry : entries) {
        // An entry that already has a text gets the end iterator, so it is never overwritten.
        const auto text =
            entry.isPlaceholder && !entry.newText ? texts.constFind(entry.file.path) : texts.cend();
        if (text != texts.cend())
            entry.newText = *text;
    }
}

Applied apply(QList<ChangeSetDocument::Entry> entries, int roundNumber, const std::optional<Round> &round)
{
    Applied applied;
    // If round 3 is asked for but its record is gone, this is 0, not 3.
    applied.files.round = round ? roundNumber : 0;
    if (!round) {
        applied.entries = std::move(entries);
        return applied;
    }
    for (ChangeSetDocument::Entry &entry : entries) {
        // Deleted, binary and too large files have no text to compare: as the branch shows them.
        if (!entry.newText)
            continue;
        const QString &path = entry.file.path;
        const QString now = CommentAnchor::contentIdentity(*entry.newText);
        // Empty for a path the round did not record; such a file ends up in notKept below.
        const QString then = round->round.fileIdentities.value(path);
        if (then == now) {
            // Listed by its header alone; its texts stay for the comments on it.
            entry.body.clear();
            entry.isPlaceholder = false;
            applied.files.unchanged.insert(path);
            continue;
        }
        const auto kept = then.isEmpty() ? round->texts.cend() : round->texts.constFind(then);
        if (kept == round->texts.cend()) {
            applied.files.notKept.insert(path);
            continue;
        }
        entry.body = LineDiff::unifiedHunks(*kept, *entry.newText);
        // Replaces the branch's old text, so that the old side matches the hunks just computed
        // from the kept one.
        entry.oldText = *kept;
        entry.isPlaceholder = false;
        if (entry.body.isEmpty()) // other bytes, the same lines
            applied.files.unchanged.insert(path);
    }
    applied.entries = std::move(entries);
    return applied;
}

QString unchangedText(int round)
{
    return QStringLiteral("Unchanged since round %1").arg(round);
}

QString notKeptText(int round)
{
    return QStringLiteral("Not kept from round %1 — shown with the branch’s changes").arg(round);
}

} // namespace RoundScope
