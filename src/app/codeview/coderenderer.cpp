#include "codeview/coderenderer.h"

#include "background/backgroundtask.h"
#include "codeview/coderenderqueue.h"
#include "codeview/codetextarea.h"
#include "foundation/memoryrelease.h"
#include "highlighting/codestyling.h"

namespace {

quint64 packRows(RowRange rows)
{
    return (quint64(quint32(rows.first)) << 32) | quint32(rows.last);
}

RowRange unpackRows(quint64 packed)
{
    return {int(quint32(packed >> 32)), int(quint32(packed))};
}

} // namespace

/// The styling pass's view of its renderer, living on the render queue: the generation it
/// styles for, the rows in view and the way back to the main thread.
struct CodeRenderer::Pass : StylingPass::Client {
    QPointer<CodeRenderer> renderer;
    quint64 generation = 0;
    const CodeRenderQueue::Worker &worker;
    std::shared_ptr<std::atomic<quint64>> visible;
    // The rows of a new text, made here and sent with the first delivery; −1 when the view has
    // them already.
    qsizetype freshRowCount = -1;

    Pass(QPointer<CodeRenderer> renderer, quint64 generation, const CodeRenderQueue::Worker &worker,
         std::shared_ptr<std::atomic<quint64>> visible, qsizetype freshRowCount)
        : renderer(std::move(renderer))
        , generation(generation)
        , worker(worker)
        , visible(std::move(visible))
        , freshRowCount(freshRowCount)
    {
    }
    RowRange visibleRows() const override { return unpackRows(visible->load()); }
    bool isWanted() const override { return worker.isCurrent(generation); }
    void deliver(QList<StylingPass::Piece> pieces, bool isLast) override
    {
        std::shared_ptr<StyledTextApplier::FreshRows> fresh;
        if (freshRowCount >= 0) {
            fresh = std::make_shared<StyledTextApplier::FreshRows>(
                StyledTextApplier::freshRows(std::exchange(freshRowCount, -1)));
        }
        callOnMainThread(renderer, [generation = generation, pieces = std::move(pieces), isLast,
                                    fresh = std::move(fresh)](CodeRenderer *self) mutable {
            self->receive(generation, std::move(pieces), isLast, std::move(fresh));
        });
    }
    void coloursLost() override
    {
        callOnMainThread(renderer, [generation = generation](CodeRenderer *self) {
            if (generation == self->m_renderID)
                self->m_coloursLostGeneration = generation;
        });
    }
    void highlighterHeldUp(bool isHeldUp) override
    {
        callOnMainThread(renderer, [generation = generation, isHeldUp](CodeRenderer *self) {
            self->setHighlighterHeldUp(generation, isHeldUp);
        });
    }
};

CodeRenderer::CodeRenderer(CodeTextArea *textArea, QObject *parent)
    : QObject(parent)
    , m_textArea(textArea)
    , m_queue(std::make_unique<CodeRenderQueue>())
{
    textArea->setStyledTextApplier(&m_applier);
    m_queue->startHighlighter();
    m_restyleTimer.setSingleShot(true);
    connect(&m_restyleTimer, &QTimer::timeout, this, &CodeRenderer::restyle);
}

CodeRenderer::~CodeRenderer()
{
    if (m_textArea)
        m_textArea->setStyledTextApplier(nullptr);
}

CodeRenderer::Outcome CodeRenderer::render(const RenderRequest &request, const std::optional<RowEdit> &edit)
{
    if (m_request && *m_request == request)
        return {};
    const bool textChanged = !m_request || m_request->text != request.text;
    const bool fontChanged = !m_request || m_request->fontSize != request.fontSize;
    m_request = request;
    m_restyleTimer.stop(); // the new pass styles everything anyway
    const quint64 generation = ++m_renderID;
    m_queue->setCurrentGeneration(generation);

    if (m_textArea && textChanged && edit && !fontChanged) {
        // An edit moves styled rows: they must be there, even before the styling pass made them.
        if (!m_applier.hasRows())
            m_queue->release(m_applier.reset(m_textArea->rowCount()));
        if (m_textArea->editRows(request.text, *edit)) {
            m_queue->release(m_applier.replaceRows(*edit));
            styleInsertedRows(*edit);
            submit(request, generation);
            return {true, true, true};
        }
    }
    if (m_textArea && textChanged) {
        // The rows of the new text come with the styling pass's first delivery.
        m_queue->release(m_applier.clear());
        m_textArea->showText(request.text, CodeTextArea::viewFont(request.fontSize));
        ++m_textShowCount;
        emit textReplaced();
    } else if (m_textArea && fontChanged) {
        // Instant: formats carry colours and weight only, so they survive the new font.
        m_textArea->setFont(CodeTextArea::viewFont(request.fontSize));
    }
    submit(request, generation);
    return {true, textChanged};
}

