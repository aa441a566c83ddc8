#pragma once

#include "codeview/codetextarea.h"

#include <QList>
#include <QScrollBar>
#include <QTextLayout>

/// The formats of the rows in view, to tell when they have their final styling.
inline QList<QList<QTextLayout::FormatRange>> visibleFormats(const CodeTextArea *text)
{
    QList<QList<QTextLayout::FormatRange>> rows;
    const auto [first, last] = text->visibleRows();
    for (int row = first; row <= last; ++row)
        rows.append(text->rowFormats(row));
    return rows;
}
