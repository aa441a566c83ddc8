#pragma once

#include "codeview/codelineindex.h"
#include "documents/rowedit.h"
#include "documents/rowrange.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QColor>
#include <QTextLayout>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

class QPainter;
class StyledTextApplier;

/// The text area of a code view: a read-only, selectable, never wrapping view of one text (the
/// code view's text, kept here with its line index) that paints the row tints across the full
/// width.
///
/// It keeps the text once and lays out only the rows it paints: a review of a few hundred
/// thousand rows shows at once, costs no more memory than its text and index, and scrolling or
/// styling never waits for the rest of it. Characters that a text layout would break a row at,
/// although they do not end a row (a lone CR, U+2028, U+2029), are shown as symbols of their own.
/// Positions are text offsets (UTF-16 units); a position never falls inside a CR LF.
///
/// Geometry: the view scrolls by whole rows, so the vertical scroll-bar value is the number of
/// rows above the visible area. Row r begins at y = rowTop(r) in the coordinates of this widget's
/// frame (and of the code view, which it fills).
class CodeTextArea : public QAbstractScrollArea {
    Q_OBJECT

public:
    /// Text-container inset on every side, in pixels.
    static constexpr int textInset = 8;

    /// The selection, or the caret when it is empty: the fixed end and the moving one.
    struct TextCursor {
        qsizetype anchor = 0;
        qsizetype position = 0;
        bool hasSelection() const { return anchor != position; }
        qsizetype selectionStart() const { return std::min(anchor, position); }
        qsizetype selectionEnd() const { return std::max(anchor, position); }
        bool operator==(const TextCursor &) const = default;
    };
    /// A range painted behind the text (a find match).
    struct Highlight {
        qsizetype from = 0;
        qsizetype to = 0;
        QColor color;
        QColor text{}; // the text's colour there; invalid keeps the text's own colours
    };

    explicit CodeTextArea(QWidget *parent = nullptr);
    ~CodeTextArea() override;

    /// The font of code at the point size: the system's monospaced font, regular.
    static QFont viewFont(qreal pointSize);

    /// Shows a new text in the font, scrolled to the top with the caret at its start.
    void showText(const QString &text, const QFont &font);
    /// Shows `text`, the shown text with the rows of `edit` replaced: the view keeps its scroll
    /// position (as a number of rows), and the selection and highlights after the edit move with
    /// their characters. False, with nothing changed, when `text` is not what the edit describes.
    bool editRows(const QString &text, const RowEdit &edit);
    const QString &text() const { return m_text; }

    /// The number of rows, as LineEnds counts them.
    int rowCount() const { return m_rowCount; }
    /// The last row that begins inside the text (the empty row after a final terminator aside,
    /// as in the line index); 1 for the empty text.
    int lastRow() const { return m_rowCount - (m_text.endsWith(u'\n') ? 1 : 0); }
    /// The characters of the 1-based row as shown, without its terminator.
    QString rowText(int row) const;
    /// The formats the 1-based row is painted with (its styling).
    QList<QTextLayout::FormatRange> rowFormats(int row) const;

    /// The index of every row (a large text is indexed across turns; asking indexes it now).
    const CodeLineIndex &lineIndex() const;
    /// The 1-based row of the text offset.
    int lineNumber(qsizetype offset) const;
    /// Where the 1-based row begins; the text's length for the empty row after a final
    /// terminator.
    qsizetype rowStart(int row) const;

    TextCursor textCursor() const { return m_cursor; }
    /// Moves the caret or selection there and scrolls to keep its moving end in view.
    void setTextCursor(const TextCursor &cursor);
    /// The text offset nearest to the point in viewport coordinates.
    qsizetype offsetAt(const QPoint &point) const;
    /// The caret rectangle at the text offset, in viewport coordinates.
    QRect cursorRect(qsizetype offset) const;

    void setHighlights(QList<Highlight> highlights);
    const QList<Highlight> &highlights() const { return m_highlights; }

    void setStyledTextApplier(StyledTextApplier *applier);
    /// Asked when Return is pressed (no modifiers) with the caret on the row; true consumes the
    /// key (a gap between hunks opened), false lets it go on to the view's owner (the find bar).
    void setReturnHandler(std::function<bool(int row)> handler) { m_returnHandler = std::move(handler); }
    /// Repaints the rows in view whose styling changed since they were painted.
    void applyStylingInView();

