#pragma once

#include "highlighting/renderrequest.h"
#include "highlighting/styledtext.h"

#include <QBitArray>
#include <QColor>
#include <QList>
#include <QString>
#include <optional>

/// What styling needs besides the highlighter: the size limit, and the row tints of a render
/// (diff rows by kind, or raw-diff lines by their prefix; comment and focus backgrounds; their
/// colours are CodeTints'). Pure
/// values; nothing here touches a widget, so all of it runs on a code view's render queue.
namespace CodeStyling {

/// True when the text's UTF-8 encoding has at most SizeLimits::highlightableText bytes; larger
/// texts are never highlighted.
bool isWithinSizeLimit(QStringView text);

/// The opaque colour of `above` painted over the opaque colour `below`.
QColor composed(const QColor &below, const QColor &above);

/// The row and background styling of one render, applied row by row on top of the syntax
/// colours: the row tint (diff content: by row kind, or by raw-diff line when there are no row
/// kinds) with a stronger tint behind the changed words of added and deleted rows, then the
/// comment background, then the focus background, each replacing the backgrounds before it.
class ContentStyler {
public:
    explicit ContentStyler(const RenderRequest &request);

    /// Styles the row at `index` (0-based) of the text, whose place in the text is `range`.
    void style(StyledText::Row &row, qsizetype index, const LineEnds::Row &range) const;

private:
    const CodeChangedWords *changedWords(int row) const;

    const RenderRequest &m_request;
    bool m_isDark = false;
    QColor m_headerLabel;
    QColor m_headerBackground;
    QColor m_commentBackground;
    QColor m_focusBackground;
    QColor m_addedWordsBackground;
    QColor m_deletedWordsBackground;
    QBitArray m_commented; // per row; empty when there are no comment ranges
};

} // namespace CodeStyling
