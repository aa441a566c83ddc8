#include "codeview/coderenderer.h"

#include "codeview/coderenderqueue.h"
#include "codeview/codetextarea.h"
#include "codeview/overlays/codeoverlaylayout.h"
#include "codeview/overlays/linenumbergutterview.h"
#include "codeview/scrollsyncgroup.h"
#include "documents/syntaxlanguageresolver.h"
#include "highlighting/codestyling.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>

CodeTextView::Coordinator::Coordinator()
    : m_renderQueue(std::make_unique<CodeRenderQueue>())
{
}

CodeTextView::Coordinator::~Coordinator()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_clipConnections))
        disconnect(connection);
    if (m_textView) {
        m_textView->setStyledTextApplier(nullptr);
        m_textView->removeEventFilter(this);
        m_textView->viewport()->removeEventFilter(this);
    }
}

QFont CodeTextView::Coordinator::viewFont(qreal fontSize)
{
    return LineNumberGutterView::monospacedFont(fontSize);
}

void CodeTextView::Coordinator::attach(ClickRoutingTextView *textView,
                                       SelectionAskContainerView *containerView)
{
    m_textView = textView;
    m_containerView = containerView;
    textView->setStyledTextApplier(&m_applier);
    textView->installEventFilter(this);
    connect(textView, &QPlainTextEdit::selectionChanged, this, [this] { selectionDidChange(); });
}

void CodeTextView::Coordinator::setSyncGroup(ScrollSyncGroup *group)
{
    m_syncGroup = group;
    if (group && m_textView)
        group->registerScrollView(m_textView);
}

std::optional<QString> CodeTextView::Coordinator::language(const Inputs &inputs)
{
    if (inputs.contentKind == CodeContentKind::diff)
        return QStringLiteral("diff");
    if (!inputs.fileURL)
        return std::nullopt;
    return SyntaxLanguageResolver::languageName(*inputs.fileURL);
}

qreal CodeTextView::Coordinator::rowHeight(qreal fontSize) const
{
    return m_textView ? LineNumberGutterView::lineHeight(viewFont(fontSize)) : fontSize * 1.3;
}

void CodeTextView::Coordinator::applyConfiguration(const Inputs &inputs)
{
    m_topInset = inputs.topInset;
    m_fileURL = inputs.fileURL;
    m_contentKind = inputs.contentKind;
    m_allowsCommenting = inputs.allowsCommenting;
    m_onSelectionChange = inputs.onSelectionChange ? inputs.onSelectionChange : [](const auto &) {};
    m_onAddComment = inputs.onAddComment ? inputs.onAddComment : [](const auto &) {};
    m_onFirstVisibleLineChange = inputs.onFirstVisibleLineChange;
    m_onCommandClick = inputs.onCommandClick;
    m_onHeaderLineToggle = inputs.onHeaderLineToggle;
    m_onComposerAnchorChange = inputs.onComposerAnchorChange;
    if (m_textView)
        m_textView->setContentInsets(m_textView->leftInset(), int(inputs.topInset));
    applyTextColours();

    if (inputs.composerAnchorLines != m_composerAnchorLines) {
        m_composerAnchorLines = inputs.composerAnchorLines;
        scheduleViewportCallbacks();
    }
    if (m_containerView) {
        m_containerView->setSectionHeaders(
            inputs.sectionHeaders, rowHeight(inputs.fontSize), SideBySideDocument::headerRowCount,
            ClickRoutingTextView::textInset, inputs.onSectionToggle, inputs.onSectionOpen);
    }
    configureCommentMarkers(inputs.commentedLineRanges, inputs.fontSize, inputs.onCommentMarkerClick);
    m_onFindResults = inputs.onFindResults;
    updateCommentButton();
}

void CodeTextView::Coordinator::applyTextColours()
{
    if (!m_textView)
        return;
    // The text's own colours follow the appearance of the window around it.
    const Palette::Appearance appearance = Palette::appearance(
        m_textView->parentWidget() ? m_textView->parentWidget()->palette() : m_textView->palette());
    const QColor background = Palette::color(Palette::Color::textBackground, appearance);
    const QColor foreground = Palette::color(Palette::Color::text, appearance);
    QPalette palette = m_textView->palette();
    if (palette.color(QPalette::Base) != background || palette.color(QPalette::Text) != foreground) {
        palette.setColor(QPalette::Base, background);
        palette.setColor(QPalette::Text, foreground);
        m_textView->setPalette(palette);
    }
}