CodeRenderer::Outcome CodeRenderer::followAppearance(Palette::Appearance appearance)
{
    if (!m_request || m_request->appearance == appearance)
        return {};
    RenderRequest request = *m_request;
    request.appearance = appearance;
    return render(request);
}

void CodeRenderer::styleInsertedRows(const RowEdit &edit)
{
    // Their tints at once, their syntax colours when the styling pass reaches them.
    const CodeStyling::ContentStyler styler(*m_request);
    const CodeLineIndex &index = m_textArea->lineIndex();
    const QString &text = m_request->text;
    StylingPass::Piece piece{edit.firstRow - 1, QList<StyledText::Row>(edit.insertedRows)};
    for (int i = 0; i < edit.insertedRows; ++i) {
        const int row = edit.firstRow + i;
        const qsizetype start = index.start(row);
        const qsizetype end = row <= index.starts().size() ? index.end(row) : start;
        styler.style(piece.rows[i], row - 1,
                     LineEnds::Row{start, end - start, LineEnds::terminatorLength(text, end)});
    }
    m_applier.exchange(piece);
}

void CodeRenderer::setHighlighterHeldUp(quint64 generation, bool isHeldUp)
{
    // A superseded pass says nothing about the newest one, which reports for itself.
    if (generation != m_renderID || m_highlighterHeldUp == isHeldUp)
        return;
    m_highlighterHeldUp = isHeldUp;
    emit highlighterHeldUpChanged(isHeldUp);
}

void CodeRenderer::restyle()
{
    if (!m_request)
        return;
    const quint64 generation = ++m_renderID;
    m_queue->setCurrentGeneration(generation);
    submit(*m_request, generation);
}

void CodeRenderer::setVisibleRows(RowRange rows)
{
    m_visibleRows->store(packRows(rows));
}

bool CodeRenderer::isFullyStyled() const
{
    return m_styledGeneration == m_renderID;
}

void CodeRenderer::submit(const RenderRequest &request, quint64 generation)
{
    if (request.stylingDeferred)
        return;
    QPointer<CodeRenderer> weak(this);
    // The text area counted the rows of the text it shows; the pass makes that many.
    const qsizetype freshRowCount = !m_applier.hasRows() && m_textArea ? m_textArea->rowCount() : -1;
    m_queue->submit(
        [weak, generation, request, visible = m_visibleRows, freshRowCount](CodeRenderQueue::Worker &worker) {
            // A newer render was accepted meanwhile; its own pass does the work.
            if (!worker.isCurrent(generation))
                return;
            Pass pass(weak, generation, worker, visible, freshRowCount);
            StylingPass::run(request, worker.highlighter, pass);
        });
}

void CodeRenderer::receive(quint64 generation, QList<StylingPass::Piece> pieces, bool isLast,
                           std::shared_ptr<StyledTextApplier::FreshRows> fresh)
{
    if (generation != m_renderID || !m_textArea) {
        m_queue->release(std::move(fresh));
        return;
    }
    if (!m_applier.hasRows() && !(fresh && m_applier.adopt(*fresh)))
        m_queue->release(m_applier.reset(m_textArea->rowCount()));
    m_queue->release(std::move(fresh));
    for (StylingPass::Piece &piece : pieces)
        m_applier.exchange(piece);
    // The rows the pieces replaced are freed on the render queue.
    m_queue->release(std::make_shared<QList<StylingPass::Piece>>(std::move(pieces)));
    m_textArea->applyStylingInView();
    if (isLast) {
        m_styledGeneration = generation;
        // Colours lost to a worker stay held up until a pass brings them.
        setHighlighterHeldUp(generation, m_coloursLostGeneration == generation);
        if (m_coloursLostGeneration == generation) {
            // The rows keep their tints and whatever colours they have until the next pass.
            m_restyleDelayMs =
                m_restyleDelayMs == 0 ? m_firstRestyleDelayMs : std::min(m_restyleDelayMs * 2, 60'000);
            m_restyleTimer.start(m_restyleDelayMs);
        } else {
            m_restyleDelayMs = 0;
        }
        emit styled();
        // Styling a large text frees much more than it keeps.
        MemoryRelease::releaseSoon();
    }
}
