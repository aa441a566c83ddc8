#include "settings/basechoicestore.h"

#include "foundation/text.h"
#include "settings/appidentity.h"
#include "storage/storagekey.h"

#include <QVariantMap>

BaseChoiceStore::BaseChoiceStore(QSettings &defaults, QString folder)
    : m_defaults(&defaults)
    , m_folder(std::move(folder))
{
}

QString BaseChoiceStore::key() const
{
    // A hash, not the path: settings keys treat "/" and "\" as separators, and a folder's name
    // holds any byte.
    return AppIdentity::bundleIdentifier + QStringLiteral(".comparedBases.")
           + StorageKey::hexString(StorageKey::fnv1a64(Text::encodeName(m_folder)));
}

QHash<QString, QString> BaseChoiceStore::all() const
{
    // A map's keys and values are stored as they are, so names of any bytes come back the same.
    const QVariantMap stored = m_defaults->value(key()).toMap();
    QHash<QString, QString> choices;
    for (auto entry = stored.cbegin(); entry != stored.cend(); ++entry) {
        const QString base = entry.value().toString();
        if (!base.isEmpty())
            choices.insert(entry.key(), base);
    }
    return choices;
}

QString BaseChoiceStore::choice(const QString &branch) const
{
    return all().value(branch);
}

void BaseChoiceStore::setChoice(const QString &branch, const QString &base) const
{
    QVariantMap stored = m_defaults->value(key()).toMap();
    if (base.isEmpty())
        stored.remove(branch);
    else
        stored.insert(branch, base);
    if (stored.isEmpty())
        m_defaults->remove(key());
    else
        m_defaults->setValue(key(), stored);
    m_defaults->sync(); // survive a crash soon after the choice
}
