#pragma once

#include <QAccessibleWidget>
#include <QMetaObject>
#include <array>
#include <functional>

class CodeTextArea;

/// What assistive technology (a screen reader, a braille display) learns of a code text area:
/// read-only, selectable text with its caret and selection, read by characters, words and rows,
/// and told when the caret, the selection or the text changes.
///
/// Every call reads only the rows it is about: a review of a few hundred thousand rows is never
/// copied or searched whole unless the call asks for the whole text.
class CodeTextAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit CodeTextAccessible(CodeTextArea *area);
    ~CodeTextAccessible() override;

    /// Makes Qt's accessibility use this interface for every code text area (once a run).
    static void install();
    /// Receives every event the areas would tell assistive technology, also while none listens
    /// (a platform without accessibility, such as the offscreen one of the tests); none by default.
    static void setEventObserver(std::function<void(QAccessibleEvent *)> observer);

    void *interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text type) const override;

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;

    int cursorPosition() const override;
    void setCursorPosition(int position) override;

    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                             int *endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                            int *endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                         int *endOffset) const override;
    int characterCount() const override;

    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

private:
    enum class Side { before, at, after };

    CodeTextArea *area() const;
    QString boundedText(Side side, int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                        int *endOffset) const;
    QString rowText(Side side, qsizetype offset, int *startOffset, int *endOffset) const;
    /// The row of the offset, the empty one after a final line end included.
    int rowOf(qsizetype offset) const;
    /// Where the row begins and where the next one does (the end of the text after the last).
    std::pair<qsizetype, qsizetype> rowSpan(int firstRow, int lastRow) const;

    std::array<QMetaObject::Connection, 3> m_connections;
};
