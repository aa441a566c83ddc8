#pragma once

#include "gitchangecontext.h"
#include "gitfilediff.h"

#include <QList>
#include <optional>

/// The patches of untracked files, many to a process: the files are recorded as intended to be
/// added in a temporary index of our own (the repository's index is never touched), and one
/// `git diff` against it prints each one as "diff --no-index /dev/null FILE" would.
namespace GitUntrackedPatches {

/// One result per file, in order; absent for a file the batch has no section of its own for
/// (it then needs its own command). Many files are spread over at most `workers` processes.
QList<std::optional<GitDiffLoadResult>> load(const QList<GitChangedFile> &files,
                                             const GitChangeContext &context, int workers = 1);

} // namespace GitUntrackedPatches