void CodeTextView::Coordinator::followAppearance()
{
    if (!m_textView || !m_currentRenderKey)
        return;
    applyTextColours();
    // The last render again in the view's appearance now; an unchanged theme makes it a no-op.
    const RenderKey key = *m_currentRenderKey;
    render(key.text, key.language, key.contentKind, key.fontSize, key.focusedLineRange,
           key.commentedLineRanges, key.rowKinds, key.highlightSpans, key.primaryLineMap,
           key.secondaryLineMap, Palette::appearance(m_textView->palette()), false);
}

void CodeTextView::Coordinator::renderInputs(const Inputs &inputs, bool resetScroll)
{
    const Palette::Appearance appearance =
        m_textView ? Palette::appearance(m_textView->palette()) : Palette::currentAppearance();
    render(inputs.text, language(inputs), inputs.contentKind, inputs.fontSize, inputs.focusedLineRange,
           inputs.commentedLineRanges, inputs.rowKinds, inputs.highlightSpans, inputs.primaryLineMap,
           inputs.secondaryLineMap, appearance, resetScroll);
}

void CodeTextView::Coordinator::render(
    const QString &text, const std::optional<QString> &language, CodeContentKind contentKind, qreal fontSize,
    const std::optional<LineRange> &focusedLineRange, const QList<LineRange> &commentedLineRanges,
    const QList<SideBySideDocument::RowKind> &rowKinds, const QList<CodeHighlightSpan> &highlightSpans,
    const QList<std::optional<int>> &primaryLineMap, const QList<std::optional<int>> &secondaryLineMap,
    Palette::Appearance appearance, bool resetScroll)
{
    const QString themeName = CodeStyling::themeName(appearance);
    RenderKey key{
        text,     language,       contentKind,    fontSize,         focusedLineRange, commentedLineRanges,
        rowKinds, highlightSpans, primaryLineMap, secondaryLineMap, themeName};
    if (m_currentRenderKey && *m_currentRenderKey == key)
        return;
    m_currentRenderKey = std::move(key);

    const bool textUnchanged = m_currentText && *m_currentText == text;
    if (!textUnchanged) {
        m_lineStartsCache.reset();
        m_lastEmittedTopLine.reset();
        m_findKey.reset();
    }
    m_currentText = text;
    m_rowKindsStore = rowKinds;

    const quint64 generation = ++m_renderID;
    m_renderQueue->setCurrentGeneration(generation);

    const QFont font = viewFont(fontSize);
    const qreal previousFontSize = m_currentFontSize;
    m_currentFontSize = fontSize;

    if (m_textView && m_containerView) {
        const int rows = 1 + int(text.count(QLatin1Char('\n')));
        LineNumberGutterView *gutter = m_containerView->gutterView();
        gutter->configure(fontSize, rowKinds, primaryLineMap, secondaryLineMap, rows);
        gutter->setGeometry(0, 0, int(gutter->thickness()), m_containerView->height());
        // The viewport starts right of the gutter, so the text column moves with it and the
        // horizontal position within the text is kept.
        if (std::abs(m_textView->leftInset() - gutter->thickness()) > 0.5)
            m_textView->setContentInsets(int(gutter->thickness()), m_textView->topInset());
    }

    if (textUnchanged) {
        if (m_textView && fontSize != previousFontSize && !m_documentText.isEmpty()) {
            // Instant: formats carry colours and weights only, so they survive the new font.
            m_textView->setFont(font);
            m_containerView->layoutOverlays();
        }
        if (focusedLineRange)
            scrollToLine(focusedLineRange->first);
    } else {
        m_pendingInitialXReset = true;
        if (m_textView && m_textView->font() != font)
            m_textView->setFont(font);
        installPlainText(text, font, generation);
        didInstallText(focusedLineRange, resetScroll);
    }

    submitStyling(CodeRenderJob{generation, text, language, contentKind, themeName, highlightSpans,
                                primaryLineMap, secondaryLineMap, focusedLineRange, commentedLineRanges,
                                rowKinds, appearance});
}

