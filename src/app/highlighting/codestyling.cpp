#include "highlighting/codestyling.h"

#include "documents/changesetdocument.h"
#include "highlighting/difflinestyle.h"

#include <algorithm>

namespace {

using FormatRange = QTextLayout::FormatRange;
using RowRange = StyledText::RowRange;

/// The highlighter of the slot, created on first use; tolerant and in the theme.
SyntaxHighlighter *preparedHighlighter(std::unique_ptr<SyntaxHighlighter> &slot, const QString &themeName)
{
    if (!slot)
        slot = SyntaxHighlighter::create();
    if (!slot)
        return nullptr;
    slot->setIgnoreIllegals(true);
    slot->setTheme(themeName); // an unknown theme keeps the previous one
    return slot.get();
}

/// Highlighted text takes the view's font: a theme's bold and italic do not survive, only its
/// colours do.
void applyViewFont(StyledText &styled)
{
    for (StyledText::Row &row : styled.rows) {
        for (FormatRange &range : row.formats) {
            if (range.format.hasProperty(QTextFormat::FontWeight)
                || range.format.hasProperty(QTextFormat::FontItalic)) {
                range.format.clearProperty(QTextFormat::FontWeight);
                range.format.clearProperty(QTextFormat::FontItalic);
            }
        }
    }
}

/// A line of the text split at LF only (a CR before the LF stays in the line).
struct Line {
    qsizetype start = 0;
    qsizetype length = 0;
};

QList<Line> splitAtLineFeeds(const QString &text)
{
    QList<Line> lines;
    qsizetype start = 0;
    for (;;) {
        const qsizetype newline = text.indexOf(u'\n', start);
        if (newline < 0) {
            lines.append(Line{start, text.size() - start});
            return lines;
        }
        lines.append(Line{start, newline - start});
        start = newline + 1;
    }
}

struct Segment {
    int lo = 0; // rows, 1-based, inclusive
    int hi = 0;
    const CodeHighlightSpan *span = nullptr; // none: plain
};

/// The highlighted lines of one whole file version.
struct FileLines {
    StyledText styled;
    QList<RowRange> ranges;

    QStringView line(qsizetype index) const
    {
        const RowRange &range = ranges.at(index);
        return QStringView(styled.text).mid(range.start, range.length);
    }
};

/// The rows of the text that the line ranges of the platform visit: a row that would begin at
/// the very end of the text (after a final terminator, or the only row of the empty text) is not
/// one of them.
qsizetype walkedRowCount(const QList<RowRange> &ranges, qsizetype textLength)
{
    qsizetype count = ranges.size();
    while (count > 0 && ranges.at(count - 1).start >= textLength)
        --count;
    return count;
}

/// The 0-based indices of the first and last rows of the closed 1-based row range.
std::optional<std::pair<qsizetype, qsizetype>> rowIndices(std::pair<int, int> lineRange, qsizetype rowCount)
{
    const qsizetype first = std::max(1, lineRange.first);
    const qsizetype last = std::max<qsizetype>(first, lineRange.second);
    if (rowCount == 0 || first > rowCount)
        return std::nullopt;
    return std::pair<qsizetype, qsizetype>{first - 1, std::min(last, rowCount) - 1};
}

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
        range.format.setForeground(color);
        formats.append(range);
        position = range.start + range.length;
    }
    if (position < rowLength)
        formats.append(FormatRange{int(position), int(rowLength - position), gapFormat});
    row.formats = formats;
}

void setBoldLabelFont(StyledText::Row &row, qsizetype rowLength, const QColor &color)
{
    // The header font replaces whatever font the row had: bold, upright.
    setForeground(row, rowLength, color);
    for (FormatRange &range : row.formats) {
        range.format.setFontWeight(QFont::Bold);
        range.format.setFontItalic(false);
    }
}

