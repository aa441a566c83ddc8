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
/// Rows are 1-based rows of `text`.
struct RenderRequest {
    QString text;
    /// None: detect (source content only). A code view sets it from its file.
    std::optional<QString> language;
    CodeContentKind contentKind = CodeContentKind::source;
    qreal fontSize = 13;
    /// Rows painted with the focus background; a code view scrolls them into view with a new
    /// text and when they change, not on other redraws.
    std::optional<RowRange> focusedLineRange;
    /// Rows that carry comments: tinted (and marked with a bar in a code view).
    QList<RowRange> commentedLineRanges;
    /// One kind per row of a diff document; empty otherwise.
    QList<SideBySideDocument::RowKind> rowKinds;
    /// Per-language row ranges of a diff document, with the whole file texts.
    QList<CodeHighlightSpan> highlightSpans;
    /// Per row, the file line shown in the gutter (and used to highlight the row in its file).
    QList<std::optional<int>> primaryLineMap;
    /// Per row, the fallback file line, shown in red.
    QList<std::optional<int>> secondaryLineMap;
    /// The changed words of added and deleted rows, sorted by row.
    QList<CodeChangedWords> changedWords;
    /// A code view sets it from its palette.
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