void CodeTextView::Coordinator::submitStyling(CodeRenderJob job)
{
    QPointer<Coordinator> weak(this);
    m_renderQueue->submit([weak, job = std::move(job)](CodeRenderQueue::Worker &worker) {
        // A newer render was accepted meanwhile; its own job does the work.
        if (!worker.isCurrent(job.generation))
            return;
        auto styled = std::make_shared<const StyledText>(job.styledText(worker.highlighter));
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak, generation = job.generation, styled] {
                if (weak)
                    weak->receiveStyled(generation, styled);
            },
            Qt::QueuedConnection);
    });
}

void CodeTextView::Coordinator::receiveStyled(quint64 generation, std::shared_ptr<const StyledText> styled)
{
    if (generation != m_renderID)
        return;
    apply(std::move(styled), std::nullopt, false);
    m_appliedStyledGeneration = generation;
}

void CodeTextView::Coordinator::installPlainText(const QString &text, const QFont &font, quint64 generation)
{
    if (!m_textView)
        return;
    m_renderQueue->release(m_applier.clear());
    m_deferredScroll = nullptr;
    if (text.size() <= backgroundDocumentThreshold) {
        installDocument(CodeRenderJob::buildPlainDocument(text, font), text, false);
        return;
    }
    // Building the document of a large text takes longer than a frame; show its first rows
    // now and swap in the whole document from the render queue.
    qsizetype cut = 0;
    int rows = 0;
    while (rows < previewRowCount) {
        const qsizetype next = text.indexOf(QLatin1Char('\n'), cut);
        if (next < 0) {
            cut = text.size();
            break;
        }
        cut = next + 1;
        ++rows;
    }
    const QString preview = text.left(cut);
    installDocument(CodeRenderJob::buildPlainDocument(preview, font), preview, cut < text.size());
    if (!m_documentIsPreview)
        return;

    // The whole document stays wanted through renders that only change decorations; only a new
    // text (or the view going) lets the token expire.
    m_awaitedDocument = std::make_shared<const quint64>(generation);
    std::weak_ptr<const quint64> wanted = m_awaitedDocument;
    QPointer<Coordinator> weak(this);
    QThread *mainThread = QCoreApplication::instance()->thread();
    m_renderQueue->submit([weak, wanted, generation, text, font, mainThread](CodeRenderQueue::Worker &) {
        if (wanted.expired())
            return;
        QTextDocument *document = CodeRenderJob::buildPlainDocument(text, font);
        document->moveToThread(mainThread);
        auto index = std::make_shared<const CodeLineIndex>(text);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak, generation, document, index] {
                if (weak)
                    weak->receiveDocument(generation, document, *index);
                else
                    delete document;
            },
            Qt::QueuedConnection);
    });
}

void CodeTextView::Coordinator::receiveDocument(quint64 generation, QTextDocument *document,
                                                const CodeLineIndex &lineIndex)
{
    if (!m_awaitedDocument || *m_awaitedDocument != generation || !m_textView || !m_currentText) {
        m_renderQueue->dispose(document);
        return;
    }
    // Built with the document, off the main thread.
    m_lineStartsCache = lineIndex;
    // The preview is a prefix of the document: positions, selection and scroll stay valid.
    QScrollBar *vertical = m_textView->verticalScrollBar();
    QScrollBar *horizontal = m_textView->horizontalScrollBar();
    const int top = vertical->value();
    const int left = horizontal->value();
    const QTextCursor cursor = m_textView->textCursor();
    const int anchor = cursor.anchor();
    const int position = cursor.position();

    installDocument(document, *m_currentText, false);
    QTextCursor restored(document);
    restored.setPosition(anchor);
    restored.setPosition(position, QTextCursor::KeepAnchor);
    m_textView->setTextCursor(restored);
    vertical->setValue(top);
    horizontal->setValue(left);
    if (m_findKey)
        paintFindMatches(m_findActiveMatch);
    if (auto scroll = std::exchange(m_deferredScroll, nullptr))
        scroll();
    scrollViewBoundsDidChange();
}

void CodeTextView::Coordinator::installDocument(QTextDocument *document, const QString &documentText,
                                                bool isPreview)
{
    // Extra selections hold cursors into the document being replaced.
    m_textView->setExtraSelections({});
    QTextDocument *previous = m_ownedDocument;
    document->setParent(m_textView);
    m_textView->setDocument(document);
    if (document->defaultFont() != m_textView->font())
        document->setDefaultFont(m_textView->font());
    m_ownedDocument = document;
    m_documentText = documentText;
    m_documentIsPreview = isPreview;
    if (!isPreview)
        m_awaitedDocument.reset();
    ++m_documentInstallCount;
    m_renderQueue->dispose(previous);
}