/// A row tint replaces any earlier background of the row, including character backgrounds.
void setBackground(StyledText::Row &row, const QColor &color)
{
    row.background = color;
    for (FormatRange &range : row.formats) {
        if (range.format.hasProperty(QTextFormat::BackgroundBrush))
            range.format.clearBackground();
    }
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

std::optional<QColor> rowKindBackground(SideBySideDocument::RowKind kind, Palette::Appearance appearance)
{
    using K = SideBySideDocument::RowKind;
    using C = Palette::Color;
    const bool dark = appearance == Palette::Appearance::dark;
    const auto tint = [&](C color, qreal darkAlpha, qreal lightAlpha) {
        return Palette::color(color, appearance, dark ? darkAlpha : lightAlpha);
    };
    switch (kind) {
    case K::fileHeader:
        return tint(C::secondaryLabel, 0.05, 0.03);
    case K::hunkBreak:
        return tint(C::secondaryLabel, 0.06, 0.04);
    case K::addition:
        return tint(C::green, 0.15, 0.10);
    case K::deletion:
        return tint(C::red, 0.16, 0.10);
    case K::filler:
        return tint(C::secondaryLabel, 0.07, 0.045);
    case K::context:
    case K::placeholder:
    case K::blank:
        return std::nullopt;
    }
    return std::nullopt;
}

/// Collects the pieces of a result: its characters and their formats as offsets into it.
class ResultBuilder {
public:
    explicit ResultBuilder(qsizetype capacity) { m_text.reserve(capacity); }

    void appendPlain(QStringView piece) { m_text.append(piece); }

    void appendStyledRow(const StyledText &source, const RowRange &range, qsizetype rowIndex)
    {
        const qsizetype base = m_text.size();
        m_text.append(QStringView(source.text).mid(range.start, range.length));
        for (const FormatRange &format : source.rows.at(rowIndex).formats)
            m_formats.append(FormatRange{int(base + format.start), format.length, format.format});
    }

    void appendStyled(const StyledText &source)
    {
        const QList<RowRange> ranges = StyledText::rowRanges(source.text);
        const qsizetype base = m_text.size();
        m_text.append(source.text);
        for (qsizetype row = 0; row < ranges.size() && row < source.rows.size(); ++row) {
            for (const FormatRange &format : source.rows.at(row).formats)
                m_formats.append(FormatRange{int(base + ranges.at(row).start + format.start), format.length,
                                             format.format});
        }
    }

    const QString &text() const { return m_text; }
    StyledText result() const { return StyledText::fromFormats(m_text, m_formats); }

private:
    QString m_text;
    QList<FormatRange> m_formats;
};

} // namespace

namespace CodeStyling {

QString themeName(Palette::Appearance appearance)
{
    return appearance == Palette::Appearance::dark ? QStringLiteral("github-dark") : QStringLiteral("github");
}

bool isWithinSizeLimit(QStringView text)
{
    // Every UTF-16 unit is at least one byte and at most three in UTF-8.
    if (text.size() > highlightByteLimit)
        return false;
    if (text.size() * 3 <= highlightByteLimit)
        return true;
    qsizetype bytes = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // A surrogate pair is four bytes, two per unit; a lone surrogate becomes U+FFFD (three).
        bytes += u < 0x80 ? 1 : u < 0x800 ? 2 : QChar::isSurrogate(u) ? 2 : 3;
        if (bytes > highlightByteLimit)
            return false;
    }
    return true;
}

std::optional<StyledText> highlightedSourceText(const QString &text, const std::optional<QString> &language,
                                                const QString &themeName,
                                                std::unique_ptr<SyntaxHighlighter> &highlighter)
{
    if (!isWithinSizeLimit(text))
        return std::nullopt;
    SyntaxHighlighter *h = preparedHighlighter(highlighter, themeName);
    if (!h)
        return std::nullopt;
    std::optional<StyledText> result = h->highlight(text, language);
    // Without a language the first attempt already was automatic detection.
    if (!result && language)
        result = h->highlight(text, std::nullopt);
    if (!result)
        return std::nullopt;
    applyViewFont(*result);
    return result;
}

