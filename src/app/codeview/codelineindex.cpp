#include "codeview/codelineindex.h"

#include "foundation/lineends.h"

#include <algorithm>
#include <cstring>

CodeLineIndex::CodeLineIndex(QStringView text)
{
    extend(text, text.size());
}

void CodeLineIndex::reserve(qsizetype rows)
{
    m_starts.reserve(rows);
    m_ends.reserve(rows);
}

void CodeLineIndex::extend(QStringView text, qsizetype upTo)
{
    m_textLength = text.size();
    while (!m_complete && (m_ends.isEmpty() || m_starts.constLast() < upTo))
        step(text);
}

void CodeLineIndex::extendToRow(QStringView text, int row)
{
    m_textLength = text.size();
    while (!m_complete && m_ends.size() < row)
        step(text);
}

void CodeLineIndex::step(QStringView text)
{
    // The rows of LineEnds::rows, without building that list for a large text. The last start
    // is that of the first row not yet indexed.
    const qsizetype start = m_starts.constLast();
    const qsizetype newline = text.indexOf(u'\n', start);
    const qsizetype end = newline < 0 ? text.size() : newline;
    m_ends.append(end - (LineEnds::terminatorLength(text, end - 1) == 2 ? 1 : 0));
    // The empty row after a final terminator begins nowhere inside the text.
    if (newline < 0 || newline + 1 >= text.size())
        m_complete = true;
    else
        m_starts.append(newline + 1);
}

namespace {

/// Replaces `removed` offsets from `at` on with `part`'s offsets moved by `base`, and moves the
/// offsets after them by `delta`, in the list's own storage.
void spliceOffsets(QList<qsizetype> &offsets, qsizetype at, qsizetype removed, const QList<qsizetype> &part,
                   qsizetype base, qsizetype delta)
{
    const qsizetype tail = offsets.size() - at - removed;
    const qsizetype size = offsets.size() - removed + part.size();
    if (size > offsets.size())
        offsets.resize(size);
    qsizetype *data = offsets.data();
    std::memmove(data + at + part.size(), data + at + removed, tail * sizeof(qsizetype));
    for (qsizetype i = 0; i < part.size(); ++i)
        data[at + i] = base + part.at(i);
    for (qsizetype *moved = data + at + part.size(), *stop = moved + tail; moved != stop; ++moved)
        *moved += delta;
    // Shrinking keeps the capacity: the file expanded again later fits in it.
    offsets.resize(size);
}

} // namespace

bool CodeLineIndex::replaceRows(QStringView text, int firstRow, int removedRows, int insertedRows)
{
    const int rows = int(m_starts.size());
    const int next = firstRow + removedRows; // the first row after the replaced ones
    if (!m_complete || firstRow < 1 || removedRows < 1 || insertedRows < 1 || next > rows)
        return false;
    const qsizetype start = m_starts[firstRow - 1];
    const qsizetype delta = text.size() - m_textLength;
    const qsizetype end = m_starts[next - 1] + delta; // where the following rows begin now
    if (end <= start || end > text.size() || text[end - 1] != u'\n')
        return false;
    const CodeLineIndex inserted(text.mid(start, end - start));
    if (inserted.m_starts.size() != insertedRows)
        return false;
    spliceOffsets(m_starts, firstRow - 1, removedRows, inserted.m_starts, start, delta);
    spliceOffsets(m_ends, firstRow - 1, removedRows, inserted.m_ends, start, delta);
    m_textLength = text.size();
    return true;
}

int CodeLineIndex::lineNumber(qsizetype offset) const
{
    if (m_starts.size() < 2)
        return 1;
    const auto it = std::upper_bound(m_starts.cbegin(), m_starts.cend(), offset);
    return int(std::max<qsizetype>(1, it - m_starts.cbegin()));
}

qsizetype CodeLineIndex::start(int row) const
{
    if (row < 1)
        return 0;
    if (row > m_starts.size())
        return m_textLength;
    return m_starts[row - 1];
}

qsizetype CodeLineIndex::end(int row) const
{
    if (row < 1 || m_ends.isEmpty())
        return 0;
    return m_ends[std::min<qsizetype>(row, m_ends.size()) - 1];
}
