// Pairs of lines of any content: the two lines of the input (as UTF-8, the way patches are
// decoded), and the input's bytes as UTF-16 code units (lone surrogates too). The word diff
// promises sorted, non-empty, apart ranges inside each line (its final carriage return left out)
// that never split a character, the same text outside the ranges on both sides, nothing for
// equal lines, and the same answer every time.
#include "documents/intralinediff.h"
#include "foundation/text.h"
#include "fuzzcheck.h"

#include <QTextBoundaryFinder>

namespace {

using IntraLineDiff::Range;

void checkRanges(QStringView line, const QList<Range> &ranges)
{
    if (line.endsWith(u'\r'))
        line.chop(1);
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, line);
    int previousEnd = 0;
    for (const Range &range : ranges) {
        FUZZ_CHECK(range.start >= previousEnd && range.start < range.end && range.end <= line.size(),
                   QStringLiteral("[%1, %2) in %3 units").arg(range.start).arg(range.end).arg(line.size()));
        for (const int offset : {range.start, range.end}) {
            FUZZ_CHECK(!(offset > 0 && offset < line.size() && line[offset - 1].isHighSurrogate()
                         && line[offset].isLowSurrogate()),
                       QStringLiteral("offset %1 splits a surrogate pair").arg(offset));
            characters.setPosition(offset);
            FUZZ_CHECK(characters.isAtBoundary(), QStringLiteral("offset %1 splits a character").arg(offset));
        }
        previousEnd = range.end;
    }
}

QString outside(QStringView line, const QList<Range> &ranges)
{
    if (line.endsWith(u'\r'))
        line.chop(1);
    QString kept;
    int at = 0;
    for (const Range &range : ranges) {
        kept += line.mid(at, range.start - at).toString();
        at = range.end;
    }
    return kept + line.mid(at).toString();
}

void check(const QString &oldLine, const QString &newLine)
{
    const IntraLineDiff::Changes changes = IntraLineDiff::compare(oldLine, newLine);
    checkRanges(oldLine, changes.oldRanges);
    checkRanges(newLine, changes.newRanges);
    if (!changes.isEmpty())
        FUZZ_CHECK(outside(oldLine, changes.oldRanges) == outside(newLine, changes.newRanges));
    FUZZ_CHECK(IntraLineDiff::compare(oldLine, newLine) == changes);
    FUZZ_CHECK(IntraLineDiff::compare(oldLine, oldLine).isEmpty());
}

// The first two lines of the text; lines of a patch hold no line feed.
std::pair<QStringView, QStringView> twoLines(QStringView text)
{
    const qsizetype first = text.indexOf(u'\n');
    if (first < 0)
        return {text.first(text.size() / 2), text.sliced(text.size() / 2)};
    const QStringView rest = text.sliced(first + 1);
    return {text.first(first), rest.first(rest.contains(u'\n') ? rest.indexOf(u'\n') : rest.size())};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QString &text : {Text::decode(input), FuzzCheck::unitsOf(input)}) {
        const auto [oldLine, newLine] = twoLines(text);
        check(oldLine.toString(), newLine.toString());
    }
    return 0;
}
