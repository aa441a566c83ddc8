#pragma once

#include "git/gitchangecontext.h"
#include "review/changejumprequest.h"
#include "settings/difflayoutmode.h"

#include <QList>
#include <QWidget>

class QAction;
class QActionGroup;
class QMenu;
class QToolButton;

/// The review window's toolbar: the comments toggle on the leading side; change navigation, the
/// commit picker and the layout picker on the trailing side. It shows what it is told and emits
/// what the user asks for; it changes no state itself.
class ReviewToolbar : public QWidget {
    Q_OBJECT

public:
    static constexpr int toolbarHeight = 44;

    explicit ReviewToolbar(QWidget *parent = nullptr);

    void setShowCommentsPanel(bool shown);
    /// The branch's commits, newest first; the commit picker is hidden while there are none.
    void setCommits(const QList<GitCommitSummary> &commits);
    void setScope(const GitDiffScope &scope);
    void setDiffLayout(DiffLayoutMode layout);

    bool showsCommentsPanel() const { return m_showCommentsPanel; }
    const GitDiffScope &scope() const { return m_scope; }
    DiffLayoutMode diffLayout() const { return m_layout; }

    /// The commit picker's label: "All commits" for the branch and for a revision range, otherwise
    /// the commit's short hash (from the list when it is there, else the first 7 characters).
    static QString commitMenuLabel(const GitDiffScope &scope, const QList<GitCommitSummary> &commits);

    /// The commit picker's menu, for tests and accessibility.
    QMenu *commitMenu() const { return m_commitMenu; }

signals:
    void commentsPanelToggleRequested();
    void changeJumpRequested(const ChangeJumpRequest &request);
    void scopeSelected(const GitDiffScope &scope);
    void diffLayoutSelected(DiffLayoutMode layout);

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuildCommitMenu();
    void refreshCommentsToggle();
    void refreshCommitPicker();
    void refreshLayoutPicker();
    void repaintForAppearance();

    bool m_showCommentsPanel = false;
    QList<GitCommitSummary> m_commits;
    GitDiffScope m_scope = GitDiffScope::branch();
    DiffLayoutMode m_layout = DiffLayoutMode::unified;

    QToolButton *m_commentsToggle = nullptr;
    QAction *m_previousChange = nullptr;
    QAction *m_nextChange = nullptr;
    QWidget *m_navigationGroup = nullptr;
    QToolButton *m_previousButton = nullptr;
    QToolButton *m_nextButton = nullptr;
    QToolButton *m_commitPicker = nullptr;
    QMenu *m_commitMenu = nullptr;
    QActionGroup *m_commitActions = nullptr;
    QWidget *m_layoutPicker = nullptr;
    QToolButton *m_splitButton = nullptr;
    QToolButton *m_unifiedButton = nullptr;
};
