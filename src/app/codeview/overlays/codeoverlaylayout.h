#pragma once

#include "codeview/overlays/diffsectionheadermodel.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

#include "codeview/codetextarea.h"
class CommentMarkerBarView;
class DiffSectionHeaderBar;
class LineNumberGutterView;
class QToolButton;

/// What a code view hands its owner: the text view plus everything drawn over it — the
/// line-number gutter, comment marker bars, sticky file header bars and the floating
/// "add comment" button. Overlays follow the text view's vertical scroll position.
class SelectionAskContainerView : public QWidget {
public:
    using LineRange = std::pair<int, int>;

    static constexpr qreal buttonSize = 30;
    static constexpr qreal buttonMargin = 10;
    /// Header bars exist only this close to the visible area.
    static constexpr qreal headerReach = 300;

    explicit SelectionAskContainerView(QWidget *parent = nullptr);

    /// Puts the text view in the slot; the comment button then calls `action`.
    void install(ClickRoutingTextView *scrollView, std::function<void()> action);

    LineNumberGutterView *gutterView() const { return m_gutterView; }
    QToolButton *commentButton() const { return m_commentButton; }

    // Comment button.
    void setSelectionRect(std::optional<QRectF> rect) { m_selectionRect = rect; }
    std::optional<QRectF> selectionRect() const { return m_selectionRect; }
    void setCommentButtonVisible(bool visible);
    bool isCommentButtonShown() const { return m_commentButtonShown; }
    void positionCommentButton();
    /// The button's frame for a selection: right of it, vertically centred, clamped inside.
    static QRectF commentButtonFrame(const QRectF &bounds, const QRectF &selection);

    // Section headers.
    void setSectionHeaders(const QList<DiffSectionHeaderModel> &models, qreal rowHeight, int headerRowCount,
                           qreal contentTopInset, std::function<void(const QString &)> onToggle,
                           std::function<void(const QString &)> onOpen);
    void layoutSectionHeaders();
    /// The y of header i's bar for scroll offset s (before the reach check).
    static qreal pinnedHeaderY(int row, std::optional<int> nextRow, qreal rowHeight, int headerRowCount,
                               qreal topInset, qreal s);
    const QHash<QString, DiffSectionHeaderBar *> &headerViews() const { return m_headerViews; }

    // Comment markers.
    void setCommentMarkerGeometry(qreal rowHeight, qreal topInset, std::function<void(LineRange)> onTap);
    /// True when the ranges changed (and the bars were laid out).
    bool setCommentMarkerRanges(const QList<LineRange> &ranges);
    void layoutCommentMarkers();
    const QList<CommentMarkerBarView *> &commentMarkerViews() const { return m_commentMarkerViews; }

    /// Everything that follows the scroll position: headers, markers, gutter.
    void layoutOverlays();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void layoutAll();
    void styleCommentButton();

    QWidget *m_scrollViewSlot = nullptr;
    QToolButton *m_commentButton = nullptr;
    bool m_commentButtonShown = false;
    std::optional<QRectF> m_selectionRect;
    QPointer<ClickRoutingTextView> m_installedScrollView;

    QList<DiffSectionHeaderModel> m_headerModels;
    qreal m_headerRowHeight = 16;
    int m_headerRowCount = 2;
    qreal m_headerTopInset = 8;
    std::function<void(const QString &)> m_headerToggle;
    std::function<void(const QString &)> m_headerOpen;
    QHash<QString, DiffSectionHeaderBar *> m_headerViews;

    LineNumberGutterView *m_gutterView = nullptr;

    QList<LineRange> m_commentMarkerRanges;
    qreal m_commentMarkerRowHeight = 16;
    qreal m_commentMarkerTopInset = 8;
    std::function<void(LineRange)> m_commentMarkerTap;
    QList<CommentMarkerBarView *> m_commentMarkerViews;
};
