#include "codeview/coderenderrequest.h"

#include "highlighting/codestyling.h"
#include "highlighting/syntaxhighlighter.h"

#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

StyledText CodeRenderJob::styledText(std::unique_ptr<SyntaxHighlighter> &highlighter) const
{
    std::optional<StyledText> base;
    if (contentKind == CodeContentKind::diff) {
        // A diff document is never highlighted as a whole; only its spans are.
        if (!highlightSpans.isEmpty())
            base = CodeStyling::spanHighlightedString(text, highlightSpans, primaryLineMap, secondaryLineMap,
                                                      themeName, highlighter);
    } else {
        base = CodeStyling::highlightedSourceText(text, language, themeName, highlighter);
    }
    // The span and source results are checked against the text by the styling functions;
    // anything that does not match the rows falls back to plain.
    if (!base || base->text != text || base->rows.size() != StyledText::rowRanges(text).size())
        base = StyledText::plain(text);
    return CodeStyling::withContentStyling(std::move(*base), contentKind, focusedLineRange,
                                           commentedLineRanges, rowKinds, appearance);
}

QTextDocument *CodeRenderJob::buildPlainDocument(const QString &text, const QFont &font)
{
    auto *document = new QTextDocument;
    document->setUndoRedoEnabled(false);
    document->setDocumentLayout(new QPlainTextDocumentLayout(document));
    document->setDefaultFont(font);
    document->setDocumentMargin(8);
    QTextOption option = document->defaultTextOption();
    option.setWrapMode(QTextOption::NoWrap);
    document->setDefaultTextOption(option);
    document->setPlainText(text);
    // Every block gets its layout object here rather than in the view's first relayout on
    // the main thread, which then only has to reset them.
    for (QTextBlock block = document->firstBlock(); block.isValid(); block = block.next())
        block.layout();
    return document;
}
