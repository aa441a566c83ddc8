#pragma once

#include "codeview/overlays/diffgapbar.h"
#include "codeview/overlays/diffsectionheadermodel.h"
#include "codeview/overlays/imagepreviewmodel.h"
#include "documents/rowrange.h"
#include "documents/sidebysidedocument.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <optional>
#include <utility>

class CodeTextArea;
class CommentMarkerBarView;
class DiffSectionHeaderBar;
class ImagePreviewView;
class LineNumberGutterView;

/// The overlays drawn over a code view's text — the line-number gutter, the comment marker bars,
/// the bars over the gaps between hunks and the sticky file header bars — and where they go: every overlay
/// takes its rows' places from the text area, so that they never drift from the text. Wheel turns over an
/// overlay scroll the text.
class CodeOverlayLayout : public QObject {
    Q_OBJECT

public:
    /// Header bars exist only this close to the visible area.
    static constexpr qreal headerReach = 300;

    /// The overlays are children of `host`, the widget that the text area fills; they follow
    /// its size.
    CodeOverlayLayout(CodeTextArea *textArea, QWidget *host);

    LineNumberGutterView *gutter() const { return m_gutter; }
    /// Numbers the rows and makes room for them: the text column starts right of the gutter.
    void configureGutter(qreal fontSize, const QList<SideBySideDocument::RowKind> &rowKinds,
                         const QList<std::optional<int>> &primaryLines,
                         const QList<std::optional<int>> &secondaryLines, int totalRows);
    void setSectionHeaders(const QList<DiffSectionHeaderModel> &models);
    void setCommentMarkerRanges(const QList<RowRange> &ranges);
    /// The pictures of image files, each over its rows; they exist only near the visible area.
    void setImagePreviews(const QList<ImagePreviewModel> &models);
    const QHash<QString, ImagePreviewView *> &imagePreviews() const { return m_imagePreviews; }
    /// The gaps between hunks, in row order; bars exist only near the visible area.
    void setGaps(const QList<DiffGapModel> &models);
    /// The gap whose break row is the row, if there is one.
    std::optional<DiffGapModel> gapAt(int row) const;
    /// Everything that follows the scroll position: header bars, marker bars, the gutter.
    void layout();

    const QHash<QString, DiffSectionHeaderBar *> &headerBars() const { return m_headerBars; }
    const QList<CommentMarkerBarView *> &commentMarkers() const { return m_commentMarkers; }
    /// The gap bars shown, by row.
    const QHash<int, DiffGapBar *> &gapBars() const { return m_gapBars; }

    /// The y of a header bar whose header row begins at `headerTop`, pinned 6 points below the
    /// top of the visible text (`visibleTop`) and pushed up by the next header (its row beginning
    /// at `nextHeaderTop`) with a 4-point gap.
    static qreal pinnedHeaderY(qreal headerTop, std::optional<qreal> nextHeaderTop, qreal barHeight,
                               qreal visibleTop);
    /// The height of a header bar in rows of `rowHeight`.
    static qreal headerBarHeight(qreal rowHeight);
    /// The bottom of the header bar pinned at the top of the visible text (`visibleTop`), where
    /// whatever floats over the text goes to leave that bar whole.
    static qreal pinnedHeaderBottom(qreal visibleTop, qreal rowHeight);

signals:
    void sectionToggled(const QString &path);
    void sectionReviewToggled(const QString &path);
    void sectionOpened(const QString &path);
    /// A header bar's "Load Diff" (`all` false) or "Load All" was pressed.
    void sectionLoadRequested(const QString &path, bool all);
    void commentMarkerClicked(RowRange rows);
    /// A gap bar asks for more of the unchanged lines of the gap at the row.
    void gapOpenRequested(int row, ContextExpansions::Direction direction);
    /// A header bar's menu asks to show the whole file or its patch only.
    void sectionWholeFileRequested(const QString &path, bool wholeFile);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutSectionHeaders();
    void layoutCommentMarkers();
    void layoutImagePreviews();
    void layoutGaps();
    /// Sends wheel turns over the overlay to the text.
    void forwardWheel(QWidget *overlay);
    /// A header bar to show: a spare one, or a new one.
    DiffSectionHeaderBar *recruit();
    DiffSectionHeaderBar *makeHeaderBar();
    void retire(DiffSectionHeaderBar *bar);

    QPointer<CodeTextArea> m_textArea;
    QPointer<QWidget> m_host;
    LineNumberGutterView *m_gutter = nullptr;
    QList<DiffSectionHeaderModel> m_headerModels;
    QHash<QString, DiffSectionHeaderBar *> m_headerBars;
    QList<DiffSectionHeaderBar *> m_spareHeaderBars;
    QList<RowRange> m_commentMarkerRanges;
    QList<CommentMarkerBarView *> m_commentMarkers;
    QList<ImagePreviewModel> m_imageModels;
    QHash<QString, ImagePreviewView *> m_imagePreviews;
    QList<DiffGapModel> m_gapModels;
    QHash<int, DiffGapBar *> m_gapBars;
    QList<DiffGapBar *> m_spareGapBars;
};