    /// Left and top content insets (the gutter's width, the owner's top inset).
    void setContentInsets(int left, int top);
    int leftInset() const { return viewportMargins().left(); }
    int topInset() const { return viewportMargins().top(); }

    /// Height of one row in the font, laid out the way the view lays its rows out (the font's
    /// leading included): the one row height of the code view and its overlays.
    static qreal rowHeight(const QFont &font);
    qreal rowHeight() const { return m_rowHeight; }
    /// The top of the 1-based row in this widget's frame coordinates.
    qreal rowTop(int row) const;
    /// The first and last 1-based rows at least partly in view.
    RowRange visibleRows() const;
    /// The rectangle of the text range [from, to) in this widget's frame coordinates; null when
    /// the range is empty or outside the text.
    QRectF rangeRect(qsizetype from, qsizetype to) const;

public slots:
    void selectAll();
    void copy() const;

signals:
    /// The selected range changed (not a move of the caret alone).
    void selectionChanged();
    /// The caret (the moving end of the selection) moved: by the user, a new text or an edit.
    void cursorPositionChanged();
    /// The characters [from, from + removed) of the text became `added` others (a new text
    /// replaces all of them).
    void contentsChange(qsizetype from, qsizetype removed, qsizetype added);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct CachedRow {
        std::unique_ptr<QTextLayout> layout;
        int stamp = 0;
    };

    void resetText(const QString &text);
    /// Indexes further rows, as many as a turn allows.
    void indexSlice();
    /// Measures the widest row of the indexed text.
    void measureWidth();
    bool isEmptyLastRow(int row) const { return row == m_rowCount && m_text.endsWith(u'\n'); }
    void updateScrollBars();
    int pageRows() const;
    /// The row's layout, made on first use and kept while the row is near the view.
    QTextLayout *rowLayout(int row) const;
    /// Draws a row's layout with the ranges over its formats, a long row by the stretch exposed.
    void drawRow(QPainter &painter, const QTextLayout &layout, QPointF origin,
                 const QList<QTextLayout::FormatRange> &ranges, const QRectF &exposed) const;
    int rowStamp(int row) const;
    void trimLayouts() const;
    /// Lays out rows of the pages above and below the view, as many as a turn allows, so that
    /// paging there only draws.
    void layOutAhead();
    /// The row of the offset, the empty one after a final terminator included.
    int rowOf(qsizetype offset) const;
    /// Where the row's characters end, before its terminator.
    qsizetype rowEnd(int row) const;
    qsizetype normalized(qsizetype offset) const;
    void moveCursor(qsizetype position, bool keepAnchor);
    void changeCursor(TextCursor cursor);
    void ensureCursorVisible();
    qreal cursorX(qsizetype offset) const;
    qsizetype offsetAtX(int row, qreal x) const;
    std::pair<qsizetype, qsizetype> wordAt(qsizetype offset) const;
    qsizetype nextWordStart(qsizetype offset) const;
    qsizetype previousWordStart(qsizetype offset) const;
    void extendSelectionTo(const QPoint &point);
    void restartCaretBlink();
    QString selectedText() const;
    void publishSelection() const;

    StyledTextApplier *m_applier = nullptr;
    QString m_text;
    int m_rowCount = 1;
    mutable CodeLineIndex m_lineIndex;
    QTimer m_indexTimer;
    QTimer m_layoutAheadTimer;
    bool m_widthMeasured = false;
    qreal m_rowHeight = 0;
    // The widest row known: the longest one measured when the text came, and every row laid
    // out since (characters of other widths can make a shorter row wider).
    qreal m_contentWidth = 0;
    mutable qreal m_widestLaidOut = 0;
    mutable std::unordered_map<int, CachedRow> m_layouts;

    TextCursor m_cursor;
    qreal m_desiredX = -1; // where up and down keep the caret, once moved sideways
    QList<Highlight> m_highlights;

    // Mouse selection: by characters, by words after a double click, by rows after a triple one.
    enum class Unit { character, word, row };
    Unit m_dragUnit = Unit::character;
    std::pair<qsizetype, qsizetype> m_dragOrigin; // the unit the drag began in
    bool m_dragging = false;
    std::optional<QPoint> m_pressInSelection; // a press that may drag the selected text out
    QPoint m_lastDragPoint;
    QBasicTimer m_autoScroll;
    qint64 m_lastDoubleClickMs = -1;
    QPoint m_lastDoubleClickPoint;

    std::function<bool(int row)> m_returnHandler;
    QBasicTimer m_caretBlink;
    bool m_caretShown = false;
};
