#include "codeview/codelineindex.h"

#include "foundation/lineends.h"

#include <algorithm>

CodeLineIndex::CodeLineIndex(QStringView text)
{
    extend(text, text.size());
}

void CodeLineIndex::extend(QStringView text, qsizetype upTo)
{
    m_textLength = text.size();
    // The rows of LineEnds::rows, without building that list for a large text. The last start
    // is that of the first row not yet indexed.
    while (!m_complete && (m_ends.isEmpty() || m_starts.constLast() < upTo)) {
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
}

std::optional<CodeLineIndex> CodeLineIndex::withRowsReplaced(const CodeLineIndex &index, QStringView text,
                                                             int firstRow, int removedRows, int insertedRows)
{
    const int rows = int(index.m_starts.size());
    const int next = firstRow + removedRows; // the first row after the replaced ones
    if (!index.m_complete || firstRow < 1 || removedRows < 1 || insertedRows < 1 || next > rows)
        return std::nullopt;
    const qsizetype start = index.m_starts[firstRow - 1];
    const qsizetype delta = text.size() - index.m_textLength;
    const qsizetype end = index.m_starts[next - 1] + delta; // where the following rows begin now
    if (end <= start || end > text.size() || text[end - 1] != u'\n')
        return std::nullopt;
    const CodeLineIndex inserted(text.mid(start, end - start));
    if (inserted.m_starts.size() != insertedRows)
        return std::nullopt;

    CodeLineIndex result;
    result.m_textLength = text.size();
    result.m_complete = true;
    result.m_starts.clear();
    result.m_starts.reserve(rows - removedRows + insertedRows);
    result.m_ends.reserve(rows - removedRows + insertedRows);
    result.m_starts.append(index.m_starts.first(firstRow - 1));
    result.m_ends.append(index.m_ends.first(firstRow - 1));
    for (int i = 0; i < insertedRows; ++i) {
        result.m_starts.append(start + inserted.m_starts[i]);
        result.m_ends.append(start + inserted.m_ends[i]);
    }
    for (int i = next - 1; i < rows; ++i) {
        result.m_starts.append(index.m_starts[i] + delta);
        result.m_ends.append(index.m_ends[i] + delta);
    }
    return result;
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
