#include "highlighting/stylingpass.h"

#include "highlighting/codestyling.h"

#include <QElapsedTimer>
#include <algorithm>
#include <deque>

namespace {

using Piece = StylingPass::Piece;
using Request = SyntaxHighlighter::Request;

// Finished rows wait this long for company before they go to the view, unless they are in view.
constexpr qint64 deliveryIntervalMs = 30;
// Rows below the view that a first look at a file in view covers, so that small scrolls find
// them coloured.
constexpr int previewLookAheadRows = 40;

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

/// A result the caller can use for the text: nothing unless it has exactly the text's characters
/// and one row per row of it.
std::optional<StyledText> matching(std::optional<StyledText> result, QStringView text)
{
    if (!result || result->text != text || result->rows.size() != LineEnds::rowCount(text))
        return std::nullopt;
    return result;
}

/// The highlighted lines of one whole file version.
struct FileLines {
    StyledText styled;
    QList<LineEnds::Row> ranges;

    QStringView line(qsizetype index) const
    {
        const LineEnds::Row &range = ranges.at(index);
        return QStringView(styled.text).mid(range.start, range.length);
    }
};

/// The rows of a diff document with highlight spans, styled one segment (a file's span, or the
/// plain rows between spans) at a time: every row of a span is coloured as it appears in the
/// whole file its line map points into, or on its own when it does not match its file line.
class SpanStream : public SyntaxHighlighter::Stream {
public:
    SpanStream(const RenderRequest &request, StylingPass::Client &client)
        : m_request(request)
        , m_client(client)
        , m_styler(request)
    {
        cutSegments();
        m_sinceDelivery.start();
    }

    /// The row tints and changed-word marks come from the document, not from the highlighter:
    /// every row not yet styled goes with them, without syntax colours, while the highlighter
    /// works on the first file (or before it is even started), so that a slow or hung worker
    /// delays only the syntax colours. Rows outside every span are then finished.
    void deliverTints()
    {
        if (std::exchange(m_tintsDelivered, true))
            return;
        for (qsizetype i = 0; i < m_segments.size(); ++i) {
            const Segment &segment = m_segments.at(i);
            if (segment.done)
                continue;
            if (!segment.span) {
                finish(i, false);
                continue;
            }
            Piece piece{segment.lo - 1, QList<StyledText::Row>(segment.hi - segment.lo + 1)};
            for (int row = segment.lo; row <= segment.hi; ++row)
                m_styler.style(piece.rows[row - segment.lo], row - 1, ranges().at(row - 1));
            m_ready.append(std::move(piece));
        }
        deliver(false, true);
    }

    /// Without a highlighter every request yields nothing: the spans end up plain.
    void runWithoutHighlighter()
    {
        qsizetype index = 0;
        while (isWanted() && next())
            take(index++, std::nullopt);
    }

    void deliverRest()
    {
        if (isWanted())
            deliver(true, true);
    }

    std::optional<Request> next() override
    {
        while (m_queued.empty() && m_urgent.empty()) {
            const std::optional<qsizetype> segment = nearestWaitingSegment();
            if (!segment)
                return std::nullopt;
            start(*segment);
        }
        std::deque<Queued> &from = m_urgent.empty() ? m_queued : m_urgent;
        Queued queued = std::move(from.front());
        from.pop_front();
        m_tickets.append(queued.ticket);
        return std::move(queued.request);
    }

    void take(qsizetype index, std::optional<StyledText> result) override
    {
        const Ticket ticket = m_tickets.at(index);
        Segment &segment = m_segments[ticket.segment];
        switch (ticket.purpose) {
        case Purpose::primaryFile:
        case Purpose::secondaryFile: {
            const std::optional<QString> &text = ticket.purpose == Purpose::primaryFile
                                                     ? segment.span->primaryText
                                                     : segment.span->secondaryText;
            if (std::optional<StyledText> styled = matching(std::move(result), *text)) {
                FileLines lines{std::move(*styled), LineEnds::rows(*text)};
                (ticket.purpose == Purpose::primaryFile ? segment.primary : segment.secondary) =
                    std::move(lines);
            }
            if (--segment.waiting == 0)
                planRows(ticket.segment);
            break;
        }
        case Purpose::primaryPreview:
        case Purpose::secondaryPreview: {
            const QString &text = ticket.purpose == Purpose::primaryPreview ? segment.primaryPreviewText
                                                                            : segment.secondaryPreviewText;
            if (std::optional<StyledText> styled = matching(std::move(result), text)) {
                FileLines lines{std::move(*styled), LineEnds::rows(text)};
                (ticket.purpose == Purpose::primaryPreview ? segment.primaryPreview
                                                           : segment.secondaryPreview) = std::move(lines);
            }
            if (--segment.previewsWaiting == 0)
                deliverPreview(ticket.segment);
            break;
        }
        case Purpose::row:
        case Purpose::block:
            segment.alone.insert(ticket.row, std::move(result));
            if (--segment.waiting == 0)
                finish(ticket.segment, true);
            break;
        }
    }

