#include "codeview/codelineindex.h"

#include <algorithm>

int CodeLineIndex::terminatorLength(QStringView text, qsizetype offset)
{
    if (offset >= text.size())
        return 0;
    const QChar c = text[offset];
    if (c == u'\n' || c == QChar::ParagraphSeparator)
        return 1;
    if (c == u'\r')
        return offset + 1 < text.size() && text[offset + 1] == u'\n' ? 2 : 1;
    return 0;
}

CodeLineIndex::CodeLineIndex(QStringView text)
    : m_textLength(text.size())
{
    const qsizetype length = text.size();
    const QChar *data = text.data();
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t c = data[i].unicode();
        // Fast path: almost every character is neither terminator.
        if (c != u'\n' && c != u'\r' && c != 0x2029)
            continue;
        if (c == u'\r' && i + 1 < length && data[i + 1] == u'\n')
            ++i;
        if (i + 1 < length)
            m_starts.append(i + 1);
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
