#pragma once

#include "codeview/codescrollrequest.h"
#include "codeview/codeselectioncontext.h"
#include "codeview/find/findstate.h"
#include "codeview/overlays/diffgapbar.h"
#include "codeview/overlays/diffsectionheadermodel.h"
#include "codeview/overlays/imagepreviewmodel.h"
#include "documents/rowedit.h"
#include "documents/rowrange.h"
#include "documents/sidebysidedocument.h"
#include "highlighting/codechangedwords.h"
#include "highlighting/codecontentkind.h"
#include "highlighting/codehighlightspan.h"
#include "highlighting/renderrequest.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <optional>
#include <utility>

class CodeFinder;
class CodeOverlayLayout;
class CodeRenderer;
class CodeSelectionTracker;
class CodeTextArea;
class CodeViewportTracker;
class ScrollSyncGroup;

/// The one widget that shows code: a review document or a whole source file, with its line
/// numbers, comment markers, sticky file headers and the floating "add comment" button.
///
/// The owner describes it with an input record of data and hands over a new record whenever an
/// input changes; the view does the least work that shows the change. What happens in the view
/// reaches the owner as signals, each of which may have any number of listeners.
class CodeTextView : public QWidget {
    Q_OBJECT

public:
    /// Everything the view shows.
    struct Inputs {
        /// The text and what its rows are styled with. Its language and appearance are the
        /// view's own (from `fileURL` and the palette): what is set there is replaced.
        RenderRequest render;
        /// When set, `render.text` is the text of the record shown before with these rows
        /// replaced (a file collapsed or expanded): the view replaces just those rows and keeps
        /// its scroll position and the other rows' styling. Otherwise, or when the text is not
        /// that edit of the shown one, a new text is shown from the top.
        std::optional<RowEdit> rowEdit;
        /// The file shown: its language for source content; copied into selection contexts.
        std::optional<QString> fileURL;
        /// Room at the top that the owner covers (a translucent bar); rows start below it.
        qreal topInset = 0;
        bool allowsCommenting = true;
        /// Views that scroll together vertically; taken from the first record only.
        QPointer<ScrollSyncGroup> syncGroup;
        bool showsVerticalScroller = true;
        /// The sticky file header bars.
        QList<DiffSectionHeaderModel> sectionHeaders;
        /// The pictures of image files, over their rows.
        QList<ImagePreviewModel> imagePreviews;
        /// The bars over the gaps between hunks, in row order.
        QList<DiffGapModel> gaps;
        /// Rows the inline composer is anchored to (its rectangle is reported as it moves).
        std::optional<RowRange> composerAnchorLines;
        /// Brings a row to the top, once per request id.
        std::optional<CodeScrollRequest> scrollRequest;
        /// The search (none when the find bar is closed or empty) and its active match.
        std::optional<QString> findQuery;
        int findActiveIndex = 0;
    };

    explicit CodeTextView(QWidget *parent = nullptr);
    ~CodeTextView() override;

    /// Shows the inputs. The first record builds the view (connect to its signals before, to
    /// hear about the first text too); identical records do nothing.
    void setInputs(const Inputs &inputs);

    // The view's parts, for tests and benchmarks.
    CodeTextArea *textArea() const { return m_textArea; }
    CodeRenderer *renderer() const { return m_renderer; }
    CodeSelectionTracker *selectionTracker() const { return m_selection; }
    CodeOverlayLayout *overlays() const { return m_overlays; }
    CodeViewportTracker *viewportTracker() const { return m_viewport; }
    CodeFinder *finder() const { return m_finder; }

signals:
    /// The selection changed: the whole rows it touches, or none.
    void selectionChanged(const std::optional<CodeSelectionContext> &context);
    /// The comment button was pressed.
    void addCommentRequested(const std::optional<CodeSelectionContext> &context);
    /// The first visible row changed (reported once per turn of the event loop).
    void firstVisibleLineChanged(int row);
    /// A command-click on a character: its row, 1-based UTF-16 column and rectangle in the view.
    /// Consumed (no selection change) only while something listens.
    void commandClicked(int row, int column, const QRectF &rect);
    /// A plain click on a file header row. Consumed only while something listens.
    void headerLineToggled(int row);
    /// The rectangle (in the view's coordinates) of the composer's rows changed; none when there
    /// is no anchor or it cannot be measured.
    void composerAnchorChanged(const std::optional<QRectF> &rect);
    /// A header bar was clicked or its "Reviewed" box toggled.
    void sectionToggled(const QString &path);
    /// The "Reviewed" box of a file that started collapsed without being reviewed was ticked.
    void sectionReviewToggled(const QString &path);
    /// A header bar's open button was pressed.
    void sectionOpened(const QString &path);
    /// A header bar's "Load Diff" (`all` false) or "Load All" was pressed.
    void sectionLoadRequested(const QString &path, bool all);
    /// A header bar's menu asks to show the whole file (true) or its patch only.
    void sectionWholeFileRequested(const QString &path, bool wholeFile);
    /// A gap bar asks for more of the unchanged lines of the gap at the row.
    void gapOpenRequested(int row, ContextExpansions::Direction direction);
    /// The results of a new search.
    void findResultsReady(const FindResults &results);
    /// A comment marker bar was clicked: the rows it marks.
    void commentMarkerClicked(RowRange rows);
    /// Every row of the newest text and decorations is styled.
    void styled();

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyConfiguration(const Inputs &inputs);
    void render(const Inputs &inputs);
    /// The canvas and everything in it take the colours of the view's appearance.
    void followAppearance();
    bool routeClick(QMouseEvent *event, bool isDoubleClick);

    QWidget *m_canvas = nullptr; // holds the text area and the overlays, below the owner's widgets
    CodeTextArea *m_textArea = nullptr;
    CodeRenderer *m_renderer = nullptr;
    CodeSelectionTracker *m_selection = nullptr;
    CodeOverlayLayout *m_overlays = nullptr;
    CodeViewportTracker *m_viewport = nullptr;
    CodeFinder *m_finder = nullptr;
    bool m_isMade = false;
    QElapsedTimer m_lastDoubleClick;
};
