#pragma once

#include "codeview/codeselectioncontext.h"
#include "codeview/codetextview.h"
#include "documents/changesetdocument.h"
#include "documents/side.h"
#include "documents/sidebysidedocument.h"

#include <QList>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>

class PaneSplitHandle;
class ScrollSyncGroup;

/// The document area of the review pane: the main code view alone (unified layout), or the
/// old-version view, the divider and the main view side by side (split layout), scrolling
/// together. Every signal of the views comes out once, tagged with the side it came from.
class CodeArea : public QWidget {
    Q_OBJECT

public:
    /// Rows start below a strip the sticky header bar covers.
    static constexpr qreal topInset = 10;

    /// What depends only on the document and its entries; made once per document.
    struct DocumentInputs {
        std::shared_ptr<const SideBySideDocument> document;
        std::array<CodeTextView::Inputs, 2> views; // indexed by Side
    };

    explicit CodeArea(QWidget *parent = nullptr);

    /// The inputs of both views for a document; the text and per-row data are shared with it.
    /// While the entries have no texts yet (`textless`) the views show the text unstyled.
    static DocumentInputs documentInputs(std::shared_ptr<const SideBySideDocument> document,
                                         const QList<ChangeSetDocument::Entry> &entries, qreal fontSize,
                                         bool textless = false);

    /// Shows the views with the inputs (the left one only for a split document).
    void setInputs(const std::array<CodeTextView::Inputs, 2> &inputs, bool split);
    /// The old-version view's share of the width, 0.15–0.85.
    void setSplitFraction(qreal fraction);
    qreal splitFraction() const { return m_splitFraction; }
    bool isSplit() const { return m_split; }

    /// The old-version view of the split layout (left), or the main view (right: the new version,
    /// or the one column of the unified layout).
    CodeTextView *view(Side side) const { return m_views[sideIndex(side)]; }
    CodeTextView *mainView() const { return view(Side::right); }
    /// True while either view's syntax colours wait for a highlighter worker to start again.
    bool isHighlighterHeldUp() const;
    PaneSplitHandle *splitHandle() const { return m_handle; }
    ScrollSyncGroup *syncGroup() const { return m_syncGroup; }

signals:
    void selectionChanged(Side side, const std::optional<CodeSelectionContext> &context);
    void addCommentRequested(Side side, const std::optional<CodeSelectionContext> &context);
    void firstVisibleLineChanged(Side side, int row);
    void headerLineToggled(Side side, int row);
    void composerAnchorChanged(Side side, const std::optional<QRectF> &rect);
    void sectionToggled(Side side, const QString &path);
    void sectionReviewToggled(Side side, const QString &path);
    void sectionOpened(Side side, const QString &path);
    /// A header bar's "Load Diff" (`all` false) or "Load All" was pressed.
    void sectionLoadRequested(const QString &path, bool all);
    void sectionWholeFileRequested(Side side, const QString &path, bool wholeFile);
    void gapOpenRequested(Side side, int row, ContextExpansions::Direction direction);
    void findResultsReady(Side side, const FindResults &results);
    void commentMarkerClicked(Side side, RowRange rows);
    /// A Ctrl-click on a character of the main view (the old-version view keeps its clicks).
    void commandClicked(int row, int column, const QRectF &rect);
    void styled(Side side);
    void highlighterHeldUpChanged(bool isHeldUp);
    /// The divider was dragged by `dx` points in an area `width` wide.
    void splitDragged(qreal dx, qreal width);
    void splitResetRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void connectView(Side side);
    void layoutViews();

    ScrollSyncGroup *m_syncGroup = nullptr;
    std::array<CodeTextView *, 2> m_views{};
    PaneSplitHandle *m_handle = nullptr;
    qreal m_splitFraction = 0.5;
    bool m_split = false;
};