    bool isWanted() const override { return m_client.isWanted(); }
    // A review waits for its colours rather than staying plain after a worker died.
    bool waitsForWorkers() const override { return true; }
    void heldUp(bool isHeldUp) override { m_client.highlighterHeldUp(isHeldUp); }
    void lostToWorker(qsizetype) override
    {
        if (!std::exchange(m_coloursLost, true))
            m_client.coloursLost();
    }
    qsizetype expectedCharacters() const override { return m_expectedCharacters; }
    // What the rows in view do not need waits until their file is with the highlighter.
    void whileWaiting() override
    {
        if (isWanted())
            deliverTints();
    }

private:
    enum class Purpose { primaryFile, secondaryFile, primaryPreview, secondaryPreview, row, block };
    struct Ticket {
        qsizetype segment = 0;
        Purpose purpose = Purpose::row;
        int row = 0; // for a single row: the 1-based row; for a block: its first row
    };
    struct Queued {
        Request request;
        Ticket ticket;
    };
    enum class Source { plain, primary, secondary, alone };
    struct RowPlan {
        Source source = Source::plain;
        qsizetype fileLine = 0; // 0-based line of the file, for primary and secondary
    };
    struct Segment {
        int lo = 0; // rows, 1-based, inclusive
        int hi = 0;
        const CodeHighlightSpan *span = nullptr; // none: plain rows
        bool started = false;
        bool done = false;
        int waiting = 0; // requests handed out or queued and not yet answered
        std::optional<FileLines> primary;
        std::optional<FileLines> secondary;
        QList<RowPlan> plans;                        // rows lo … hi
        QHash<int, std::optional<StyledText>> alone; // by row (a block: by its first row)
        bool asBlock = false;
        // A first look at a file in view: the file versions up to the rows needed, highlighted
        // before the whole versions, so that the rows in view are coloured at once.
        QString primaryPreviewText;
        QString secondaryPreviewText;
        std::optional<FileLines> primaryPreview;
        std::optional<FileLines> secondaryPreview;
        int previewsWaiting = 0;
        int previewHi = 0; // the last row the preview colours
    };

    static Segment makeSegment(int lo, int hi, const CodeHighlightSpan *span)
    {
        Segment segment;
        segment.lo = lo;
        segment.hi = hi;
        segment.span = span;
        return segment;
    }

    /// Where every row lies; made on first use, as it takes a while for a large text.
    const QList<LineEnds::Row> &ranges() const
    {
        // LineEnds::rows never returns an empty list.
        if (m_ranges.isEmpty())
            m_ranges = LineEnds::rows(m_request.text);
        return m_ranges;
    }

    QStringView rowText(int row) const
    {
        const LineEnds::Row &range = ranges().at(row - 1);
        return QStringView(m_request.text).mid(range.start, range.length);
    }

    QStringView segmentText(const Segment &segment) const
    {
        const qsizetype start = ranges().at(segment.lo - 1).start;
        return QStringView(m_request.text).mid(start, ranges().at(segment.hi - 1).end() - start);
    }

