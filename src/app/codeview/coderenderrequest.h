#pragma once

#include "documents/sidebysidedocument.h"
#include "highlighting/codecontentkind.h"
#include "highlighting/codehighlightspan.h"
#include "highlighting/styledtext.h"
#include "theme/palette.h"

#include <QFont>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <utility>

class QTextDocument;
class SyntaxHighlighter;

/// The background half of a render: everything one styling pass needs, captured by value on
/// the main thread and worked off on the view's render queue.
struct CodeRenderJob {
    using LineRange = std::pair<int, int>;

    quint64 generation = 0;
    QString text;
    std::optional<QString> language;
    CodeContentKind contentKind = CodeContentKind::source;
    QString themeName;
    QList<CodeHighlightSpan> highlightSpans;
    QList<std::optional<int>> primaryLineMap;
    QList<std::optional<int>> secondaryLineMap;
    std::optional<LineRange> focusedLineRange;
    QList<LineRange> commentedLineRanges;
    QList<SideBySideDocument::RowKind> rowKinds;
    Palette::Appearance appearance = Palette::Appearance::light;

    /// The styled text of the render: syntax colours where the highlighter gives them (plain
    /// otherwise), then row, comment and focus styling.
    StyledText styledText(std::unique_ptr<SyntaxHighlighter> &highlighter) const;

    /// A document of the plain text for a QPlainTextEdit, built on the calling thread.
    static QTextDocument *buildPlainDocument(const QString &text, const QFont &font);
};
