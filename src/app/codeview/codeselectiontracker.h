#pragma once

#include "codeview/codeselectioncontext.h"
#include "documents/sidebysidedocument.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <functional>
#include <optional>

class CodeTextArea;
class QToolButton;

/// The selection of a code view: what it stands for (the whole rows it touches), where it is,
/// and the floating "add comment" button beside it; also what a click at a text offset means
/// (the row and column of a command-click, a file header row).
class CodeSelectionTracker : public QObject {
    Q_OBJECT

public:
    /// The button's size and its margin inside the view.
    static constexpr qreal buttonSize = 30;
    static constexpr qreal buttonMargin = 10;

    /// The button is a child of `host`, the widget that the text area fills.
    CodeSelectionTracker(CodeTextArea *textArea, QWidget *host);

    /// What selection contexts carry, and whether the comment button may appear.
    void configure(const std::optional<QString> &fileURL, CodeContentKind contentKind, bool allowsCommenting);
    /// The row kinds of the shown text (file header rows toggle their file).
    void setRowKinds(const QList<SideBySideDocument::RowKind> &rowKinds) { m_rowKinds = rowKinds; }

    std::optional<CodeSelectionContext> currentSelectionContext() const;
    /// The selection's rectangle in the host's coordinates; none when there is no selection or
    /// it is scrolled more than 60 points out of view.
    std::optional<QRectF> currentSelectionRect() const;
    /// The rectangle of the character at the text offset in the host's coordinates.
    QRectF anchorRect(qsizetype offset) const;
    /// Shows, hides and places the comment button for the current selection.
    void updateCommentButton();

    /// What a command-click at the text offset reports: its row, its 1-based UTF-16 column and
    /// the character's rectangle; none for an empty text.
    struct CommandClick {
        int row = 0;
        int column = 0;
        QRectF rect;
    };
    std::optional<CommandClick> commandClick(qsizetype offset) const;
    /// The file header row a plain click at the text offset toggles, if it is on one.
    std::optional<int> headerRowAt(qsizetype offset) const;

    QToolButton *commentButton() const { return m_commentButton; }
    bool isCommentButtonShown() const { return m_commentButtonShown; }
    std::optional<QRectF> selectionRect() const { return m_selectionRect; }

    /// Where the button may go: the whole view, and the part of it that shows text (right of
    /// the gutter, clear of the scroll bars).
    struct ButtonRoom {
        QRectF bounds;
        QRectF textColumn;
    };
    /// How far right the text of the rows between two heights reaches; lower than any
    /// position when those rows hold no text.
    using TextRightOfRows = std::function<qreal(qreal top, qreal bottom)>;
    /// The button's frame for a selection: vertically centred on it, clamped inside the view,
    /// and beside the text, 8 right of the selection and of every row the button spans,
    /// wherever that fits in the text column; otherwise in the gutter. It never covers text.
    static QRectF commentButtonFrame(const ButtonRoom &room, const QRectF &selection,
                                     const TextRightOfRows &textRight);

signals:
    void selectionChanged(const std::optional<CodeSelectionContext> &context);
    /// The comment button was pressed: the current selection, or the last one it was shown for.
    void addCommentRequested(const std::optional<CodeSelectionContext> &context);

private:
    void positionCommentButton();
    ButtonRoom buttonRoom() const;
    qreal textRightOfRows(qreal top, qreal bottom) const;

    QPointer<CodeTextArea> m_textArea;
    QPointer<QWidget> m_host;
    QToolButton *m_commentButton = nullptr;
    bool m_commentButtonShown = false;
    std::optional<QRectF> m_selectionRect;
    std::optional<QString> m_fileURL;
    CodeContentKind m_contentKind = CodeContentKind::source;
    bool m_allowsCommenting = true;
    QList<SideBySideDocument::RowKind> m_rowKinds;
    std::optional<CodeSelectionContext> m_lastSelectionContext;
};
