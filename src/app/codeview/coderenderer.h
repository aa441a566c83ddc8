#pragma once

#include "codeview/codelineindex.h"
#include "codeview/coderenderrequest.h"
#include "codeview/codetextarea.h"
#include "codeview/codetextview.h"
#include "codeview/overlays/codeoverlaylayout.h"
#include "codeview/scrollsyncgroup.h"
#include "codeview/styledtextapplier.h"

#include <QFont>
#include <QObject>
#include <QUuid>
#include <memory>

class CodeRenderQueue;
class QTextDocument;

/// Lives as long as its code view and owns all of its mutable state: turns input records
/// into renders, installs plain and styled text, and drives selection, clicks, overlays, find
/// and scrolling. Its behaviour is split by concern over several source files (render,
/// selection and clicks, scrolling and overlays, find).
class CodeTextView::Coordinator : public QObject {
public:
    /// The complete description of one render; identical keys do nothing.
    struct RenderKey {
        QString text;
        std::optional<QString> language;
        CodeContentKind contentKind = CodeContentKind::source;
        qreal fontSize = 0;
        std::optional<LineRange> focusedLineRange;
        QList<LineRange> commentedLineRanges;
        QList<SideBySideDocument::RowKind> rowKinds;
        QList<CodeHighlightSpan> highlightSpans;
        QList<std::optional<int>> primaryLineMap;
        QList<std::optional<int>> secondaryLineMap;
        QString themeName;

        bool operator==(const RenderKey &) const = default;
    };

    /// A text above this many UTF-16 units is turned into a document on the render queue;
    /// until it arrives the view shows its first rows.
    static constexpr qsizetype backgroundDocumentThreshold = 400'000;
    static constexpr int previewRowCount = 2000;

    Coordinator();
    ~Coordinator() override;

    // Make and update.
    void attach(ClickRoutingTextView *textView, SelectionAskContainerView *containerView);
    void applyConfiguration(const Inputs &inputs);
    void renderInputs(const Inputs &inputs, bool resetScroll);
    static std::optional<QString> language(const Inputs &inputs);

    // Render pipeline.
    void render(const QString &text, const std::optional<QString> &language, CodeContentKind contentKind,
                qreal fontSize, const std::optional<LineRange> &focusedLineRange,
                const QList<LineRange> &commentedLineRanges,
                const QList<SideBySideDocument::RowKind> &rowKinds,
                const QList<CodeHighlightSpan> &highlightSpans,
                const QList<std::optional<int>> &primaryLineMap,
                const QList<std::optional<int>> &secondaryLineMap, Palette::Appearance appearance,
                bool resetScroll);
    /// Installs a styled text: a new document when the characters differ, otherwise only
    /// the formats (selection and scroll position survive).
    void apply(std::shared_ptr<const StyledText> styled, const std::optional<LineRange> &focusedLineRange,
               bool resetScroll);

    // Line index.
    const QList<qsizetype> &lineStarts();
    int lineNumber(qsizetype offset);
    void scrollToLine(int row);

    // Selection and clicks.
    std::optional<CodeSelectionContext> currentSelectionContext();
    std::optional<QRectF> currentSelectionRect();
    QRectF anchorRect(qsizetype offset);
    void updateCommentButton();
    void addComment();
    bool handleCommandClick(qsizetype offset);
    bool handleHeaderClick(qsizetype offset);
    void selectionDidChange();

    // Overlays.
    void configureCommentMarkers(const QList<LineRange> &ranges, qreal fontSize,
                                 std::function<void(LineRange)> onTap);

    // Scrolling.
    void observeScrollView(ClickRoutingTextView *scrollView);
    void scrollViewBoundsDidChange();
    void scheduleViewportCallbacks();
    void emitFirstVisibleLineIfChanged();
    void reportComposerAnchor();
    std::optional<QRectF> boundingRect(LineRange lines);
    void handleScrollRequest(const std::optional<CodeScrollRequest> &request);
    void scrollLineToTop(int row);
    void performPendingInitialXResetIfNeeded();

    // Find.
    void applyFind(const std::optional<QString> &query, int activeIndex);

    // Text offsets (UTF-16 units of the text) and document positions differ after CR LF.
    int documentPosition(qsizetype offset);
    qsizetype textOffset(int position);

