/*
 * Stores styled rows as a sequence of slices over shared, immutable blocks and rebuilds single
 * rows on request. Reads go through locate(), a binary search in m_starts that yields a block and
 * a row within it. Edits cut the sequence at both ends of the touched range with cutAt(), swap the
 * slices between the cuts, and call restart() to renumber what follows. Between edits m_starts has
 * one entry more than m_slices, begins at 0 and ends with m_size.
 */
#include "highlighting/styledrows.h"

#include <algorithm>

StyledRows::StyledRows(qsizetype rowCount)
{
    if (rowCount > 0) {
        m_slices.append(Slice{nullptr, 0, rowCount});
        m_starts.append(rowCount);
        m_size = rowCount;
    }
}

std::shared_ptr<const StyledRows::Block> StyledRows::makeBlock(const QList<StyledText::Row> &rows,
                                                               qsizetype count)
{
    auto block = std::make_shared<Block>();
    qsizetype runCount = 0;
    for (qsizetype i = 0; i < count; ++i)
        runCount += rows.at(i).formats.size();
    block->runs.reserve(runCount);
    block->firstRuns.reserve(count + 1);
    block->backgroundOfRow.reserve(count);
    // Neighbouring runs mostly repeat a format: the last match is tried before the others.
    qsizetype lastFormat = -1;
    // Returns the format's index in the block and adds the format when it is new, so equal formats
    // are stored once.
    const auto formatIndex = [&](const QTextCharFormat &format) {
        if (lastFormat >= 0 && block->formats.at(lastFormat) == format)
            return lastFormat;
        lastFormat = block->formats.indexOf(format);
        if (lastFormat < 0) {
            lastFormat = block->formats.size();
            block->formats.append(format);
        }
        return lastFormat;
    };
    for (qsizetype i = 0; i < count; ++i) {
        const StyledText::Row &row = rows.at(i);
        // A row's runs end where the next row's begin: rows with 2, 0 and 3 runs give 0, 2, 2, and
        // the entry after the loop adds 5.
        block->firstRuns.append(quint32(block->runs.size()));
        for (const QTextLayout::FormatRange &range : row.formats)
            block->runs.append(Run{range.start, range.length, quint32(formatIndex(range.format))});
        quint32 background = 0;
        if (row.background) {
            qsizetype index = block->backgrounds.indexOf(*row.background);
            if (index < 0) {
                index = block->backgrounds.size();
                block->backgrounds.append(*row.background);
            }
            background = quint32(index + 1);
        }
        block->backgroundOfRow.append(background);
    }
    block->firstRuns.append(quint32(block->runs.size()));
    // Rows without any styling need no block at all.
    if (block->runs.isEmpty() && block->backgrounds.isEmpty())
        return nullptr;
    return block;
}

std::pair<const StyledRows::Block *, qsizetype> StyledRows::locate(qsizetype index) const
{
    // A null block stands for an index outside the rows as well as for an unstyled slice, so
    // callers need only one check.
    if (index < 0 || index >= m_size)
        return {nullptr, 0};
    // The last start not above the index marks the slice: with starts 0, 4, 10, index 4 gives
    // slice 1 and index 3 gives slice 0.
    const qsizetype slice =
        std::upper_bound(m_starts.cbegin(), m_starts.cend(), index) - m_starts.cbegin() - 1;
    const Slice &found = m_slices.at(slice);
    return {found.block.get(), found.first + index - m_starts.at(slice)};
}

StyledText::Row StyledRows::at(qsizetype index) const
{
    return StyledText::Row{formats(index), background(index)};
}

QList<QTextLayout::FormatRange> StyledRows::formats(qsizetype index) const
{
    const auto [block, row] = locate(index);
    QList<QTextLayout::FormatRange> result;
    if (!block)
        return result;
    const quint32 begin = block->firstRuns.at(row);
    const quint32 end = block->firstRuns.at(row + 1);
    result.reserve(end - begin);
    for (quint32 i = begin; i < end; ++i) {
        const Run &run = block->runs.at(i);
        result.append(QTextLayout::FormatRange{run.start, run.length, block->formats.at(run.format)});
    }
    return result;
}

