#pragma once

#include "timestamp.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

/// The user's note on a range of lines of one file, with the code it was written against.
/// Identity is `id`; equality compares every field exactly.
///
/// The first eight fields are the comment as first stored; the rest came with review rounds
/// (handing comments to a coding agent, which answers them) and default to what a comment of an
/// older file is: the reviewer's, open, unnumbered, with no anchor and no replies.
struct ReviewComment {
    /// In which kind of view the comment was written.
    enum class Origin {
        diff,  // on the review document; lines of the new version of the file
        source // on a whole file in the explorer; lines of that file
    };

    /// Who wrote a comment or a reply.
    enum class Author { reviewer, agent };

    /// Where the comment stands: open until the reviewer resolves it or decides against it.
    enum class Status { open, resolved, wontFix };

    /// One answer in the comment's thread.
    struct Reply {
        Author author = Author::reviewer;
        QString text;
        Timestamp createdAt;
        int round = 0; // the round it answers; 0 before the first round

        bool operator==(const Reply &) const = default;
    };

    /// The agent's word that it has dealt with the comment; the reviewer still decides.
    struct DoneProposal {
        QString text; // what the agent says it did; may be empty
        Timestamp createdAt;
        int round = 0;

        bool operator==(const DoneProposal &) const = default;
    };

    /// What the comment was written on, besides the quoted lines (`codeText`): enough to find
    /// those lines again after the file changed.
    struct Anchor {
        QStringList linesBefore; // up to three lines right above the range, nearest last
        QStringList linesAfter;  // up to three lines right below it, nearest first
        QString contentIdentity; // CommentAnchor::contentIdentity of the whole file then; empty: unknown

        bool isEmpty() const
        {
            return linesBefore.isEmpty() && linesAfter.isEmpty() && contentIdentity.isEmpty();
        }
        bool operator==(const Anchor &) const = default;
    };

    ReviewComment() = default;
    /// The comment as first written by the reviewer; the later fields keep their defaults.
    ReviewComment(QUuid id, QString filePath, Origin origin, qint64 startLine, qint64 endLine,
                  QString codeText, QString body, Timestamp createdAt)
        : id(id)
        , filePath(std::move(filePath))
        , origin(origin)
        , startLine(startLine)
        , endLine(endLine)
        , codeText(std::move(codeText))
        , body(std::move(body))
        , createdAt(createdAt)
    {
    }

    QUuid id;
    QString filePath;
    Origin origin = Origin::diff;
    qint64 startLine = 0;
    qint64 endLine = 0; // inclusive
    QString codeText;
    QString body;
    Timestamp createdAt;

    /// The number the agent knows it by, shown "C{number}"; unique within a store (the next after
    /// the highest held). 0 until the store numbers it.
    qint64 number = 0;
    Author author = Author::reviewer;
    Status status = Status::open;
    Anchor anchor;
    std::optional<DoneProposal> doneProposal;
    QList<Reply> replies; // oldest first

    /// "C{number}"; empty while unnumbered.
    QString agentID() const;

    /// "line {start}" or "lines {start}–{end}" (en dash, no spaces).
    QString lineLabel() const;

    /// The stored object: body, codeText, createdAt, endLine, filePath, id, origin, startLine;
    /// and, only where they differ from their defaults, author, contentIdentity, doneProposal
    /// ({createdAt, round, text}), linesAfter, linesBefore, number, replies ([{author, createdAt,
    /// round, text}]) and status ("open", "resolved", "wontFix"). A comment without any of the later
    /// fields is stored exactly as before they existed.
    QJsonObject toJsonObject() const;
    /// Absent when one of the first eight keys is missing, a value has the wrong type, the origin
    /// is unknown, or a later key is present with a value that is not one it can hold. Missing
    /// later keys read as their defaults; unknown keys are ignored.
    static std::optional<ReviewComment> fromJsonObject(const QJsonValue &value);

    bool operator==(const ReviewComment &) const = default;
};

/// "diff" or "source".
QString rawValue(ReviewComment::Origin origin);
/// None for any other raw value.
std::optional<ReviewComment::Origin> reviewCommentOriginFromRawValue(const QString &raw);
/// "reviewer" or "agent".
QString rawValue(ReviewComment::Author author);
std::optional<ReviewComment::Author> reviewCommentAuthorFromRawValue(const QString &raw);
/// "open", "resolved" or "wontFix".
QString rawValue(ReviewComment::Status status);
std::optional<ReviewComment::Status> reviewCommentStatusFromRawValue(const QString &raw);
/// The line-range label shared by comments and drafts.
QString reviewLineLabel(qint64 startLine, qint64 endLine);
