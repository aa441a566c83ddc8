/*
 * Keeps a view's styled rows and, in step with them, one stamp per row that tells when it last
 * changed. A new text goes through reset(), or through clear() and a later adopt(); an edit
 * splices both lists alike, and exchange() swaps in a finished piece and gives its rows a new
 * stamp.
 */
#include "codeview/styledtextapplier.h"

StyledTextApplier::FreshRows StyledTextApplier::freshRows(qsizetype rowCount)
{
    // Stamp 0 differs from that of any row painted before the rows came (−1).
    return {std::make_shared<Rows>(rowCount), QList<int>(rowCount, 0)};
}

std::shared_ptr<StyledTextApplier::Rows> StyledTextApplier::reset(qsizetype rowCount)
{
    std::shared_ptr<Rows> previous = clear();
    FreshRows fresh = freshRows(rowCount);
    adopt(fresh);
    return previous;
}

std::shared_ptr<StyledTextApplier::Rows> StyledTextApplier::clear()
{
    std::shared_ptr<Rows> previous = std::exchange(m_rows, std::make_shared<Rows>());
    m_rowStamps.clear();
    m_awaitingRows = true;
    return previous;
}

bool StyledTextApplier::adopt(FreshRows &fresh)
{
    if (!m_awaitingRows || !fresh.rows)
        return false;
    m_rows = std::exchange(fresh.rows, nullptr);
    m_rowStamps = std::exchange(fresh.stamps, {});
    m_awaitingRows = false;
    return true;
}

std::shared_ptr<StyledTextApplier::Rows> StyledTextApplier::replaceRows(const RowEdit &edit)
{
    // The edit counts rows from 1 and is cut to the rows there are. With 10 rows, first row 4, 2
    // removed and 3 inserted, indexes 3 and 4 are dropped and 11 rows remain.
    const qsizetype at = std::clamp<qsizetype>(edit.firstRow - 1, 0, m_rows->size());
    const qsizetype removed = std::clamp<qsizetype>(edit.removedRows, 0, m_rows->size() - at);
    const qsizetype inserted = std::max(0, edit.insertedRows);
    auto dropped = std::make_shared<Rows>(m_rows->splice(at, removed, inserted));
    m_rowStamps.remove(at, removed);
    m_rowStamps.insert(at, inserted, 0);
    return dropped;
}

void StyledTextApplier::exchange(StylingPass::Piece &piece)
{
    const qsizetype first = std::clamp<qsizetype>(piece.firstRow, 0, m_rows->size());
    // A piece reaching past the last row stamps just the rows that exist.
    const qsizetype count = std::min<qsizetype>(piece.rows.size(), m_rows->size() - first);
    ++m_stamp;
    m_rows->replace(first, piece.rows);
    for (qsizetype i = 0; i < count; ++i)
        m_rowStamps[first + i] = m_stamp;
}

std::optional<QColor> StyledTextApplier::rowBackground(int index) const
{
    return m_rows->background(index);
}

int StyledTextApplier::rowStamp(int index) const
{
    return index >= 0 && index < m_rowStamps.size() ? m_rowStamps.at(index) : -1;
}
