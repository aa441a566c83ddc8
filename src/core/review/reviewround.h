#pragma once

#include "comments/reviewcommentstore.h"
#include "comments/timestamp.h"
#include "review/commentplacement.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

/// One hand-over of comments to a coding agent: what was asked, and what the files were then.
struct ReviewRound {
    int number = 0; // 1, 2, … in the order the rounds were started
    Timestamp createdAt;
    QList<QUuid> commentIds;                // the comments handed over, in prompt order
    QHash<QString, QString> fileIdentities; // every changed file → its content identity then

    /// {"commentIds", "createdAt", "fileIdentities", "number"}.
    QJsonObject toJsonObject() const;
    static std::optional<ReviewRound> fromJsonObject(const QJsonValue &value);

    bool operator==(const ReviewRound &) const = default;
};

/// The rounds of one folder and branch, in the application's own storage beside the comments'
/// folder ("Vantrel/ReviewRounds/{id}.json"), never in the repository. Written under the comment
/// store's lock.
///
/// Beside the rounds it keeps the texts of the commented files as they were when a round
/// started or a comment was written, by content identity: the texts later line diffs start from.
/// Each text is at most SizeLimits::highlightableText; all of them at most
/// SizeLimits::roundTexts, the oldest going first.
class ReviewRoundStore {
public:
    struct Contents {
        QList<ReviewRound> rounds;             // oldest first
        CommentPlacement::OriginalTexts texts; // content identity → text
        QList<QString> textOrder;              // identities, oldest kept first

        bool operator==(const Contents &) const = default;
    };

    /// The rounds of the comment store's folder and branch. Touches no file.
    explicit ReviewRoundStore(const ReviewCommentStore &comments);

    const QString &fileUrl() const { return m_fileUrl; }
    const ReviewCommentStore &commentStore() const { return m_comments; }

    /// What is stored; empty when the file is missing or unreadable. A write over a file that does
    /// not decode first copies it to "{fileUrl}.unreadable-{UTC time}".
    Contents load() const;
    /// Under the lock: the next round (number one past the last) of the comments, with the files'
    /// identities, keeping the given texts (content identity → text) within the limits.
    /// Absent when the file could not be written; `failure` then says why.
    std::optional<ReviewRound> record(const QList<QUuid> &commentIds,
                                      const QHash<QString, QString> &fileIdentities,
                                      const CommentPlacement::OriginalTexts &texts,
                                      QString *failure = nullptr) const;
    /// Under the lock: keeps the texts (as record() does) without starting a round: the text a
    /// comment was just written on.
    AtomicFile::WriteResult keepTexts(const CommentPlacement::OriginalTexts &texts) const;

    static std::optional<QByteArray> encode(const Contents &contents);
    static std::optional<Contents> decode(const QByteArray &bytes);

    bool operator==(const ReviewRoundStore &) const = default;

private:
    AtomicFile::WriteResult keepUnreadableFile() const;

    ReviewCommentStore m_comments;
    QString m_fileUrl;
    QString m_ownedFolder;
};

/// How many of the rounds handed the comment over.
int roundsHandedOver(const QList<ReviewRound> &rounds, const QUuid &commentId);