bool StyledRows::hasFormats(qsizetype index) const
{
    const auto [block, row] = locate(index);
    return block && block->firstRuns.at(row + 1) > block->firstRuns.at(row);
}

std::optional<QColor> StyledRows::background(qsizetype index) const
{
    const auto [block, row] = locate(index);
    if (!block || block->backgroundOfRow.at(row) == 0)
        return std::nullopt;
    return block->backgrounds.at(block->backgroundOfRow.at(row) - 1);
}

// Cutting a single slice of 10 rows at row 4 leaves slices of 4 and 6 rows with starts 0, 4, 10,
// and returns 1. Both halves share the block, so no runs are copied.
qsizetype StyledRows::cutAt(qsizetype row)
{
    if (row >= m_size)
        return m_slices.size();
    const qsizetype slice = std::upper_bound(m_starts.cbegin(), m_starts.cend(), row) - m_starts.cbegin() - 1;
    const qsizetype offset = row - m_starts.at(slice);
    if (offset == 0)
        return slice;
    Slice &head = m_slices[slice];
    // The tail must be built before the head is shortened, as it takes its count from the head.
    const Slice tail{head.block, head.first + offset, head.count - offset};
    head.count = offset;
    m_slices.insert(slice + 1, tail);
    m_starts.insert(slice + 1, row);
    return slice + 1;
}

// Relies on the start of slice `from` being right already, and derives each later one from its
// predecessor.
void StyledRows::restart(qsizetype from)
{
    m_starts.resize(m_slices.size() + 1);
    for (qsizetype i = from; i < m_slices.size(); ++i)
        m_starts[i + 1] = m_starts.at(i) + m_slices.at(i).count;
}

void StyledRows::replace(qsizetype first, const QList<StyledText::Row> &rows)
{
    first = std::clamp<qsizetype>(first, 0, m_size);
    const qsizetype count = std::min<qsizetype>(rows.size(), m_size - first);
    if (count <= 0)
        return;
    const qsizetype from = cutAt(first);
    // Cutting the later row second keeps `from` valid, because this cut can only insert slices
    // behind it.
    const qsizetype to = cutAt(first + count);
    m_slices.remove(from, to - from);
    m_slices.insert(from, Slice{makeBlock(rows, count), 0, count});
    restart(from);
}

StyledRows StyledRows::splice(qsizetype at, qsizetype removed, qsizetype inserted)
{
    at = std::clamp<qsizetype>(at, 0, m_size);
    removed = std::clamp<qsizetype>(removed, 0, m_size - at);
    inserted = std::max<qsizetype>(inserted, 0);
    const qsizetype from = cutAt(at);
    const qsizetype to = cutAt(at + removed);
    // The removed rows keep their styling by sharing the blocks, and their starts are counted anew
    // from 0.
    StyledRows dropped;
    dropped.m_slices = m_slices.sliced(from, to - from);
    dropped.m_size = removed;
    dropped.restart(0);
    m_slices.remove(from, to - from);
    if (inserted > 0)
        m_slices.insert(from, Slice{nullptr, 0, inserted});
    m_size += inserted - removed;
    restart(from);
    return dropped;
}

QList<StyledText::Row> StyledRows::toList() const
{
    QList<StyledText::Row> rows;
    rows.reserve(m_size);
    for (qsizetype i = 0; i < m_size; ++i)
        rows.append(at(i));
    return rows;
}

bool StyledRows::operator==(const StyledRows &other) const
{
    if (m_size != other.m_size)
        return false;
    // Rows are compared by value because equal rows may be sliced differently or lie in different
    // blocks.
    for (qsizetype i = 0; i < m_size; ++i) {
        if (at(i) != other.at(i))
            return false;
    }
    return true;
}