    /// Spans sorted by their first row (input order among equal starts); a span overlapping an
    /// earlier one begins after it, and one wholly covered or beyond the text is dropped. The
    /// rows between spans are plain segments.
    void cutSegments()
    {
        QList<const CodeHighlightSpan *> sorted;
        for (const CodeHighlightSpan &span : m_request.highlightSpans)
            sorted.append(&span);
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const auto *a, const auto *b) { return a->startLine < b->startLine; });
        const int rowCount = int(LineEnds::rowCount(m_request.text));
        int next = 1;
        for (const CodeHighlightSpan *span : std::as_const(sorted)) {
            const int lo = std::max(span->startLine, next);
            const int hi = std::min(span->endLine, rowCount);
            if (hi < lo)
                continue;
            if (next < span->startLine)
                m_segments.append(makeSegment(next, lo - 1, nullptr));
            m_segments.append(makeSegment(lo, hi, span));
            for (const std::optional<QString> &text : {span->primaryText, span->secondaryText}) {
                if (text)
                    m_expectedCharacters += text->size();
            }
            next = hi + 1;
        }
        if (next <= rowCount)
            m_segments.append(makeSegment(next, rowCount, nullptr));
    }

    /// The span segment not yet started that lies nearest the rows in view; below the view
    /// counts nearer than above it, as reading goes down.
    std::optional<qsizetype> nearestWaitingSegment() const
    {
        const auto [first, last] = m_client.visibleRows();
        std::optional<qsizetype> best;
        qint64 bestDistance = 0;
        for (qsizetype i = 0; i < m_segments.size(); ++i) {
            const Segment &segment = m_segments.at(i);
            if (segment.started || !segment.span)
                continue;
            const qint64 distance = segment.hi < first  ? qint64(first - segment.hi) * 2
                                    : segment.lo > last ? qint64(segment.lo - last)
                                                        : 0;
            if (!best || distance < bestDistance) {
                best = i;
                bestDistance = distance;
            }
        }
        return best;
    }

    void start(qsizetype index)
    {
        Segment &segment = m_segments[index];
        segment.started = true;
        // Each whole file version is highlighted once for all the rows of the span.
        const auto requestFile = [&](const std::optional<QString> &text, Purpose purpose) {
            if (!text || !CodeStyling::isWithinSizeLimit(*text))
                return;
            m_queued.push_back(Queued{Request{*text, segment.span->language}, Ticket{index, purpose}});
            ++segment.waiting;
        };
        requestFile(segment.span->primaryText, Purpose::primaryFile);
        requestFile(segment.span->secondaryText, Purpose::secondaryFile);
        if (segment.waiting == 0)
            planRows(index);
        else
            requestPreview(index);
    }

    /// When the rows in view lie early in a long file, the beginning of each file version up to
    /// them goes to the highlighter first: highlighting reads a text from its start, so those
    /// rows come out as in the whole file, only much sooner.
    void requestPreview(qsizetype index)
    {
        Segment &segment = m_segments[index];
        const auto [first, last] = m_client.visibleRows();
        const int lo = std::max(segment.lo, first);
        const int hi = std::min(segment.hi, last + previewLookAheadRows);
        if (lo > hi || lo > last)
            return;
        const auto request = [&](const std::optional<QString> &text, const QList<std::optional<int>> &lineMap,
                                 QString &prefix, Purpose purpose) {
            if (!text || !CodeStyling::isWithinSizeLimit(*text))
                return;
            int lines = 0;
            for (int row = lo; row <= hi && row - 1 < lineMap.size(); ++row)
                lines = std::max(lines, lineMap.at(row - 1).value_or(0));
            if (lines < 1)
                return;
            // The versions' lines up to the last one needed, with its terminator.
            qsizetype end = 0;
            for (int line = 0; line < lines && end < text->size(); ++line) {
                const qsizetype newline = text->indexOf(u'\n', end);
                end = newline < 0 ? text->size() : newline + 1;
            }
            // Not worth a second request unless much shorter than the whole version.
            if (end * 2 > text->size())
                return;
            prefix = text->left(end);
            m_urgent.push_back(Queued{Request{prefix, segment.span->language}, Ticket{index, purpose}});
            ++segment.previewsWaiting;
        };
        request(segment.span->primaryText, m_request.primaryLineMap, segment.primaryPreviewText,
                Purpose::primaryPreview);
        request(segment.span->secondaryText, m_request.secondaryLineMap, segment.secondaryPreviewText,
                Purpose::secondaryPreview);
        segment.previewHi = hi;
    }

    /// Hands over the rows of the preview, unless the whole segment is done already; rows that
    /// the preview cannot colour wait, unstyled, for the whole segment.
    void deliverPreview(qsizetype index)
    {
        Segment &segment = m_segments[index];
        if (!segment.done && (segment.primaryPreview || segment.secondaryPreview)) {
            Piece piece{segment.lo - 1, QList<StyledText::Row>(segment.previewHi - segment.lo + 1)};
            for (int row = segment.lo; row <= segment.previewHi; ++row) {
                StyledText::Row &out = piece.rows[row - segment.lo];
                const QStringView chars = rowText(row);
                if (chars.isEmpty()) {
                } else if (const auto k =
                               matchingLine(segment.primaryPreview, m_request.primaryLineMap, row, chars)) {
                    out.formats = segment.primaryPreview->styled.rows.at(*k).formats;
                } else if (const auto k = matchingLine(segment.secondaryPreview, m_request.secondaryLineMap,
                                                       row, chars)) {
                    out.formats = segment.secondaryPreview->styled.rows.at(*k).formats;
                }
                m_styler.style(out, row - 1, ranges().at(row - 1));
            }
            m_ready.append(std::move(piece));
            deliver(false, true);
        }
        segment.primaryPreview.reset();
        segment.secondaryPreview.reset();
        segment.primaryPreviewText.clear();
        segment.secondaryPreviewText.clear();
    }

    std::optional<qsizetype> matchingLine(const std::optional<FileLines> &file,
                                          const QList<std::optional<int>> &lineMap, int row,
                                          QStringView chars) const
    {
        if (!file || row - 1 >= lineMap.size())
            return std::nullopt;
        const std::optional<int> k = lineMap.at(row - 1);
        if (!k || *k < 1 || file->ranges.size() < *k || file->line(*k - 1) != chars)
            return std::nullopt;
        return *k - 1;
    }

    /// Decides for every row where its colours come from; rows that must be highlighted on their
    /// own go to the highlighter before any other file, so that the segment completes.
    void planRows(qsizetype index)
    {
        Segment &segment = m_segments[index];
        const auto requestAlone = [&](QStringView text, Purpose purpose, int row) {
            m_urgent.push_back(
                Queued{Request{text.toString(), segment.span->language}, Ticket{index, purpose, row}});
            ++segment.waiting;
        };
        if (!segment.primary && !segment.secondary) {
            // No file to take the rows from: the segment is highlighted as one block.
            segment.asBlock = true;
            const QStringView block = segmentText(segment);
            if (CodeStyling::isWithinSizeLimit(block))
                requestAlone(block, Purpose::block, segment.lo);
        } else {
            segment.plans.resize(segment.hi - segment.lo + 1);
            for (int row = segment.lo; row <= segment.hi; ++row) {
                const QStringView chars = rowText(row);
                RowPlan &plan = segment.plans[row - segment.lo];
                if (chars.isEmpty())
                    continue;
                if (const auto k = matchingLine(segment.primary, m_request.primaryLineMap, row, chars))
                    plan = RowPlan{Source::primary, *k};
                else if (const auto k =
                             matchingLine(segment.secondary, m_request.secondaryLineMap, row, chars))
                    plan = RowPlan{Source::secondary, *k};
                else if (CodeStyling::isWithinSizeLimit(chars)) {
                    plan = RowPlan{Source::alone, 0};
                    requestAlone(chars, Purpose::row, row);
                }
            }
        }
        if (segment.waiting == 0)
            finish(index, true);
    }

    /// The rows of a finished segment, styled, go to the pieces waiting for delivery.
    void finish(qsizetype index, bool mayDeliver)
    {
        Segment &segment = m_segments[index];
        segment.started = true;
        segment.done = true;
        Piece piece{segment.lo - 1, QList<StyledText::Row>(segment.hi - segment.lo + 1)};
        const auto usable = [&](int row, QStringView text) -> const StyledText * {
            const auto it = segment.alone.constFind(row);
            if (it == segment.alone.constEnd() || !*it || it->value().text != text)
                return nullptr;
            return &it->value();
        };
        if (segment.asBlock) {
            const QStringView block = segmentText(segment);
            if (const StyledText *styled = usable(segment.lo, block);
                styled && styled->rows.size() == piece.rows.size())
                piece.rows = styled->rows;
        } else if (segment.span) {
            for (int row = segment.lo; row <= segment.hi; ++row) {
                const RowPlan &plan = segment.plans.at(row - segment.lo);
                StyledText::Row &out = piece.rows[row - segment.lo];
                switch (plan.source) {
                case Source::primary:
                    out.formats = segment.primary->styled.rows.at(plan.fileLine).formats;
                    break;
                case Source::secondary:
                    out.formats = segment.secondary->styled.rows.at(plan.fileLine).formats;
                    break;
                case Source::alone:
                    if (const StyledText *styled = usable(row, rowText(row)))
                        out.formats = styled->rows.constFirst().formats;
                    break;
                case Source::plain:
                    break;
                }
            }
        }
        for (int row = segment.lo; row <= segment.hi; ++row)
            m_styler.style(piece.rows[row - segment.lo], row - 1, ranges().at(row - 1));
        // The file texts are large and no longer needed.
        segment.primary.reset();
        segment.secondary.reset();
        segment.alone.clear();
        segment.plans.clear();

        m_ready.append(std::move(piece));
        if (!mayDeliver)
            return;
        const auto [first, last] = m_client.visibleRows();
        const bool inView = segment.lo <= last && segment.hi >= first;
        deliver(false, inView);
    }

    void deliver(bool isLast, bool now)
    {
        if (!isLast && (m_ready.isEmpty() || !(now || m_sinceDelivery.elapsed() >= deliveryIntervalMs)))
            return;
        m_client.deliver(std::exchange(m_ready, {}), isLast);
        m_sinceDelivery.restart();
    }

    const RenderRequest &m_request;
    StylingPass::Client &m_client;
    CodeStyling::ContentStyler m_styler;
    mutable QList<LineEnds::Row> m_ranges;
    QList<Segment> m_segments;
    std::deque<Queued> m_queued; // whole files
    std::deque<Queued> m_urgent; // first looks, and rows and blocks that complete a started segment
    QList<Ticket> m_tickets;     // by request index
    qsizetype m_expectedCharacters = 0;
    QList<Piece> m_ready;
    QElapsedTimer m_sinceDelivery;
    bool m_tintsDelivered = false;
    bool m_coloursLost = false;
};

