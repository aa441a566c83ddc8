#pragma once

#include "highlighting/codecontentkind.h"

#include <QJsonObject>
#include <QString>
#include <optional>

/// What a selection in a code view stands for: the whole rows it touches.
struct CodeSelectionContext {
    std::optional<QString> fileURL{};
    CodeContentKind contentKind = CodeContentKind::source;
    int startLine = 1; // first selected row, 1-based
    int endLine = 1;   // last selected row, ≥ startLine
    QString text{};    // the complete selected rows, terminators at both ends removed

    /// Keyed JSON form; "fileURL" is omitted when absent.
    QJsonObject toJson() const;
    /// The context of a keyed JSON object, or nothing when a required key is missing or wrong.
    static std::optional<CodeSelectionContext> fromJson(const QJsonObject &object);

    bool operator==(const CodeSelectionContext &) const = default;
};
