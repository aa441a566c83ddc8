#pragma once

#include "highlighting/renderrequest.h"
#include "highlighting/styledtext.h"
#include "highlighting/syntaxhighlighter.h"

#include <QList>
#include <memory>
#include <utility>

/// One styling of a code view's text, run on its render queue: syntax colours (a whole source
/// file, or every row of a diff document in the context of its whole old or new file), then the
/// row tints and the comment and focus backgrounds.
///
/// A diff document is styled file by file, the files nearest the rows in view first, and handed
/// over in pieces as they are done, so that what is on screen is coloured long before the whole
/// review is; the highlighter keeps all its workers busy meanwhile.
class StylingPass {
public:
    /// Finished rows: rows firstRow … firstRow + rows.size() − 1 (0-based) of the text.
    struct Piece {
        qsizetype firstRow = 0;
        QList<StyledText::Row> rows;
    };

    /// What the pass asks of and reports to the view it styles for.
    class Client {
    public:
        virtual ~Client() = default;
        /// The rows in view, closed and 1-based: styled before the others.
        virtual RowRange visibleRows() const = 0;
        /// False once a newer render has made this pass pointless: it stops.
        virtual bool isWanted() const = 0;
        /// Takes finished rows; `isLast` comes with the final delivery (which may be empty).
        virtual void deliver(QList<Piece> pieces, bool isLast) = 0;
        /// The syntax colours are held up (no highlighter worker runs; another start follows a
        /// delay) or come again; the rows meanwhile have their tints.
        virtual void highlighterHeldUp(bool isHeldUp) { Q_UNUSED(isHeldUp); }
        /// Some rows lack their syntax colours because a highlighter worker died or hung over
        /// them: styling again later may bring them.
        virtual void coloursLost() {}
    };

    /// Styles the request's text. The highlighter slot is filled with SyntaxHighlighter::create()
    /// when empty; without a highlighter every row is still styled, in plain colours.
    static void run(const RenderRequest &request, std::unique_ptr<SyntaxHighlighter> &highlighter,
                    Client &client);

    /// The whole styled text at once, for callers that wait for all of it.
    static StyledText styleAll(const RenderRequest &request, std::unique_ptr<SyntaxHighlighter> &highlighter);
};
