#pragma once

#include "git/gitchangecontext.h"

#include <QFrame>
#include <QPointer>

class BasePickerModel;
class QLabel;
class QLineEdit;
class QListView;

/// The base picker's list: a popup under the toolbar's base button with a filter field over
/// "Automatic" and the repository's branches and tags, newest first (name, kind and date per
/// row), the base compared with marked. The keyboard stays in the field: typing filters, Up and
/// Down (and the page keys) move through the list, Return chooses, Escape closes.
class BasePickerPopup : public QFrame {
    Q_OBJECT

public:
    explicit BasePickerPopup(QWidget *parent = nullptr);

    void setRefs(const QList<GitRefSummary> &refs);
    /// The chosen base (empty: "Automatic") and what discovery found (empty: none or not asked).
    void setCurrent(const QString &chosenBase, const QString &discovered);
    /// Opens below the anchor (above it when there is no room below), with an empty filter and
    /// the base compared with in view.
    void popUp(QWidget *anchor);

    QLineEdit *filterField() const { return m_field; }
    QListView *list() const { return m_list; }
    BasePickerModel *model() const { return m_model; }
    /// The line shown instead of rows when nothing matches (empty while rows are shown).
    QString emptyStateText() const;

signals:
    /// A row was chosen (empty: "Automatic"); the popup has closed.
    void baseChosen(const QString &base);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void applyFilter(const QString &text);
    void moveCurrent(int delta);
    void chooseRow(int row);
    void placeEmptyState();
    void applyAppearance();
    int rowHeight() const;

    BasePickerModel *m_model = nullptr;
    QWidget *m_fieldRow = nullptr;
    QLabel *m_icon = nullptr;
    QLineEdit *m_field = nullptr;
    QWidget *m_divider = nullptr;
    QListView *m_list = nullptr;
    QLabel *m_emptyState = nullptr;
    QPointer<QWidget> m_anchor;
};
