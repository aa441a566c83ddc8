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