/// Every row of the text, from `base` where it fits the text, styled.
Piece styledRows(const RenderRequest &request, const std::optional<StyledText> &base)
{
    const QList<LineEnds::Row> ranges = LineEnds::rows(request.text);
    Piece piece{0, base ? base->rows : QList<StyledText::Row>(ranges.size())};
    const CodeStyling::ContentStyler styler(request);
    for (qsizetype i = 0; i < ranges.size(); ++i)
        styler.style(piece.rows[i], i, ranges.at(i));
    return piece;
}

} // namespace

void StylingPass::run(const RenderRequest &request, std::unique_ptr<SyntaxHighlighter> &highlighter,
                      Client &client)
{
    if (request.contentKind == CodeContentKind::source) {
        // A source file is highlighted whole: its constructs span rows.
        std::optional<StyledText> base;
        // The comment and focus backgrounds do not wait for the highlighter.
        if (!request.commentedLineRanges.isEmpty() || request.focusedLineRange)
            client.deliver({styledRows(request, std::nullopt)}, false);
        if (CodeStyling::isWithinSizeLimit(request.text)) {
            if (SyntaxHighlighter *h = preparedHighlighter(highlighter, request.themeName())) {
                base = matching(h->highlight(request.text, request.language), request.text);
                // Without a language the first attempt already was automatic detection.
                if (!base && request.language && client.isWanted())
                    base = matching(h->highlight(request.text, std::nullopt), request.text);
            }
        }
        if (client.isWanted())
            client.deliver({styledRows(request, base)}, true);
        return;
    }
    if (request.highlightSpans.isEmpty()) {
        // A diff document is never highlighted as a whole; only its spans are.
        client.deliver({styledRows(request, std::nullopt)}, true);
        return;
    }
    SpanStream stream(request, client);
    // Starting a worker can take seconds, or fail only after them.
    if (!highlighter)
        stream.deliverTints();
    if (SyntaxHighlighter *h = preparedHighlighter(highlighter, request.themeName())) {
        h->highlightStream(stream);
    } else {
        stream.deliverTints();
        stream.runWithoutHighlighter();
    }
    if (client.isWanted())
        stream.deliverTints();
    stream.deliverRest();
}

StyledText StylingPass::styleAll(const RenderRequest &request,
                                 std::unique_ptr<SyntaxHighlighter> &highlighter)
{
    class Collector : public Client {
    public:
        explicit Collector(const QString &text)
            : styled(StyledText::plain(text))
        {
        }
        RowRange visibleRows() const override { return {1, 1}; }
        bool isWanted() const override { return true; }
        void deliver(QList<Piece> pieces, bool) override
        {
            for (Piece &piece : pieces)
                std::move(piece.rows.begin(), piece.rows.end(), styled.rows.begin() + piece.firstRow);
        }
        StyledText styled;
    };
    Collector collector(request.text);
    run(request, highlighter, collector);
    return std::move(collector.styled);
}
