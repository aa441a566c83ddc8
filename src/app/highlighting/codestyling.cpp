/*
 * Lays row styling over the formats a row already carries: text colours, the row tint,
 * changed-word marks, then comment and focus backgrounds. ContentStyler resolves its fixed colours
 * and turns the commented ranges into one bit per row when it is built; style() then handles one
 * row at a time and changes only that row. The order inside style() matters, because a new row
 * background wipes the character backgrounds set before it. The helpers expect a row's formats
 * sorted by start, without overlaps, in offsets from the row's start. The styler keeps a reference
 * to its request, which must outlive it.
 */
#include "highlighting/codestyling.h"

#include "documents/changesetdocument.h"
#include "foundation/sizelimits.h"
#include "foundation/text.h"
#include "highlighting/codetints.h"
#include "highlighting/difflinestyle.h"
#include "theme/contrast.h"

#include <algorithm>

namespace {

using FormatRange = QTextLayout::FormatRange;

// Recolours the whole row, filling the stretches no format covers with new ones. In a row of
// length 10 with one format at 2 to 5, the result is 0 to 2, 2 to 5 and 5 to 10, all in the
// colour.
void setForeground(StyledText::Row &row, qsizetype rowLength, const QColor &color)
{
    QTextCharFormat gapFormat;
    gapFormat.setForeground(color);
    QList<FormatRange> formats;
    formats.reserve(row.formats.size() * 2 + 1);
    qsizetype position = 0;
    for (FormatRange range : std::as_const(row.formats)) {
        if (range.start > position)
            formats.append(FormatRange{int(position), int(range.start - position), gapFormat});
        // Only the foreground is replaced, so weight, slant and other properties of the syntax
        // format survive.
        range.format.setForeground(color);
        formats.append(range);
        position = range.start + range.length;
    }
    // Covers the tail, or the whole row when it had no formats; an empty row gets none.
    if (position < rowLength)
        formats.append(FormatRange{int(position), int(rowLength - position), gapFormat});
    row.formats = formats;
}

void setBoldLabelFont(StyledText::Row &row, qsizetype rowLength, const QColor &color)
{
    // Must come first: it leaves formats covering every character, so that the loop below makes
    // the whole row bold and not just its highlighted parts.
    setForeground(row, rowLength, color);
    for (FormatRange &range : row.formats)
        range.format.setFontWeight(QFont::Bold);
}

/// A row tint replaces any earlier background of the row, including character backgrounds.
void setBackground(StyledText::Row &row, const QColor &color)
{
    row.background = color;
    // Character backgrounds lie above the row's, so one left in place would hide the new tint.
    for (FormatRange &range : row.formats) {
        if (range.format.hasProperty(QTextFormat::BackgroundBrush))
            range.format.clearBackground();
    }
}

/// Gives the characters of the ranges (clamped to the row) the background, beneath their colours
/// and above the row tint, splitting the row's formats where a range begins or ends.
void markCharacters(StyledText::Row &row, qsizetype rowLength,
                    const QList<SideBySideDocument::ChangeRange> &ranges, const QColor &color)
{
    QList<FormatRange> formats;
    formats.reserve(row.formats.size() + 2 * ranges.size() + 1);
    // Emits the stretch from start to end, cut at the changed ranges. A format over 4 to 10 with a
    // range of 6 to 8 becomes 4 to 6 as it was, 6 to 8 marked and 8 to 10 as it was. The ranges
    // must be in ascending order: position only moves forward, so a range lying wholly behind it
    // is skipped.
    const auto append = [&](qsizetype start, qsizetype end, const QTextCharFormat &format) {
        qsizetype position = start;
        for (const SideBySideDocument::ChangeRange &range : ranges) {
            const qsizetype from = std::max<qsizetype>(range.start, position);
            const qsizetype to = std::min<qsizetype>(range.end, end);
            if (to <= from)
                continue;
            // Unmarked text without a format needs no entry.
            if (from > position && !format.isEmpty())
                formats.append(FormatRange{int(position), int(from - position), format});
            QTextCharFormat marked = format;
            marked.setBackground(color);
            formats.append(FormatRange{int(from), int(to - from), marked});
            position = to;
        }
        if (end > position && !format.isEmpty())
            formats.append(FormatRange{int(position), int(end - position), format});
    };
    qsizetype position = 0;
    // Gaps between formats are passed through as well, with an empty format, so that changed
    // characters without syntax colour still get their mark.
    for (const FormatRange &range : std::as_const(row.formats)) {
        if (range.start > position)
            append(position, range.start, QTextCharFormat());
        append(range.start, range.start + range.length, range.format);
        position = range.start + range.length;
    }
    if (position < rowLength)
        append(position, rowLength, QTextCharFormat());
    row.formats = formats;
}

std::optional<QColor> rowKindForeground(SideBySideDocument::RowKind kind, Palette::Appearance appearance)
{
    using K = SideBySideDocument::RowKind;
    switch (kind) {
    case K::hunkBreak:
        return Palette::color(Palette::Color::tertiaryLabel, appearance);
    case K::placeholder:
        return Palette::color(Palette::Color::secondaryLabel, appearance);
    default:
        return std::nullopt;
    }
}

/// The 0-based indices of the first and last rows of the closed 1-based row range; rows below 1
/// count as row 1, and nothing for a range that starts after the last of `rowCount` rows.
std::optional<std::pair<qsizetype, qsizetype>> rowIndices(RowRange rows, qsizetype rowCount)
{
    const qsizetype first = std::max(1, rows.first);
    // A range that ends before it starts counts as its first row alone. With two rows, the range 0
    // to 3 gives the indices 0 and 1.
    const qsizetype last = std::max<qsizetype>(first, rows.last);
    if (rowCount == 0 || first > rowCount)
        return std::nullopt;
    return std::pair<qsizetype, qsizetype>{first - 1, std::min(last, rowCount) - 1};
}

} // namespace

