/*
 * Turns the refs, the chosen base, the discovered base and the filter text into the rows of one
 * flat list. Each row is an int in m_visible: an index into m_refs, or a negative entry for the
 * two rows that no ref backs. The setters store their value and call rebuild(), which works out
 * m_visible anew inside a model reset. The readers go from a row to its entry and then to
 * nameOf(), so m_visible must always match the current m_refs.
 */
#include "review/widgets/basepickermodel.h"

#include "review/widgets/commitpickermodel.h"

#include <QLocale>
#include <algorithm>

BasePickerModel::BasePickerModel(QObject *parent)
    : QAbstractListModel(parent)
{
    rebuild();
}

QString BasePickerModel::automaticTitle()
{
    return QStringLiteral("Automatic");
}

QString BasePickerModel::kindText(GitRefSummary::Kind kind)
{
    switch (kind) {
    case GitRefSummary::Kind::remoteBranch:
        return QStringLiteral("remote");
    case GitRefSummary::Kind::tag:
        return QStringLiteral("tag");
    case GitRefSummary::Kind::localBranch:
        break;
    }
    return QStringLiteral("branch");
}

void BasePickerModel::setRefs(const QList<GitRefSummary> &refs)
{
    QList<GitRefSummary> sorted = refs;
    // Valid dates go before invalid ones, then later before earlier: 3 May, undated, 5 May becomes
    // 5 May, 3 May, undated. The sort is stable, so refs with equal dates keep the order they came
    // in.
    std::stable_sort(sorted.begin(), sorted.end(), [](const GitRefSummary &a, const GitRefSummary &b) {
        if (a.date.isValid() != b.date.isValid())
            return a.date.isValid();
        return a.date > b.date;
    });
    // Compared after sorting, as m_refs is kept sorted: the same refs listed again cause no reset,
    // and a view keeps its current row.
    if (sorted == m_refs)
        return;
    m_refs = std::move(sorted);
    rebuild();
}

void BasePickerModel::setCurrent(const QString &chosenBase, const QString &discovered)
{
    if (chosenBase == m_chosen && discovered == m_discovered)
        return;
    m_chosen = chosenBase;
    m_discovered = discovered;
    rebuild();
}

void BasePickerModel::setFilterText(const QString &text)
{
    if (text == m_filterText)
        return;
    m_filterText = text;
    rebuild();
}

// Lists the entries in row order first and filters them afterwards, so filtering never changes the
// order. With refs main and dev and a chosen base "old" that is neither, the entries are -1, -2,
// 0, 1.
void BasePickerModel::rebuild()
{
    const QStringList words = m_filterText.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QList<int> entries{automaticEntry};
    // An empty chosen base stands for "Automatic", which has its row already, and so counts as
    // listed.
    const bool chosenListed = m_chosen.isEmpty()
                              || std::any_of(m_refs.begin(), m_refs.end(),
                                             [&](const GitRefSummary &ref) { return ref.name == m_chosen; });
    if (!chosenListed)
        entries.append(missingEntry);
    for (qsizetype index = 0; index < m_refs.size(); ++index)
        entries.append(int(index));
    QList<int> visible;
    for (const int entry : std::as_const(entries)) {
        if (matches(entry, words))
            visible.append(entry);
    }
    beginResetModel();
    m_visible = std::move(visible);
    endResetModel();
}

bool BasePickerModel::matches(int entry, const QStringList &words) const
{
    const QString name = nameOf(entry);
    // Without words all_of is true, so an empty or blank filter keeps each entry.
    return std::all_of(words.begin(), words.end(),
                       [&](const QString &word) { return name.contains(word, Qt::CaseInsensitive); });
}

QString BasePickerModel::nameOf(int entry) const
{
    if (entry == automaticEntry)
        return automaticTitle();
    if (entry == missingEntry)
        return m_chosen;
    return m_refs.at(entry).name;
}

QString BasePickerModel::baseAt(int row) const
{
    // A row out of range, -1 included, falls back to "Automatic" and gives an empty base.
    const int entry = m_visible.value(row, automaticEntry);
    return entry == automaticEntry ? QString() : nameOf(entry);
}

int BasePickerModel::currentRow() const
{
    for (qsizetype row = 0; row < m_visible.size(); ++row) {
        // An empty m_chosen equals what baseAt() gives for "Automatic", so that row needs no case
        // of its own. If two refs share the name, the upper row is returned.
        if (baseAt(int(row)) == m_chosen)
            return int(row);
    }
    return -1;
}

int BasePickerModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_visible.size());
}

QVariant BasePickerModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_visible.size())
        return {};
    const int entry = m_visible.at(index.row());
    // Null for the two negative entries; the roles below must check for it or handle those entries
    // first.
    const GitRefSummary *ref = entry >= 0 ? &m_refs.at(entry) : nullptr;
    switch (role) {
    case Qt::DisplayRole:
        return CommitPickerModel::shownLine(nameOf(entry));
    case Qt::AccessibleTextRole: {
        const QString detail = data(index, detailRole).toString();
        return detail.isEmpty()
                   ? data(index, Qt::DisplayRole)
                   : QVariant(data(index, Qt::DisplayRole).toString() + QStringLiteral(", ") + detail);
    }
    case baseRole:
        // The name as it is, without the replacement of control characters that the display text
        // gets, because it identifies the ref.
        return entry == automaticEntry ? QString() : nameOf(entry);
    case kindRole:
        return ref ? kindText(ref->kind) : QString();
    case dateRole:
        return ref ? ref->date : QDateTime();
    case detailRole:
        if (entry == automaticEntry) {
            if (!m_discovered.isEmpty())
                return QStringLiteral("finds %1").arg(CommitPickerModel::shownLine(m_discovered));
            // With a base chosen, an empty m_discovered may only mean that discovery was not
            // asked, so the row names the candidates instead of reporting that none was found.
            return m_chosen.isEmpty() ? QStringLiteral("no base found")
                                      : QStringLiteral("origin/HEAD, main, master, trunk or develop");
        }
        if (entry == missingEntry)
            return QStringLiteral("not known here");
        // Both negative entries have returned by now, so ref is not null here.
        return kindText(ref->kind);
    case isCurrentRole:
        return (entry == automaticEntry ? QString() : nameOf(entry)) == m_chosen;
    case isAutomaticRole:
        return entry == automaticEntry;
    default:
        return {};
    }
}
