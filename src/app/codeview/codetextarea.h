#pragma once

#include "codeview/codelineindex.h"
#include "documents/rowedit.h"

#include <QPlainTextEdit>
#include <QTimer>
#include <optional>

class StyledTextApplier;

/// The text area of a code view: a read-only, selectable, never wrapping QPlainTextEdit that
/// shows one text (the code view's text, kept here with its line index) and paints the row tints
/// across the full width.
///
/// A large text goes into the document slice by slice across turns of the event loop, so that
/// neither building nor installing it ever holds the main thread for long; the first rows show at
/// once. Row r of the text is block r − 1 of the document: characters that a text layout would
/// break a row at, although they do not end a row (a lone CR, U+2028, U+2029), are shown as
/// symbols of their own. Text offsets (UTF-16 units of the text) and document positions differ
/// only after a CR LF, which the document stores as one block break.
///
/// Geometry: the view scrolls by whole rows, so the vertical scroll-bar value is the number of
/// rows above the visible area. Row r begins at y = rowTop(r) in the coordinates of this widget's
/// frame (and of the code view, which it fills).
class CodeTextArea : public QPlainTextEdit {
    Q_OBJECT

public:
    /// Text-container inset on every side, in pixels.
    static constexpr int textInset = 8;

    explicit CodeTextArea(QWidget *parent = nullptr);

    /// The font of code at the point size: the system's monospaced font, regular.
    static QFont viewFont(qreal pointSize);

    /// Shows a new text in the font: its first rows at once, the rest in later turns. Returns
    /// the previous document, which the caller frees (a large one takes a while).
    QTextDocument *showText(const QString &text, const QFont &font);
    /// Shows `text`, the shown text with the rows of `edit` replaced, by replacing just those
    /// rows in the document: the other rows keep their blocks, layouts and formats, and the view
    /// its scroll position (as a number of rows). The blocks of the new rows and the one after
    /// them start unformatted. False, with nothing changed, while rows of the shown text are
    /// still to go into the document, or when `text` is not what the edit describes.
    bool editRows(const QString &text, const RowEdit &edit);
    const QString &text() const { return m_text; }
    /// True while rows of the text are still to go into the document.
    bool isLoading() const { return m_loadedUpTo < m_text.size(); }
    /// The rows the document holds so far.
    int loadedRowCount() const { return document()->blockCount(); }

    /// The number of rows, as LineEnds counts them.
    int rowCount() const { return m_rowCount; }
    /// The last row that begins inside the text (the empty row after a final terminator aside,
    /// as in the line index); 1 for the empty text.
    int lastRow() const { return m_rowCount - (m_text.endsWith(u'\n') ? 1 : 0); }

    const CodeLineIndex &lineIndex() const;
    /// The 1-based row of the text offset.
    int lineNumber(qsizetype offset) const { return lineIndex().lineNumber(offset); }
    /// The document position of a text offset (the end of the loaded rows past them).
    int documentPosition(qsizetype offset) const;
    /// The text offset of a document position.
    qsizetype textOffset(int position) const;

    void setStyledTextApplier(StyledTextApplier *applier) { m_applier = applier; }
    /// Gives the rows in view (and a few around them) their formats and repaints what changed.
    void applyStylingInView();

    /// Left and top content insets (the gutter's width, the owner's top inset).
    void setContentInsets(int left, int top);
    int leftInset() const { return viewportMargins().left(); }
    int topInset() const { return viewportMargins().top(); }

    /// Height of one row in the font, laid out the way the document lays its rows out (the
    /// font's leading included): the one row height of the code view and its overlays.
    static qreal rowHeight(const QFont &font);
    qreal rowHeight() const { return m_rowHeight; }
    /// The top of the 1-based row in this widget's frame coordinates.
    qreal rowTop(int row) const;
    /// The first and last 1-based rows at least partly in view.
    std::pair<int, int> visibleRows() const;
    /// The rectangle of the document range [from, to) in this widget's frame coordinates; null
    /// when the range is empty or not in the document.
    QRectF rangeRect(int from, int to) const;

signals:
    /// More rows of the text went into the document.
    void rowsLoaded();
    /// The whole text is in the document.
    void textLoaded();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    QMimeData *createMimeDataFromSelection() const override;

private:
    void loadSlice(qsizetype budget);

    StyledTextApplier *m_applier = nullptr;
    QString m_text;
    int m_rowCount = 1;
    // Built as the text goes into the document; completed at once when asked for before then.
    mutable CodeLineIndex m_lineIndex;
    qsizetype m_loadedUpTo = 0; // text offset up to which the document holds the text
    QTimer m_loadTimer;
    qreal m_rowHeight = 0;
};