    // State, for the owner's tests and benchmarks.
    quint64 renderID() const { return m_renderID; }
    quint64 appliedStyledGeneration() const { return m_appliedStyledGeneration; }
    bool isShowingPreview() const { return m_documentIsPreview; }
    int documentInstallCount() const { return m_documentInstallCount; }
    const QList<std::pair<qsizetype, qsizetype>> &findMatches() const { return m_findMatches; }
    std::optional<int> lastEmittedTopLine() const { return m_lastEmittedTopLine; }
    StyledTextApplier &styledTextApplier() { return m_applier; }
    CodeRenderQueue *renderQueue() const { return m_renderQueue.get(); }
    static QFont viewFont(qreal fontSize);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setSyncGroup(ScrollSyncGroup *group);
    friend class CodeTextView;

    void applyTextColours();
    /// Restyles the current text when the view's palette has switched appearance, whether or
    /// not the owner hands over a new input record for it.
    void followAppearance();

    void installPlainText(const QString &text, const QFont &font, quint64 generation);
    void installDocument(QTextDocument *document, const QString &documentText, bool isPreview);
    void submitStyling(CodeRenderJob job);
    void receiveStyled(quint64 generation, std::shared_ptr<const StyledText> styled);
    void receiveDocument(quint64 generation, QTextDocument *document, const CodeLineIndex &lineIndex);
    /// After a plain or styled text went in: the requested scroll, then the selection report,
    /// the comment button and the viewport callbacks catch up with the new text.
    void didInstallText(const std::optional<LineRange> &focusedLineRange, bool resetScroll);
    void scrollToTopLeft();
    void paintFindMatches(int activeIndex);
    /// Runs the scroll now, or once the full document has arrived when the row is not in it yet.
    void scrollWhenRowExists(int row, std::function<void()> scroll);
    const CodeLineIndex &lineIndex();
    /// Height of a row at the font size as the text view lays it out (an estimate without one).
    qreal rowHeight(qreal fontSize) const;

    QPointer<ClickRoutingTextView> m_textView;
    QPointer<SelectionAskContainerView> m_containerView;
    std::unique_ptr<CodeRenderQueue> m_renderQueue;
    quint64 m_renderID = 0;
    std::optional<RenderKey> m_currentRenderKey;
    QPointer<ClickRoutingTextView> m_observedClipView;
    QList<QMetaObject::Connection> m_clipConnections;
    int m_observedTop = -1; // vertical position the overlays were last laid out for
    std::optional<CodeSelectionContext> m_lastSelectionContext;
    std::optional<QRectF> m_lastSelectionRect;
    std::optional<CodeLineIndex> m_lineStartsCache;
    std::optional<QUuid> m_handledScrollRequestID;
    std::optional<int> m_lastEmittedTopLine;
    bool m_pendingTopLineEmit = false;
    qreal m_topInset = 0;
    std::optional<QString> m_fileURL;
    CodeContentKind m_contentKind = CodeContentKind::source;
    bool m_allowsCommenting = true;
    std::function<void(const std::optional<CodeSelectionContext> &)> m_onSelectionChange = [](const auto &) {
    };
    std::function<void(const std::optional<CodeSelectionContext> &)> m_onAddComment = [](const auto &) {};
    std::function<void(int)> m_onFirstVisibleLineChange;
    std::function<void(int, int, const QRectF &)> m_onCommandClick;
    std::function<void(int)> m_onHeaderLineToggle;
    std::function<void(const std::optional<QRectF> &)> m_onComposerAnchorChange;
    std::function<void(int)> m_onFindResults;
    QPointer<ScrollSyncGroup> m_syncGroup;
    std::optional<QString> m_currentText;
    QList<SideBySideDocument::RowKind> m_rowKindsStore;
    std::optional<LineRange> m_composerAnchorLines;
    std::optional<QRectF> m_lastReportedAnchorRect;
    QList<std::pair<qsizetype, qsizetype>> m_findMatches; // start, length in text offsets
    std::optional<QString> m_findKey;
    std::optional<QString> m_lastFindScrollKey;
    int m_findActiveMatch = -1;
    qreal m_currentFontSize = 0;
    bool m_pendingInitialXReset = false;

    // The installed document: its text (a prefix of the current text while a large text is
    // still being built in the background) and the styled text applied to its blocks.
    StyledTextApplier m_applier;
    QString m_documentText;
    bool m_documentIsPreview = false;
    QTextDocument *m_ownedDocument = nullptr;
    // While a preview shows: the generation whose whole document is being built, shared with its
    // job so that the job can tell when a new text has made it pointless.
    std::shared_ptr<const quint64> m_awaitedDocument;
    std::function<void()> m_deferredScroll;
    quint64 m_appliedStyledGeneration = 0;
    int m_documentInstallCount = 0;
};
