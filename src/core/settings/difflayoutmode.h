#pragma once

#include <QHash>
#include <QString>
#include <optional>

/// Layout of the review document: two columns, or one column in patch order.
enum class DiffLayoutMode { split, unified };

inline QString rawValue(DiffLayoutMode mode)
{
    return mode == DiffLayoutMode::split ? QStringLiteral("split") : QStringLiteral("unified");
}

/// None for any other raw value.
inline std::optional<DiffLayoutMode> diffLayoutModeFromRawValue(const QString &raw)
{
    if (raw == QLatin1String("split"))
        return DiffLayoutMode::split;
    if (raw == QLatin1String("unified"))
        return DiffLayoutMode::unified;
    return std::nullopt;
}
