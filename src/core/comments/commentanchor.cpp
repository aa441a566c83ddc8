/*
 * Computes what ties a comment to its place in a file: the content identity, the quoted lines and
 * their neighbours. Line numbers are 1-based, and LineEnds::rows supplies each row's start and
 * length, so the texts taken leave out line ends.
 */
#include "commentanchor.h"

#include "foundation/lineends.h"

#include <QCryptographicHash>
#include <QStringList>

namespace CommentAnchor {

QString contentIdentity(QByteArrayView bytes)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // The size counts bytes, not characters: "é" is 2 bytes in UTF-8, so its header is "blob 2"
    // and a zero byte.
    hash.addData(QByteArray("blob ") + QByteArray::number(bytes.size()) + '\0');
    hash.addData(bytes);
    return QString::fromLatin1(hash.result().toHex());
}

QString contentIdentity(QStringView text)
{
    return contentIdentity(QByteArrayView(text.toUtf8()));
}

QString quotedLines(QStringView text, qint64 startLine, qint64 endLine)
{
    const QList<LineEnds::Row> rows = LineEnds::rows(text);
    if (startLine < 1 || endLine < startLine || endLine > rows.size())
        return {};
    QStringList lines;
    for (qint64 line = startLine; line <= endLine; ++line)
        lines.append(text.mid(rows.at(line - 1).start, rows.at(line - 1).length).toString());
    return lines.join(QLatin1Char('\n'));
}

ReviewComment::Anchor capture(QStringView text, qint64 startLine, qint64 endLine)
{
    ReviewComment::Anchor anchor;
    // Set before the range check, so a range outside the text still yields the identity, with no
    // context lines.
    anchor.contentIdentity = contentIdentity(text);
    const QList<LineEnds::Row> rows = LineEnds::rows(text);
    if (startLine < 1 || endLine < startLine || endLine > rows.size())
        return anchor;
    for (qint64 line = std::max<qint64>(1, startLine - contextLines); line < startLine; ++line)
        anchor.linesBefore.append(text.mid(rows.at(line - 1).start, rows.at(line - 1).length).toString());
    // A text ending in a line end has an empty last row, which is no line of the file.
    qint64 lineCount = rows.size();
    if (lineCount > 1 && rows.last().length == 0)
        --lineCount;
    for (qint64 line = endLine + 1; line <= std::min<qint64>(lineCount, endLine + contextLines); ++line)
        anchor.linesAfter.append(text.mid(rows.at(line - 1).start, rows.at(line - 1).length).toString());
    return anchor;
}

} // namespace CommentAnchor
