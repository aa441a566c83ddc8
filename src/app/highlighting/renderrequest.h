#pragma once

#include "documents/rowrange.h"
#include "documents/sidebysidedocument.h"
#include "highlighting/codechangedwords.h"
#include "highlighting/codecontentkind.h"
#include "highlighting/codehighlightspan.h"
#include "theme/palette.h"

#include <QList>
#include <QString>
#include <optional>
#include <utility>

/// Everything one render of a code view depends on, written once: the view compares it with the
/// last one to skip work (identical requests do nothing), the render queue styles from it, and an
/// appearance switch renders the last one again with the other appearance.
struct RenderRequest {
    QString text;
    std::optional<QString> language; // none: detect (source content only)
    CodeContentKind contentKind = CodeContentKind::source;
    qreal fontSize = 13;
    std::optional<RowRange> focusedLineRange;
    QList<RowRange> commentedLineRanges;
    QList<SideBySideDocument::RowKind> rowKinds;
    QList<CodeHighlightSpan> highlightSpans;
    QList<std::optional<int>> primaryLineMap;
    QList<std::optional<int>> secondaryLineMap;
    /// The changed words of added and deleted rows, sorted by row.
    QList<CodeChangedWords> changedWords;
    Palette::Appearance appearance = Palette::Appearance::light;
    /// The text is shown plain and nothing is styled: the spans still wait for their file texts,
    /// and a later request brings them.
    bool stylingDeferred = false;

    /// The highlight.js theme of the appearance: "github-dark" when dark, "github" otherwise.
    QString themeName() const;

    /// The language a view highlights its text as: "diff" for diff content, otherwise the
    /// resolver's language of the file (none without a file or a known language).
    static std::optional<QString> languageFor(CodeContentKind contentKind,
                                              const std::optional<QString> &fileURL);

    bool operator==(const RenderRequest &) const = default;
};
