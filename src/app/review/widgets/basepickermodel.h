#pragma once

#include "git/gitchangecontext.h"

#include <QAbstractListModel>
#include <QList>
#include <QStringList>

/// The rows of the base picker: "Automatic" (the discovered base) first, then the local
/// branches, remote branches and tags, newest first, narrowed to those whose name holds every
/// word of the filter text. The chosen base is marked; a chosen base that is not listed (no
/// longer there) still has a row of its own, right after "Automatic", so that it can be seen.
class BasePickerModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        baseRole = Qt::UserRole + 1, // QString the row chooses; empty for "Automatic"
        kindRole,                    // QString: "branch", "remote", "tag"; empty for "Automatic"
        dateRole,                    // QDateTime, invalid when unknown
        detailRole,                  // QString: what "Automatic" finds, the kind and date of a ref
        isCurrentRole,               // bool: the base the review compares with
        isAutomaticRole,             // bool: the "Automatic" row
    };

    explicit BasePickerModel(QObject *parent = nullptr);

    /// The refs in any order: they are listed newest first (undated last), otherwise as given.
    void setRefs(const QList<GitRefSummary> &refs);
    const QList<GitRefSummary> &refs() const { return m_refs; }
    /// The chosen base, empty for "Automatic"; `discovered` is what discovery found, shown on
    /// the "Automatic" row (empty: none).
    void setCurrent(const QString &chosenBase, const QString &discovered);
    /// Keeps the rows whose name contains each word of the text, ignoring case ("Automatic"
    /// matches its own title); an empty text keeps every row.
    void setFilterText(const QString &text);
    QString filterText() const { return m_filterText; }

    /// The base the visible row chooses (empty for "Automatic").
    QString baseAt(int row) const;
    /// The visible row of the chosen base, or −1 when it is filtered out.
    int currentRow() const;

    /// "Automatic", the title of the first row.
    static QString automaticTitle();
    /// "branch", "remote" or "tag".
    static QString kindText(GitRefSummary::Kind kind);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    static constexpr int automaticEntry = -1;
    static constexpr int missingEntry = -2; // the chosen base, when it is not among the refs

    void rebuild();
    bool matches(int entry, const QStringList &words) const;
    QString nameOf(int entry) const;

    QList<GitRefSummary> m_refs;
    QString m_chosen;
    QString m_discovered;
    QString m_filterText;
    QList<int> m_visible; // automaticEntry, missingEntry or an index into m_refs
};