namespace CodeStyling {

bool isWithinSizeLimit(QStringView text)
{
    // Every UTF-16 unit is at least one byte and at most three in UTF-8.
    if (text.size() > SizeLimits::highlightableText)
        return false;
    if (text.size() * 3 <= SizeLimits::highlightableText)
        return true;
    // Only lengths between a third of the limit and the limit itself get here, so the full count
    // is skipped for the rest.
    return Text::utf8Length(text) <= SizeLimits::highlightableText;
}

QColor composed(const QColor &below, const QColor &above)
{
    // The arguments swap places: composited() takes the upper colour first.
    return Contrast::composited(above, below);
}

ContentStyler::ContentStyler(const RenderRequest &request)
    : m_request(request)
    , m_isDark(request.appearance == Palette::Appearance::dark)
{
    const Palette::Appearance appearance = request.appearance;
    m_headerLabel = Palette::color(Palette::Color::label, appearance);
    m_headerBackground = Palette::color(Palette::Color::secondaryLabel, appearance, m_isDark ? 0.14 : 0.08);
    m_commentBackground = CodeTints::comment(appearance);
    m_focusBackground = CodeTints::focus(appearance);
    m_addedWordsBackground = CodeTints::changedWords(SideBySideDocument::RowKind::addition, appearance);
    m_deletedWordsBackground = CodeTints::changedWords(SideBySideDocument::RowKind::deletion, appearance);
    if (!request.commentedLineRanges.isEmpty() && !request.text.isEmpty()) {
        const qsizetype rowCount = LineEnds::rowCount(request.text);
        m_commented.resize(rowCount);
        for (const RowRange &range : request.commentedLineRanges) {
            // The end of fill() is exclusive, hence the + 1: rows 2 to 4 are indices 1 to 3 and
            // fill the bits from 1 up to, but not including, 4. Overlapping ranges simply set the
            // same bits again.
            if (const auto indices = rowIndices(range, rowCount))
                m_commented.fill(true, indices->first, indices->second + 1);
        }
    }
}

// Binary search by 1-based row, so the request's entries must be sorted by row; of several for one
// row, the first is used. The pointer leads into the request's own list.
const CodeChangedWords *ContentStyler::changedWords(int row) const
{
    const QList<CodeChangedWords> &words = m_request.changedWords;
    const auto found =
        std::lower_bound(words.cbegin(), words.cend(), row,
                         [](const CodeChangedWords &entry, int row) { return entry.row < row; });
    return found != words.cend() && found->row == row ? &*found : nullptr;
}

void ContentStyler::style(StyledText::Row &row, qsizetype index, const LineEnds::Row &range) const
{
    // A row that would begin at the very end of the text (after a final terminator, or the only
    // row of the empty text) holds no characters and takes no styling.
    if (range.start >= m_request.text.size())
        return;
    if (m_request.contentKind == CodeContentKind::diff) {
        const QList<SideBySideDocument::RowKind> &rowKinds = m_request.rowKinds;
        // Rows past the end of a non-empty list of kinds get no diff styling; reading the line's
        // prefix is only for requests without any kinds.
        if (index < rowKinds.size()) {
            const SideBySideDocument::RowKind kind = rowKinds.at(index);
            if (const std::optional<QColor> foreground = rowKindForeground(kind, m_request.appearance))
                setForeground(row, range.length, *foreground);
            if (const std::optional<QColor> background = CodeTints::row(kind, m_request.appearance))
                setBackground(row, *background);
            if (kind == SideBySideDocument::RowKind::addition
                || kind == SideBySideDocument::RowKind::deletion) {
                // The marks go on after the row tint, which would otherwise clear them.
                if (const CodeChangedWords *words = changedWords(index + 1))
                    markCharacters(row, range.length, words->ranges,
                                   kind == SideBySideDocument::RowKind::addition ? m_addedWordsBackground
                                                                                 : m_deletedWordsBackground);
            }
        } else if (rowKinds.isEmpty()) {
            const QStringView line = QStringView(m_request.text).mid(range.start, range.next() - range.start);
            if (ChangeSetDocument::isHeaderLine(line)) {
                setBoldLabelFont(row, range.length, m_headerLabel);
                setBackground(row, m_headerBackground);
            } else {
                const DiffLineStyle lineStyle(line, m_isDark);
                if (lineStyle.foreground)
                    setForeground(row, range.length, *lineStyle.foreground);
                if (lineStyle.background)
                    setBackground(row, *lineStyle.background);
            }
        }
    }
    // Also removes the changed-word marks of a commented row. The size check covers the empty bit
    // array of a render without comments.
    if (index < m_commented.size() && m_commented.testBit(index))
        setBackground(row, m_commentBackground);
    if (const auto &focus = m_request.focusedLineRange) {
        const qsizetype first = std::max(1, focus->first);
        const qsizetype last = std::max<qsizetype>(first, focus->last);
        // Compares 1-based rows; a focus range that ends before it starts tints its first row
        // alone.
        if (index + 1 >= first && index + 1 <= last)
            setBackground(row, m_focusBackground);
    }
}

} // namespace CodeStyling
