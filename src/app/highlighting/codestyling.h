#pragma once

#include "documents/sidebysidedocument.h"
#include "highlighting/codecontentkind.h"
#include "highlighting/codehighlightspan.h"
#include "highlighting/styledtext.h"
#include "highlighting/syntaxhighlighter.h"
#include "theme/palette.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <utility>

/// Turns the text of a code view into styled text: syntax colours (whole files, or diff rows in
/// the context of their whole files), row tints, raw-diff line colours, comment and focus
/// backgrounds. Pure functions over values; nothing here touches a widget, so all of it runs on
/// a code view's render queue.
///
/// The functions that highlight take the render queue's highlighter slot: an empty slot is
/// filled with SyntaxHighlighter::create() on first use and kept for later calls.
namespace CodeStyling {

/// Texts whose UTF-8 encoding is larger are never highlighted.
inline constexpr qsizetype highlightByteLimit = 1'500'000;

/// A character range of a text, in UTF-16 code units.
struct CharacterRange {
    qsizetype start = 0;
    qsizetype length = 0;

    bool operator==(const CharacterRange &) const = default;
};

/// "github-dark" for the dark appearance, "github" otherwise.
QString themeName(Palette::Appearance appearance);

/// True when the text's UTF-8 encoding has at most highlightByteLimit bytes.
bool isWithinSizeLimit(QStringView text);

/// A whole source file highlighted as the language (automatic detection when that fails or
/// there is no language); nothing when the text is too large or no highlighter is available.
std::optional<StyledText> highlightedSourceText(const QString &text, const std::optional<QString> &language,
                                                const QString &themeName,
                                                std::unique_ptr<SyntaxHighlighter> &highlighter);

/// A diff document whose span rows are coloured as they appear in their whole old or new file
/// (rows that do not match their file line are highlighted alone); rows outside spans are plain.
/// Nothing when no highlighter is available or the result would not have the text's characters.
std::optional<StyledText> spanHighlightedString(const QString &text, const QList<CodeHighlightSpan> &spans,
                                                const QList<std::optional<int>> &primaryLineMap,
                                                const QList<std::optional<int>> &secondaryLineMap,
                                                const QString &themeName,
                                                std::unique_ptr<SyntaxHighlighter> &highlighter);

/// Adds the row tints (diff content: by row kind, or by raw-diff line when there are no row
/// kinds), then the comment backgrounds, then the focus background, each replacing the previous
/// background of its rows. Ranges are closed, 1-based row ranges.
StyledText withContentStyling(StyledText styled, CodeContentKind contentKind,
                              const std::optional<std::pair<int, int>> &focusedLineRange,
                              const QList<std::pair<int, int>> &commentedLineRanges,
                              const QList<SideBySideDocument::RowKind> &rowKinds,
                              Palette::Appearance appearance);

/// The characters of the closed 1-based row range, terminator of the last row included; rows
/// below 1 count as row 1, a range past the end stops at the end of the text; nothing for the
/// empty text or a range that starts after the last row.
std::optional<CharacterRange> characterRange(std::pair<int, int> lineRange, QStringView text);

} // namespace CodeStyling
