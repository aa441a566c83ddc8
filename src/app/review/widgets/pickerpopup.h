#pragma once

#include <QFrame>
#include <QPointer>

class QAbstractItemModel;
class QAbstractItemDelegate;
class QLabel;
class QLineEdit;
class QListView;

/// What a picker popup and its parts are called, for accessibility and the tests.
struct PickerPopupNames {
    QString popup;
    QString popupAccessible;
    QString field;
    QString fieldAccessible;
    QString placeholder;
    QString list;
    QString listAccessible;
    QString emptyState;
};

/// A toolbar button's popup: a filter field over a scrolling list, placed under its button (above
/// it when there is no room below). The keyboard stays in the field: typing filters, Up and Down
/// (and the page keys) move through the list, Return chooses, Escape closes; a press outside closes
/// it. A picker gives the rows, what filtering and choosing a row mean, and the empty-state line.
class PickerPopup : public QFrame {
    Q_OBJECT

public:
    /// Which of the popup's edges lines up with the same edge of its button.
    enum class Edge { left, right };

    /// Opens at the anchor with an empty filter and the current row in view.
    void popUp(QWidget *anchor);

    QLineEdit *filterField() const { return m_field; }
    QListView *list() const { return m_list; }
    /// The line shown instead of rows when nothing matches (empty while rows are shown).
    QString emptyStateText() const;

protected:
    PickerPopup(QWidget *parent, const PickerPopupNames &names, int width, Edge edge);

    /// Shows the picker's rows, drawn by `delegate`; called once, from the picker's constructor.
    void setRows(QAbstractItemModel *model, QAbstractItemDelegate *delegate);
    /// Shows the empty-state line when no row is left, after the rows changed.
    void placeEmptyState();

    virtual void setFilterText(const QString &text) = 0;
    /// The row of what is chosen now (negative: none).
    virtual int currentRow() const = 0;
    /// Row `row` (one of the rows shown) was chosen: the picker takes its value, closes and says so.
    virtual void rowChosen(int row) = 0;
    virtual QString noMatchText(const QString &filter) const = 0;
    virtual int rowHeight() const = 0;

    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void applyFilter(const QString &text);
    void moveCurrent(int delta);
    void chooseRow(int row);
    void applyAppearance();
    int rowCount() const;

    const int m_width;
    const Edge m_edge;
    QAbstractItemModel *m_rows = nullptr;
    QWidget *m_fieldRow = nullptr;
    QLabel *m_icon = nullptr;
    QLineEdit *m_field = nullptr;
    QWidget *m_divider = nullptr;
    QListView *m_list = nullptr;
    QLabel *m_emptyState = nullptr;
    QPointer<QWidget> m_anchor;
};
