#pragma once

#include "reviewcommentstore.h"

#include <QString>
#include <optional>

/// Where the comments of an opened folder are kept: one file per folder and branch, named by the
/// folder with its links resolved and the branch its repository is on ("no-git" outside a
/// repository). The review window and `cendry-cli comments` both ask here, so that they read and
/// write one file for a folder however it was spelled.
struct CommentsLocation {
    QString folder;                    // as opened; any spelling of it
    std::optional<QString> branchName; // the branch of the folder's repository; none outside one

    /// The location of the folder as its repository is now, found the way loading the folder's
    /// change set finds its branch. Blocking: runs git.
    static CommentsLocation current(const QString &folder);

    /// The branch part of the key: the branch, or "no-git".
    QString branchKey() const;
    /// "{folder, links resolved}#{branch key}", the text whose hash names the file.
    QString key() const;
    /// The comment file; under `storageRoot` instead of the default folder when given. Touches no file.
    ReviewCommentStore store(const std::optional<QString> &storageRoot = std::nullopt) const;

    bool operator==(const CommentsLocation &) const = default;
};
