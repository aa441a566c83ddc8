#pragma once

#include "timestamp.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <optional>

/// The user's note on a range of lines of one file, with the code it was written against.
/// Identity is `id`; equality compares all eight fields exactly.
struct ReviewComment {
    /// In which kind of view the comment was written.
    enum class Origin {
        diff,  // on the review document; lines of the new version of the file
        source // on a whole file in the explorer; lines of that file
    };

    QUuid id;
    QString filePath;
    Origin origin = Origin::diff;
    qint64 startLine = 0;
    qint64 endLine = 0; // inclusive
    QString codeText;
    QString body;
    Timestamp createdAt;

    /// "line {start}" or "lines {start}–{end}" (en dash, no spaces).
    QString lineLabel() const;

    /// The stored object: body, codeText, createdAt, endLine, filePath, id, origin, startLine.
    QJsonObject toJsonObject() const;
    /// Absent when a key is missing, a value has the wrong type or the origin is unknown.
    static std::optional<ReviewComment> fromJsonObject(const QJsonValue &value);

    bool operator==(const ReviewComment &) const = default;
};

/// "diff" or "source".
QString rawValue(ReviewComment::Origin origin);
/// None for any other raw value.
std::optional<ReviewComment::Origin> reviewCommentOriginFromRawValue(const QString &raw);
/// The line-range label shared by comments and drafts.
QString reviewLineLabel(qint64 startLine, qint64 endLine);
