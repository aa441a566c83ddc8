#pragma once

#include "git/gitchangecontext.h"
#include "review/reviewround.h"

#include <QFrame>
#include <QPointer>

class CommitPickerModel;
class QLabel;
class QLineEdit;
class QListView;

/// The commit picker's list: a popup under the toolbar's commit button with a filter field over
/// a scrolling list of "All branch changes" and the branch's commits (date, author, subject and
/// short hash per row), the scope under review marked. The keyboard stays in the field: typing
/// filters, Up and Down (and the page keys) move through the list, Return chooses, Escape closes.
class CommitPickerPopup : public QFrame {
    Q_OBJECT

public:
    explicit CommitPickerPopup(QWidget *parent = nullptr);

    void setCommits(const QList<GitCommitSummary> &commits);
    void setRounds(const QList<ReviewRound> &rounds);
    void setCurrentScope(const GitDiffScope &scope);
    /// Opens below the anchor (above it when there is no room below), its right edge at the
    /// anchor's, with an empty filter and the scope under review in view.
    void popUp(QWidget *anchor);

    QLineEdit *filterField() const { return m_field; }
    QListView *list() const { return m_list; }
    CommitPickerModel *model() const { return m_model; }
    /// The line shown instead of rows when nothing matches (empty while rows are shown).
    QString emptyStateText() const;

signals:
    /// A row was chosen; the popup has closed.
    void scopeChosen(const GitDiffScope &scope);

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

    CommitPickerModel *m_model = nullptr;
    QWidget *m_fieldRow = nullptr;
    QLabel *m_icon = nullptr;
    QLineEdit *m_field = nullptr;
    QWidget *m_divider = nullptr;
    QListView *m_list = nullptr;
    QLabel *m_emptyState = nullptr;
    QPointer<QWidget> m_anchor;
};
