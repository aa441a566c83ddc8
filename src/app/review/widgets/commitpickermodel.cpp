/*
 * Lists what a review can show: all changes of the branch, the changes since a review round, or a
 * single commit. A row is an int in m_visible: branchEntry, roundEntry - i for the round at index
 * i, or the index of a commit. New commits, rounds or filter texts recompute m_visible within a
 * model reset, whereas a new current scope only moves the mark. rowOf() and scopeAt() translate
 * between rows and GitDiffScope. Code that takes an entry must sort out rounds and the branch
 * before it uses the entry as an index into m_commits.
 */
#include "review/widgets/commitpickermodel.h"

#include <QLocale>

namespace {

QString branchTitle()
{
    return QStringLiteral("All branch changes");
}

QStringList wordsOf(const QString &text)
{
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

CommitPickerModel::CommitPickerModel(QObject *parent)
    : QAbstractListModel(parent)
{
    // The branch row exists before any commits or rounds are set.
    m_visible = {branchEntry};
}

// Gives the unfiltered order: the branch, the rounds from last to first, then the commits as
// given. Two rounds and three commits make branchEntry, roundEntry - 1, roundEntry, 0, 1, 2.
QList<int> CommitPickerModel::allEntries() const
{
    QList<int> all;
    all.reserve(m_commits.size() + m_rounds.size() + 1);
    all.append(branchEntry);
    for (qsizetype i = m_rounds.size() - 1; i >= 0; --i)
        all.append(roundEntry - int(i));
    for (qsizetype i = 0; i < m_commits.size(); ++i)
        all.append(int(i));
    return all;
}

void CommitPickerModel::setCommits(const QList<GitCommitSummary> &commits)
{
    beginResetModel();
    m_commits = commits;
    // Starts from all entries and not from m_visible, whose indexes refer to the previous commits.
    // Both members change between begin and end of the reset, so that no view sees indexes that
    // don't fit the list.
    m_visible = matchingEntries(wordsOf(m_filterText), allEntries());
    endResetModel();
}

void CommitPickerModel::setRounds(const QList<ReviewRound> &rounds)
{
    // Unchanged rounds cause no reset, so a view keeps its current row and scroll position.
    if (rounds == m_rounds)
        return;
    beginResetModel();
    m_rounds = rounds;
    m_visible = matchingEntries(wordsOf(m_filterText), allEntries());
    endResetModel();
}

QString CommitPickerModel::roundTitle(int number)
{
    return QStringLiteral("Since round %1").arg(number);
}

QString CommitPickerModel::roundDetail(const ReviewRound &round)
{
    const qsizetype count = round.commentIds.size();
    return count == 1 ? QStringLiteral("1 comment handed over")
                      : QStringLiteral("%1 comments handed over").arg(count);
}

// Moves the mark without a reset, so selection and scroll position survive. The old row has to be
// looked up before m_currentScope is overwritten. Either row may be -1, when the filter hides it
// or the scope has no row, and is then skipped.
void CommitPickerModel::setCurrentScope(const GitDiffScope &scope)
{
    if (scope == m_currentScope)
        return;
    const int before = rowOf(m_currentScope);
    m_currentScope = scope;
    const int after = rowOf(m_currentScope);
    for (const int row : {before, after}) {
        if (row >= 0)
            emit dataChanged(index(row), index(row), {isCurrentRole});
    }
}

void CommitPickerModel::setFilterText(const QString &text)
{
    if (text == m_filterText)
        return;
    const QStringList words = wordsOf(text);
    // Going from "fi" to "fix p" narrows: "fix" is stricter than "fi", and "p" is one more
    // condition. Going from "fix" to "fi" does not, as hidden rows may match again. A previous
    // text without words never counts as narrowing, so a text of spaces alone is always tried on
    // all entries.
    const bool narrows = text.startsWith(m_filterText) && !wordsOf(m_filterText).isEmpty();
    m_filterText = text;
    // Typing on only narrows what matched: every word of the longer text contains a word of the
    // shorter one, so only the rows still shown need to be tried again.
    const QList<int> candidates = narrows ? m_visible : allEntries();
    QList<int> visible = matchingEntries(words, candidates);
    // The new text is already stored, but the same rows need no reset, and the current row stays
    // while the reader types.
    if (visible == m_visible)
        return;
    beginResetModel();
    m_visible = std::move(visible);
    endResetModel();
}

// Keeps the candidates in their order. Without words they are returned unfiltered, so callers must
// then pass the full list.
QList<int> CommitPickerModel::matchingEntries(const QStringList &words, const QList<int> &candidates) const
{
    if (words.isEmpty())
        return candidates;
    QList<int> visible;
    for (const int entry : candidates) {
        // The branch and the rounds are matched by title alone. They must be handled here, since
        // their entries are no indexes into m_commits.
        if (entry == branchEntry || isRound(entry)) {
            const QString title = entry == branchEntry ? branchTitle() : roundTitle(roundOf(entry).number);
            const bool all = std::all_of(words.begin(), words.end(), [&](const QString &word) {
                return title.contains(word, Qt::CaseInsensitive);
            });
            if (all)
                visible.append(entry);
        } else if (matches(m_commits.at(entry), words)) {
            visible.append(entry);
        }
    }
    return visible;
}

// Each word may match in its own way: "a1b crash" finds a commit whose hash starts with a1b and
// whose subject contains "crash". A hash matches only from its start, and the author is not
// searched.
bool CommitPickerModel::matches(const GitCommitSummary &commit, const QStringList &words)
{
    return std::all_of(words.begin(), words.end(), [&](const QString &word) {
        return commit.sha.startsWith(word, Qt::CaseInsensitive)
               || commit.subject.contains(word, Qt::CaseInsensitive);
    });
}

// Replaces each control character, such as a tab or line break, with one space, so the text stays
// on one line and keeps its length. It works on its own copy of the text; the base picker uses it
// for names as well.
QString CommitPickerModel::shownLine(QString text)
{
    for (QChar &c : text) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    return text;
}

// Shortens the date by its distance from `now`, which the caller supplies. With 5 March 2024 as
// today, a date of that day gives the time, 3 February 2024 gives "3 Feb" and 3 February 2023
// gives "3 Feb 2023". Both are converted to local time first, so that the day changes at the
// reader's midnight.
QString CommitPickerModel::dateText(const QDateTime &authored, const QDateTime &now)
{
    if (!authored.isValid())
        return {};
    const QDateTime local = authored.toLocalTime();
    const QDate today = now.toLocalTime().date();
    const QLocale locale;
    if (local.date() == today)
        return locale.toString(local.time(), QLocale::ShortFormat);
    if (local.date().year() == today.year())
        return locale.toString(local.date(), QStringLiteral("d MMM"));
    return locale.toString(local.date(), QStringLiteral("d MMM yyyy"));
}

int CommitPickerModel::rowOf(const GitDiffScope &scope) const
{
    // No entry stands for a `since` scope, so it has no row.
    if (scope.kind == GitDiffScope::Kind::since)
        return -1;
    for (qsizetype row = 0; row < m_visible.size(); ++row) {
        const int entry = m_visible.at(row);
        // Rounds are finished here, matching or not: the lookup in m_commits below must not see
        // their entries.
        if (isRound(entry)) {
            if (scope.kind == GitDiffScope::Kind::round && scope.roundNumber() == roundOf(entry).number)
                return int(row);
            continue;
        }
        // The condition covers both remaining kinds: the branch row needs only the scope's kind, a
        // commit row also the full hash.
        if (entry == branchEntry
                ? scope.kind == GitDiffScope::Kind::branch
                : scope.kind == GitDiffScope::Kind::commit && m_commits.at(entry).sha == scope.ref)
            return int(row);
    }
    return -1;
}

GitDiffScope CommitPickerModel::scopeAt(int row) const
{
    // A row out of range, such as -1 for no selection, yields the branch scope.
    const int entry = m_visible.value(row, branchEntry);
    if (isRound(entry))
        return GitDiffScope::round(roundOf(entry).number);
    return entry == branchEntry ? GitDiffScope::branch() : GitDiffScope::commit(m_commits.at(entry).sha);
}

int CommitPickerModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_visible.size());
}