std::optional<StyledText> spanHighlightedString(const QString &text, const QList<CodeHighlightSpan> &spans,
                                                const QList<std::optional<int>> &primaryLineMap,
                                                const QList<std::optional<int>> &secondaryLineMap,
                                                const QString &themeName,
                                                std::unique_ptr<SyntaxHighlighter> &highlighter)
{
    SyntaxHighlighter *h = preparedHighlighter(highlighter, themeName);
    if (!h)
        return std::nullopt;

    const QList<Line> lines = splitAtLineFeeds(text);
    const int lineCount = int(lines.size());
    const auto rowText = [&](int row) {
        return QStringView(text).mid(lines.at(row - 1).start, lines.at(row - 1).length);
    };
    const auto segmentText = [&](const Segment &segment) {
        const qsizetype start = lines.at(segment.lo - 1).start;
        const qsizetype end = lines.at(segment.hi - 1).start + lines.at(segment.hi - 1).length;
        return QStringView(text).mid(start, end - start);
    };

    QList<const CodeHighlightSpan *> sorted;
    sorted.reserve(spans.size());
    for (const CodeHighlightSpan &span : spans)
        sorted.append(&span);
    std::stable_sort(
        sorted.begin(), sorted.end(),
        [](const CodeHighlightSpan *a, const CodeHighlightSpan *b) { return a->startLine < b->startLine; });

    QList<Segment> segments;
    int next = 1;
    for (const CodeHighlightSpan *span : std::as_const(sorted)) {
        const int lo = std::max(span->startLine, next);
        const int hi = std::min(span->endLine, lineCount);
        if (hi < lo)
            continue;
        if (next < span->startLine)
            segments.append(Segment{next, lo - 1, nullptr});
        segments.append(Segment{lo, hi, span});
        next = hi + 1;
    }
    if (next <= lineCount)
        segments.append(Segment{next, lineCount, nullptr});

    // Every whole file version is highlighted once, all of them in one batch so that the
    // highlighter can spread them over its workers.
    QList<SyntaxHighlighter::Request> fileRequests;
    struct FileSlots {
        qsizetype primary = -1;
        qsizetype secondary = -1;
    };
    QList<FileSlots> fileSlots(segments.size());
    const auto requestFile = [&](const std::optional<QString> &fileText,
                                 const QString &language) -> qsizetype {
        if (!fileText || !isWithinSizeLimit(*fileText))
            return -1;
        fileRequests.append(SyntaxHighlighter::Request{*fileText, language});
        return fileRequests.size() - 1;
    };
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (const CodeHighlightSpan *span = segments.at(i).span) {
            fileSlots[i].primary = requestFile(span->primaryText, span->language);
            fileSlots[i].secondary = requestFile(span->secondaryText, span->language);
        }
    }
    const QList<std::optional<StyledText>> fileResults = h->highlightAll(fileRequests);
    QList<std::optional<FileLines>> files(fileRequests.size());
    for (qsizetype i = 0; i < fileRequests.size(); ++i) {
        const std::optional<StyledText> &result = fileResults.at(i);
        if (!result || result->text != fileRequests.at(i).text)
            continue;
        FileLines fileLines{*result, StyledText::rowRanges(result->text)};
        if (fileLines.styled.rows.size() != fileLines.ranges.size())
            continue;
        applyViewFont(fileLines.styled);
        files[i] = std::move(fileLines);
    }
    // The highlighted file of a slot; none for a file without a request or a result.
    const auto highlightedFile = [&](qsizetype slot) -> const FileLines * {
        return slot >= 0 && files.at(slot) ? &*files.at(slot) : nullptr;
    };

    // Decide for every row where its colours come from; rows and blocks that must be
    // highlighted on their own go into a second batch.
    enum class Source { plain, primary, secondary, alone };
    struct RowPlan {
        Source source = Source::plain;
        qsizetype fileLine = 0; // 0-based line of the file, for primary and secondary
        qsizetype request = -1; // for alone
    };
    QList<RowPlan> plans(lineCount);
    QList<SyntaxHighlighter::Request> aloneRequests;
    QList<qsizetype> blockRequest(segments.size(), -1);
    const auto matches = [&](const FileLines *fileLines, const QList<std::optional<int>> &lineMap, int row,
                             QStringView rowChars) -> std::optional<qsizetype> {
        if (!fileLines || row - 1 >= lineMap.size())
            return std::nullopt;
        const std::optional<int> k = lineMap.at(row - 1);
        if (!k || *k < 1 || fileLines->ranges.size() < *k || fileLines->line(*k - 1) != rowChars)
            return std::nullopt;
        return *k - 1;
    };
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const Segment &segment = segments.at(i);
        if (!segment.span)
            continue;
        const FileLines *primary = highlightedFile(fileSlots.at(i).primary);
        const FileLines *secondary = highlightedFile(fileSlots.at(i).secondary);
        if (!primary && !secondary) {
            const QStringView block = segmentText(segment);
            if (isWithinSizeLimit(block)) {
                blockRequest[i] = aloneRequests.size();
                aloneRequests.append(SyntaxHighlighter::Request{block.toString(), segment.span->language});
            }
            continue;
        }
        for (int row = segment.lo; row <= segment.hi; ++row) {
            const QStringView chars = rowText(row);
            RowPlan &plan = plans[row - 1];
            if (chars.isEmpty())
                continue;
            if (const auto k = matches(primary, primaryLineMap, row, chars)) {
                plan = RowPlan{Source::primary, *k, -1};
            } else if (const auto k = matches(secondary, secondaryLineMap, row, chars)) {
                plan = RowPlan{Source::secondary, *k, -1};
            } else if (isWithinSizeLimit(chars)) {
                plan = RowPlan{Source::alone, 0, aloneRequests.size()};
                aloneRequests.append(SyntaxHighlighter::Request{chars.toString(), segment.span->language});
            }
        }
    }
    QList<std::optional<StyledText>> aloneResults = h->highlightAll(aloneRequests);
    for (qsizetype i = 0; i < aloneResults.size(); ++i) {
        std::optional<StyledText> &result = aloneResults[i];
        if (result && result->text != aloneRequests.at(i).text)
            result.reset();
        if (result)
            applyViewFont(*result);
    }

    ResultBuilder builder(text.size());
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const Segment &segment = segments.at(i);
        if (i > 0)
            builder.appendPlain(u"\n");
        if (!segment.span) {
            builder.appendPlain(segmentText(segment));
            continue;
        }
        const FileLines *primary = highlightedFile(fileSlots.at(i).primary);
        const FileLines *secondary = highlightedFile(fileSlots.at(i).secondary);
        if (!primary && !secondary) {
            // The segment went to the highlighter as one block, if it was not too large.
            const qsizetype request = blockRequest.at(i);
            if (request >= 0 && aloneResults.at(request))
                builder.appendStyled(*aloneResults.at(request));
            else
                builder.appendPlain(segmentText(segment));
            continue;
        }
        for (int row = segment.lo; row <= segment.hi; ++row) {
            if (row > segment.lo)
                builder.appendPlain(u"\n");
            const RowPlan &plan = plans.at(row - 1);
            switch (plan.source) {
            case Source::primary:
            case Source::secondary: {
                const FileLines &file = *(plan.source == Source::primary ? primary : secondary);
                builder.appendStyledRow(file.styled, file.ranges.at(plan.fileLine), plan.fileLine);
                break;
            }
            case Source::alone:
                if (aloneResults.at(plan.request)) {
                    builder.appendStyled(*aloneResults.at(plan.request));
                    break;
                }
                builder.appendPlain(rowText(row));
                break;
            case Source::plain:
                builder.appendPlain(rowText(row));
                break;
            }
        }
    }
    if (builder.text() != text)
        return std::nullopt;
    return builder.result();
}

