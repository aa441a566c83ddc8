#pragma once

#include "gitchangecontext.h"
#include "gitchangeset.h"
#include "gitfilediff.h"

#include <QList>
#include <optional>

/// The patches of untracked files, as "git diff --no-index /dev/null FILE" prints them, without a
/// process per file. A new file's patch follows from its bytes, its mode and the abbreviation of
/// its object id alone, so where nothing else can change it (no attributes, settings, names or
/// line ends that git would treat specially) it is written here from the bytes read for its new
/// text; one `git ls-tree` of a tree of our own tells the abbreviations. The other files are
/// recorded as intended to be added in a temporary index of our own (the repository's index is
/// never touched) and one `git diff` against it prints them.
namespace GitUntrackedPatches {

/// One file's patch, and the file as read when the patch was made from its bytes here.
struct Patch {
    std::optional<GitDiffLoadResult> result;           // absent: the file needs its own command
    std::optional<GitChangeSet::WorkTreeEntry> source; // present: what the patch was made from
    /// Whether the file's attributes mark it generated, when they were read for its patch.
    std::optional<bool> generated{};
};

/// The patch "git diff --no-index /dev/null FILE" prints for a file of these bytes and this kind,
/// with the two abbreviated object ids given; for a plain name only (printable ASCII, no quote or
/// backslash), which git prints as it is.
QByteArray newFilePatch(const QByteArray &path, const GitChangeSet::WorkTreeEntry &entry,
                        const QByteArray &nullAbbreviation, const QByteArray &abbreviation);

/// One result per file, in order. Many files are spread over at most `workers` threads and
/// processes.
QList<Patch> load(const QList<GitChangedFile> &files, const GitChangeContext &context, int workers = 1);

} // namespace GitUntrackedPatches
