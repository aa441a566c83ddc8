#pragma once

#include "git/gitchangecontext.h"
#include "review/reviewround.h"
#include "review/widgets/pickerpopup.h"

class CommitPickerModel;

/// The commit picker's list: a popup under the toolbar's commit button with a filter field over
/// a scrolling list of "All branch changes" and the branch's commits (date, author, subject and
/// short hash per row), the scope under review marked; its right edge at its button's.
class CommitPickerPopup : public PickerPopup {
    Q_OBJECT

public:
    explicit CommitPickerPopup(QWidget *parent = nullptr);

    void setCommits(const QList<GitCommitSummary> &commits);
    void setRounds(const QList<ReviewRound> &rounds);
    void setCurrentScope(const GitDiffScope &scope);
    CommitPickerModel *model() const { return m_model; }

signals:
    /// A row was chosen; the popup has closed.
    void scopeChosen(const GitDiffScope &scope);

protected:
    void setFilterText(const QString &text) override;
    int currentRow() const override;
    void rowChosen(int row) override;
    QString noMatchText(const QString &filter) const override;
    int rowHeight() const override;

private:
    CommitPickerModel *m_model = nullptr;
};
