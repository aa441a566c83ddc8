/*
 * Carries the outcome of loading one file's patch as a kind plus the field that belongs to it. The
 * static makers fill that field and leave the others empty, so readers switch on the kind first.
 */
#pragma once

#include "gitchangedfile.h"

/// The complete patch Git prints for one file (not trimmed).
struct GitFileDiff {
    GitChangedFile file;
    QString patch;

    bool operator==(const GitFileDiff &) const = default;
};

/// Outcome of loading one patch.
struct GitDiffLoadResult {
    enum class Kind { diff, noDiff, tooLarge, unavailable, fileNotInChangeSet };

    // This default is what makes an empty initializer mean that the file is not in the change set.
    Kind kind = Kind::fileNotInChangeSet;
    GitFileDiff diff;    // Kind::diff
    GitChangedFile file; // Kind::noDiff
    qint64 bytes = 0;    // Kind::tooLarge
    QString message;     // Kind::unavailable

    // The makers initialize by position, so reordering the fields means changing each of them.
    static GitDiffLoadResult makeDiff(GitFileDiff diff) { return {Kind::diff, std::move(diff), {}, 0, {}}; }
    static GitDiffLoadResult noDiff(GitChangedFile file)
    {
        return {Kind::noDiff, {}, std::move(file), 0, {}};
    }
    static GitDiffLoadResult tooLarge(qint64 bytes) { return {Kind::tooLarge, {}, {}, bytes, {}}; }
    static GitDiffLoadResult unavailable(const QString &message)
    {
        return {Kind::unavailable, {}, {}, 0, message};
    }
    static GitDiffLoadResult fileNotInChangeSet() { return {}; }

    bool operator==(const GitDiffLoadResult &) const = default;
};