void CodeTextView::Coordinator::apply(std::shared_ptr<const StyledText> styled,
                                      const std::optional<LineRange> &focusedLineRange, bool resetScroll)
{
    if (!m_textView || !styled)
        return;
    const bool sameCharacters = !m_documentText.isEmpty() && m_documentText == styled->text;
    // While the whole document is still on its way, its blocks take the formats on arrival.
    const bool documentOnItsWay = m_documentIsPreview && m_currentText && styled->text == *m_currentText;
    if (!sameCharacters && !documentOnItsWay) {
        m_renderQueue->release(m_applier.clear());
        installDocument(CodeRenderJob::buildPlainDocument(styled->text, m_textView->font()), styled->text,
                        false);
    }
    m_renderQueue->release(m_applier.setStyledText(std::move(styled), m_textView));
    didInstallText(focusedLineRange, resetScroll);
}

void CodeTextView::Coordinator::didInstallText(const std::optional<LineRange> &focusedLineRange,
                                               bool resetScroll)
{
    if (focusedLineRange)
        scrollToLine(focusedLineRange->first);
    else if (resetScroll)
        scrollToTopLeft();
    m_onSelectionChange(currentSelectionContext());
    updateCommentButton();
    scheduleViewportCallbacks();
}

void CodeTextView::Coordinator::scrollToTopLeft()
{
    if (!m_textView)
        return;
    m_textView->verticalScrollBar()->setValue(0);
    m_textView->horizontalScrollBar()->setValue(0);
}

const CodeLineIndex &CodeTextView::Coordinator::lineIndex()
{
    if (!m_lineStartsCache)
        m_lineStartsCache.emplace(m_currentText ? QStringView(*m_currentText) : QStringView());
    return *m_lineStartsCache;
}

const QList<qsizetype> &CodeTextView::Coordinator::lineStarts()
{
    return lineIndex().starts();
}

int CodeTextView::Coordinator::lineNumber(qsizetype offset)
{
    return lineIndex().lineNumber(offset);
}

int CodeTextView::Coordinator::documentPosition(qsizetype offset)
{
    if (!m_textView)
        return 0;
    QTextDocument *document = m_textView->document();
    const int row = lineNumber(offset);
    const QTextBlock block = document->findBlockByNumber(row - 1);
    if (!block.isValid())
        return std::max(0, document->characterCount() - 1);
    const qsizetype column = offset - lineIndex().start(row);
    return block.position() + int(std::clamp<qsizetype>(column, 0, block.length() - 1));
}

qsizetype CodeTextView::Coordinator::textOffset(int position)
{
    const qsizetype length = m_currentText ? m_currentText->size() : 0;
    if (!m_textView)
        return 0;
    const QTextBlock block = m_textView->document()->findBlock(position);
    if (!block.isValid())
        return length;
    return std::min(length, lineIndex().start(block.blockNumber() + 1) + (position - block.position()));
}

void CodeTextView::Coordinator::scrollWhenRowExists(int row, std::function<void()> scroll)
{
    if (m_textView && row > m_textView->document()->blockCount() && m_documentIsPreview) {
        m_deferredScroll = std::move(scroll);
        return;
    }
    scroll();
}

void CodeTextView::Coordinator::scrollToLine(int row)
{
    if (!m_textView || row < 1 || row > lineStarts().size())
        return;
    scrollWhenRowExists(row, [this, row] {
        if (!m_textView)
            return;
        // The row with 90 points above and below; a row already visible with its margins stays.
        QScrollBar *bar = m_textView->verticalScrollBar();
        const qreal height = std::max<qreal>(1, m_textView->rowHeight());
        const int margin = int(std::ceil(90 / height));
        const int visibleRows = std::max(1, int(m_textView->viewport()->height() / height));
        const int index = row - 1;
        const int top = bar->value();
        if (index - margin < top)
            bar->setValue(std::max(0, index - margin));
        else if (index + margin + 1 > top + visibleRows)
            bar->setValue(std::min(index - margin, index + margin + 1 - visibleRows));
    });
}
