#pragma once

#include "documents/changesetdocument.h"
#include "git/gitchangecontext.h"
#include "review/commentplacement.h"
#include "review/reviewround.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

/// The review of a round's scope ("Since round N"): the branch's files, each shown from its text
/// when the round was started to its text now. A file whose content is the same as then is listed
/// as unchanged; a changed file whose text of then was not kept is shown as the branch shows it.
/// Pure but for load(), which reads the round's record.
namespace RoundScope {

/// What a round's record holds for the scope.
struct Round {
    ReviewRound round;
    CommentPlacement::OriginalTexts texts; // content identity → text

    bool operator==(const Round &) const = default;
};

/// How the files of a round's review stand.
struct Files {
    int round = 0;           // 0: not a round's review
    QSet<QString> unchanged; // the same content as at the round
    QSet<QString> notKept;   // changed, without their text of then: shown as in the branch scope

    bool operator==(const Files &) const = default;
};

/// The entries as the round's review shows them, and how their files stand.
struct Applied {
    QList<ChangeSetDocument::Entry> entries;
    Files files;
};

/// The round the scope names, from the rounds stored for the folder's branch; none when there is
/// no such round (its record went, or the scope is no round's). Blocking: reads a file.
std::optional<Round> load(const QString &rootUrl, const GitChangeContext &context);

/// Reads from the work tree the texts of entries the branch shows without a patch (a file whose
/// changes were undone, one beyond the preview's budget): since the round they may have changed.
/// Deleted files and files git could not diff stay as they are. Blocking: reads files.
void readMissingTexts(QList<ChangeSetDocument::Entry> &entries, const GitChangeContext &context);

/// The entries of the branch (with their texts) as the round's review shows them: a file unchanged
/// since the round becomes a placeholder saying so (its texts kept, so that comments on it are
/// still placed), a changed file whose text of then is kept becomes the patch from it to now.
/// Entries already made so are made again alike. Without a round every entry stays as it is and
/// none is marked.
Applied apply(QList<ChangeSetDocument::Entry> entries, int roundNumber, const std::optional<Round> &round);

/// "Unchanged since round {n}": the placeholder of an unchanged file.
QString unchangedText(int round);
/// "Not kept from round {n} — shown with the branch’s changes": the badge of a file shown as in
/// the branch scope.
QString notKeptText(int round);

} // namespace RoundScope
