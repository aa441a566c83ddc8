#pragma once

#include "documents/rowedit.h"
#include "highlighting/styledrows.h"
#include "highlighting/stylingpass.h"

#include <QColor>
#include <QList>
#include <memory>
#include <optional>

/// The styled rows of a code view, which its text area lays out as they come into view, so that
/// the main thread's work follows what is visible rather than the text's size. Rows arrive in
/// pieces while the render queue styles; each row remembers when it last changed, so that a row
/// is laid out again only when it did. Row tints are not formats at all; the text area paints
/// them across the full row width.
class StyledTextApplier {
public:
    using Rows = StyledRows;
    /// The unstyled rows of a new text. Making them for a large text takes longer than a frame,
    /// so they are made off the main thread and adopted when they arrive.
    struct FreshRows {
        std::shared_ptr<Rows> rows;
        QList<int> stamps;
    };
    /// Unstyled rows for a text of `rowCount` rows, on any thread.
    static FreshRows freshRows(qsizetype rowCount);

    /// Starts over with `rowCount` unstyled rows (a new text). Returns the rows it drops, so
    /// that the caller can free them elsewhere.
    std::shared_ptr<Rows> reset(qsizetype rowCount);
    /// Starts over for a new text whose rows are still being made: until adopt() brings them,
    /// it has no rows, which shows every row unstyled. Returns the rows it drops.
    std::shared_ptr<Rows> clear();
    /// Takes the rows of the new text after clear(); false (leaving `fresh` as it was) when it
    /// has its rows already.
    bool adopt(FreshRows &fresh);
    /// False between clear() and adopt().
    bool hasRows() const { return !m_awaitingRows; }
    /// Follows an edit of the text: the rows after it move with their styling, the new rows
    /// start unstyled. Returns the rows it drops, so that the caller can free them elsewhere.
    std::shared_ptr<Rows> replaceRows(const RowEdit &edit);
    /// Puts the piece's rows in place; the piece keeps its own, to be freed elsewhere.
    void exchange(StylingPass::Piece &piece);

    const Rows &rows() const { return *m_rows; }
    /// The tint of the row of the index, if any.
    std::optional<QColor> rowBackground(int index) const;

    /// When the row of the index last changed: a view repaints a row whose stamp is not the one
    /// it painted. −1 while there are no rows.
    int rowStamp(int index) const;

private:
    std::shared_ptr<Rows> m_rows = std::make_shared<Rows>();
    QList<int> m_rowStamps; // when each row last changed
    int m_stamp = 0;        // never reset, so that a stamp is not reused for other formats
    bool m_awaitingRows = false;
};
