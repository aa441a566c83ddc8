#pragma once

#include <QString>
#include <optional>

/// What a code view shows: a whole source file or a diff document.
enum class CodeContentKind { source, diff };

/// The raw value of the kind ("source", "diff").
inline QString rawValue(CodeContentKind kind)
{
    return kind == CodeContentKind::diff ? QStringLiteral("diff") : QStringLiteral("source");
}

/// The kind with the raw value, or nothing for an unknown value.
inline std::optional<CodeContentKind> codeContentKind(const QString &rawValue)
{
    if (rawValue == QLatin1String("source"))
        return CodeContentKind::source;
    if (rawValue == QLatin1String("diff"))
        return CodeContentKind::diff;
    return std::nullopt;
}