// Answers the same roles in three blocks, for rounds, the branch and commits. A new role has to be
// added to each of them, or it returns an invalid value for the rows left out.
QVariant CommitPickerModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_visible.size())
        return {};
    const int entry = m_visible.at(index.row());
    if (isRound(entry)) {
        const ReviewRound &round = roundOf(entry);
        switch (role) {
        case Qt::DisplayRole:
        case subjectRole:
            return roundTitle(round.number);
        case Qt::AccessibleTextRole:
            return roundTitle(round.number) + QStringLiteral(", ") + roundDetail(round);
        case scopeRole:
            return QVariant::fromValue(GitDiffScope::round(round.number));
        case isCurrentRole:
            // The kind is checked first, so that roundNumber() is asked only of a round scope.
            return m_currentScope.kind == GitDiffScope::Kind::round
                   && m_currentScope.roundNumber() == round.number;
        case isBranchRole:
            return false;
        case shortHashRole:
            return QString();
        case authorRole:
            return roundDetail(round);
        case authoredRole:
            // createdAt counts seconds from its own reference date; adding that date's Unix time
            // gives Unix seconds, and the factor 1000 milliseconds. The cast comes after the
            // multiplication, so half a second is kept as 500 ms.
            return QDateTime::fromMSecsSinceEpoch(
                qint64((round.createdAt.secondsSinceReferenceDate() + Timestamp::referenceDateUnixSeconds)
                       * 1000),
                Qt::UTC);
        default:
            return {};
        }
    }
    if (entry == branchEntry) {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
        case subjectRole:
            return branchTitle();
        case scopeRole:
            return QVariant::fromValue(GitDiffScope::branch());
        case isCurrentRole:
            return m_currentScope.kind == GitDiffScope::Kind::branch;
        case isBranchRole:
            return true;
        case shortHashRole:
        case authorRole:
            return QString();
        case authoredRole:
            // Invalid on purpose: the branch has no date, and dateText() turns this into an empty
            // text.
            return QDateTime();
        default:
            return {};
        }
    }
    const GitCommitSummary &commit = m_commits.at(entry);
    switch (role) {
    case Qt::DisplayRole:
        return commit.shortSHA + QStringLiteral("  ") + commit.subject;
    case Qt::AccessibleTextRole: {
        QStringList parts{commit.subject, commit.author};
        if (commit.authored.isValid())
            parts.append(QLocale().toString(commit.authored.toLocalTime(), QLocale::LongFormat));
        parts.append(commit.shortSHA);
        // Drops empty parts, so that a commit without an author is read as subject, date and hash
        // with no stray comma between them.
        parts.removeAll(QString());
        return parts.join(QStringLiteral(", "));
    }
    case scopeRole:
        return QVariant::fromValue(GitDiffScope::commit(commit.sha));
    case shortHashRole:
        return commit.shortSHA;
    case subjectRole:
        return commit.subject;
    case authorRole:
        return commit.author;
    case authoredRole:
        return commit.authored;
    case isCurrentRole:
        return m_currentScope.kind == GitDiffScope::Kind::commit && m_currentScope.ref == commit.sha;
    case isBranchRole:
        return false;
    default:
        return {};
    }
}
