#pragma once

#include "appconfiguration.h"
#include "appidentity.h"

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QVariant>
#include <concepts>
#include <optional>

/// A value that stores itself as JSON bytes.
template <typename Value>
concept JsonCodable = requires(const Value &value, const QByteArray &bytes)
{
    {
        value.toJson()
        } -> std::convertible_to<std::optional<QByteArray>>;
    {
        Value::fromJson(bytes)
        } -> std::convertible_to<std::optional<Value>>;
};

/// Keeps one JSON-codable value as JSON bytes under one key of a settings domain. Holds no copy:
/// every load reads the domain afresh and every save writes through. The settings object must
/// outlive the store.
template <JsonCodable Value> class UserDefaultsConfigurationStore {
public:
    UserDefaultsConfigurationStore(QSettings &defaults, QString key, Value defaultValue)
        : m_defaults(&defaults)
        , m_key(std::move(key))
        , m_defaultValue(std::move(defaultValue))
    {
    }

    /// The application's configuration store: key "{bundle identifier}.appConfiguration.v2".
    static UserDefaultsConfigurationStore
    standard(QSettings &defaults) requires std::same_as<Value, AppConfiguration>
    {
        return UserDefaultsConfigurationStore(defaults, standardKey(),
                                              AppConfiguration::defaultConfiguration());
    }

    /// The key of the application's configuration.
    static QString standardKey()
    {
        return AppIdentity::bundleIdentifier + QStringLiteral(".appConfiguration.v2");
    }

    QSettings &defaults() const { return *m_defaults; }
    const QString &key() const { return m_key; }
    const Value &defaultValue() const { return m_defaultValue; }

    /// The stored value, or the default value when nothing usable is stored (the data stays).
    Value load() const
    {
        const QVariant stored = m_defaults->value(m_key);
        if (stored.typeId() != QMetaType::QByteArray)
            return m_defaultValue;
        std::optional<Value> decoded = Value::fromJson(stored.toByteArray());
        return decoded ? std::move(*decoded) : m_defaultValue;
    }

    /// Replaces the stored bytes; a value that cannot be encoded leaves the old ones.
    void save(const Value &value) const
    {
        const std::optional<QByteArray> encoded = value.toJson();
        if (!encoded)
            return;
        m_defaults->setValue(m_key, *encoded);
        m_defaults->sync(); // survive a crash soon after the change
    }

private:
    QSettings *m_defaults;
    QString m_key;
    Value m_defaultValue;
};
