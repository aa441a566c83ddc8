#pragma once

#include <QFontMetricsF>
#include <QList>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

/// The formats of the rows in view, to tell when they have their final styling.
inline QList<QList<QTextLayout::FormatRange>> visibleFormats(QPlainTextEdit *text)
{
    // The view scrolls by whole rows: the scroll position is the first row in view.
    QList<QList<QTextLayout::FormatRange>> rows;
    const int count = int(text->viewport()->height() / QFontMetricsF(text->font()).height()) + 1;
    QTextBlock block = text->document()->findBlockByNumber(text->verticalScrollBar()->value());
    for (int i = 0; i < count && block.isValid(); ++i, block = block.next())
        rows.append(block.layout()->formats());
    return rows;
}