StyledText withContentStyling(StyledText styled, CodeContentKind contentKind,
                              const std::optional<std::pair<int, int>> &focusedLineRange,
                              const QList<std::pair<int, int>> &commentedLineRanges,
                              const QList<SideBySideDocument::RowKind> &rowKinds,
                              Palette::Appearance appearance)
{
    const bool dark = appearance == Palette::Appearance::dark;
    const QList<RowRange> ranges = StyledText::rowRanges(styled.text);
    if (styled.rows.size() != ranges.size())
        styled.rows.resize(ranges.size());
    const qsizetype rowCount = walkedRowCount(ranges, styled.text.size());

    if (contentKind == CodeContentKind::diff) {
        const QColor headerLabel = Palette::color(Palette::Color::label, appearance);
        const QColor headerBackground =
            Palette::color(Palette::Color::secondaryLabel, appearance, dark ? 0.14 : 0.08);
        for (qsizetype i = 0; i < rowCount; ++i) {
            const RowRange &range = ranges.at(i);
            StyledText::Row &row = styled.rows[i];
            if (i < rowKinds.size()) {
                const SideBySideDocument::RowKind kind = rowKinds.at(i);
                if (const std::optional<QColor> foreground = rowKindForeground(kind, appearance))
                    setForeground(row, range.length, *foreground);
                if (const std::optional<QColor> background = rowKindBackground(kind, appearance))
                    setBackground(row, *background);
            } else if (rowKinds.isEmpty()) {
                const QStringView line =
                    QStringView(styled.text).mid(range.start, range.length + range.terminatorLength);
                if (ChangeSetDocument::isHeaderLine(line)) {
                    setBoldLabelFont(row, range.length, headerLabel);
                    setBackground(row, headerBackground);
                    continue;
                }
                const DiffLineStyle style(line, dark);
                if (style.foreground)
                    setForeground(row, range.length, *style.foreground);
                if (style.background)
                    setBackground(row, *style.background);
            }
        }
    }

    const auto tintRows = [&](std::pair<int, int> lineRange, const QColor &color) {
        const auto indices = rowIndices(lineRange, rowCount);
        if (!indices)
            return;
        for (qsizetype i = indices->first; i <= indices->second; ++i)
            setBackground(styled.rows[i], color);
    };
    const QColor commentColor = Palette::color(Palette::Color::teal, appearance, dark ? 0.26 : 0.17);
    if (!styled.text.isEmpty()) {
        for (const std::pair<int, int> &range : commentedLineRanges)
            tintRows(range, commentColor);
    }
    if (focusedLineRange)
        tintRows(*focusedLineRange, Palette::color(Palette::Color::yellow, appearance, dark ? 0.24 : 0.20));
    return styled;
}

std::optional<CharacterRange> characterRange(std::pair<int, int> lineRange, QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QList<RowRange> ranges = StyledText::rowRanges(text);
    const qsizetype rowCount = walkedRowCount(ranges, text.size());
    const qsizetype first = std::max(1, lineRange.first);
    const qsizetype last = std::max<qsizetype>(first, lineRange.second);
    if (first > rowCount)
        return std::nullopt;
    const qsizetype start = ranges.at(first - 1).start;
    qsizetype end = text.size();
    if (last <= rowCount) {
        const RowRange &range = ranges.at(last - 1);
        end = range.start + range.length + range.terminatorLength;
    }
    return CharacterRange{start, end - start};
}

} // namespace CodeStyling
