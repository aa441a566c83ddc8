#pragma once

#include "comments/reviewcomment.h"

#include <QString>

/// A comment being composed: the selected lines of one file, before any text is committed.
struct CommentDraft {
    QString filePath;
    ReviewComment::Origin origin = ReviewComment::Origin::diff;
    qint64 startLine = 0;
    qint64 endLine = 0; // callers pass a value not less than startLine
    QString codeText;

    /// "line {start}" or "lines {start}–{end}", as for comments.
    QString lineLabel() const { return reviewLineLabel(startLine, endLine); }

    bool operator==(const CommentDraft &) const = default;
};
