#include "codeview/styledtextapplier.h"

#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

StyledTextApplier::FreshRows StyledTextApplier::freshRows(qsizetype rowCount)
{
    // Blocks of a new document start with user state −1: every row is due once.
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
    m_stamp = 0;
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
    const qsizetype count = std::min<qsizetype>(piece.rows.size(), m_rows->size() - first);
    ++m_stamp;
    m_rows->replace(first, piece.rows);
    for (qsizetype i = 0; i < count; ++i)
        m_rowStamps[first + i] = m_stamp;
}

std::optional<QColor> StyledTextApplier::rowBackground(int blockNumber) const
{
    return m_rows->background(blockNumber);
}

bool StyledTextApplier::applyToBlocks(QTextDocument *document, int first, int last)
{
    // Marking blocks dirty repaints, and painting applies again; one pass at a time.
    if (!document || m_applying)
        return false;
    QScopedValueRollback guard(m_applying, true);
    first = std::max(0, first);
    last = std::min({last, document->blockCount() - 1, int(m_rows->size()) - 1});
    if (last < first)
        return false;

    bool changed = false;
    int dirtyFrom = -1;
    int dirtyTo = -1;
    for (QTextBlock block = document->findBlockByNumber(first);
         block.isValid() && block.blockNumber() <= last; block = block.next()) {
        const int number = block.blockNumber();
        if (block.userState() == m_rowStamps.at(number))
            continue;
        changed = true;
        QTextLayout *layout = block.layout();
        // A block that never had formats and gets none needs no layout change.
        if (m_rows->hasFormats(number) || !layout->formats().isEmpty()) {
            layout->setFormats(m_rows->formats(number));
            if (dirtyFrom < 0)
                dirtyFrom = block.position();
            dirtyTo = block.position() + block.length();
        }
        block.setUserState(m_rowStamps.at(number));
    }
    // One relayout of the blocks whose formats changed; the characters stay untouched.
    if (dirtyFrom >= 0)
        document->markContentsDirty(dirtyFrom, std::min(dirtyTo, document->characterCount()) - dirtyFrom);
    return changed;
}
