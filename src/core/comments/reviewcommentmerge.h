#pragma once

#include "reviewcomment.h"

#include <QList>

/// How two writers of one comment file (the window and the command line) both keep their changes:
/// each hands in what it changed relative to the list it last read, and that change is applied
/// to what the file holds now.
namespace ReviewCommentMerge {

/// The file's comments (`theirs`) with the changes `mine` makes to `base`: comments added in
/// mine are added, comments of base that mine lacks are removed (also when theirs changed them),
/// and for a comment in all three every field mine changed takes mine's value, the others keep
/// theirs; replies are the union of both threads, oldest first. Comments only theirs has stay.
/// The order is theirs', with mine's new comments after them in mine's order.
QList<ReviewComment> merge(const QList<ReviewComment> &base, const QList<ReviewComment> &mine,
                           const QList<ReviewComment> &theirs);

/// Gives every comment without a number (or with one an older comment holds) the next free
/// number, in the order the comments were made (`createdAt`, then `id`). Numbers given stay.
void assignNumbers(QList<ReviewComment> &comments);

/// The comment known to the agent as "C{n}" (any case, "c3" too) or by its id (with or without
/// braces); -1 when none.
qsizetype indexOf(const QList<ReviewComment> &comments, const QString &idOrNumber);

} // namespace ReviewCommentMerge
