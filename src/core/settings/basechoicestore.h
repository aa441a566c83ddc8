#pragma once

#include <QHash>
#include <QSettings>
#include <QString>

/// The bases the user chose to compare a folder's branches with, kept in the application's
/// settings (never in the repository): one entry per folder, holding branch → base. A branch
/// without an entry is compared with its discovered base. Reads and writes through at once; the
/// settings object must outlive the store and is used on its own thread only.
class BaseChoiceStore {
public:
    /// The choices of the folder (a standardised, resolved path).
    BaseChoiceStore(QSettings &defaults, QString folder);

    /// The key of the folder's entry: "{bundle identifier}.comparedBases.{hash of the folder}".
    QString key() const;
    /// Every branch of the folder with a chosen base.
    QHash<QString, QString> all() const;
    /// The base chosen for the branch; empty when it is compared with its discovered base.
    QString choice(const QString &branch) const;
    /// Remembers the base for the branch; an empty base forgets the choice.
    void setChoice(const QString &branch, const QString &base) const;

private:
    QSettings *m_defaults;
    QString m_folder;
};
