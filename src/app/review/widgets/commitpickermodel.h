#pragma once

#include "git/gitchangecontext.h"
#include "review/reviewround.h"

#include <QAbstractListModel>
#include <QList>
#include <QStringList>

/// The rows of the commit picker: "All branch changes" first, then "Since round N" for each review
/// round (newest first), then the branch's commits, newest first, narrowed to those that match
/// the filter text. Filtering only changes which rows are
/// visible, so thousands of commits filter without building anything per row.
class CommitPickerModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        scopeRole = Qt::UserRole + 1, // GitDiffScope the row chooses
        shortHashRole,                // QString; empty for the branch row
        subjectRole,                  // QString; the row's title for the branch row
        authorRole,                   // QString
        authoredRole,                 // QDateTime, invalid when unknown
        isCurrentRole,                // bool: the row of the scope under review
        isBranchRole,                 // bool: the "All branch changes" row
    };

    explicit CommitPickerModel(QObject *parent = nullptr);

    void setCommits(const QList<GitCommitSummary> &commits);
    const QList<GitCommitSummary> &commits() const { return m_commits; }
    /// The review rounds, oldest first as they are stored; listed newest first.
    void setRounds(const QList<ReviewRound> &rounds);
    const QList<ReviewRound> &rounds() const { return m_rounds; }
    /// "Since round {n}".
    static QString roundTitle(int number);
    /// "{n} comment(s) handed over".
    static QString roundDetail(const ReviewRound &round);
    void setCurrentScope(const GitDiffScope &scope);
    /// Keeps the rows whose hash begins with, or whose subject contains, each word of the text,
    /// ignoring case; an empty text keeps every row.
    void setFilterText(const QString &text);
    QString filterText() const { return m_filterText; }

    /// The visible row of the scope, or −1 when it is filtered out or not listed.
    int rowOf(const GitDiffScope &scope) const;
    GitDiffScope scopeAt(int row) const;
    /// The visible row of the scope under review, or −1.
    int currentRow() const { return rowOf(m_currentScope); }

    /// True when a commit matches every word (already split and non-empty).
    static bool matches(const GitCommitSummary &commit, const QStringList &words);
    /// A subject or name as one line is drawn: tabs, line breaks and other control characters,
    /// which would draw as boxes or move the text, each become a space.
    static QString shownLine(QString text);
    /// How a commit's date reads in a row: the time for today, day and month for this year,
    /// the full date before.
    static QString dateText(const QDateTime &authored, const QDateTime &now);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    static constexpr int branchEntry = -1;
    // Round i (an index into m_rounds) is the entry roundEntry - i.
    static constexpr int roundEntry = -2;

    static bool isRound(int entry) { return entry <= roundEntry; }
    const ReviewRound &roundOf(int entry) const { return m_rounds.at(roundEntry - entry); }
    QList<int> allEntries() const;
    QList<int> matchingEntries(const QStringList &words, const QList<int> &candidates) const;

    QList<GitCommitSummary> m_commits;
    QList<ReviewRound> m_rounds;
    GitDiffScope m_currentScope = GitDiffScope::branch();
    QString m_filterText;
    QList<int> m_visible; // branchEntry, a round's entry, or an index into m_commits
};
