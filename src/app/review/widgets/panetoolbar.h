#pragma once

#include "git/gitchangecontext.h"
#include "review/changes/changejumprequest.h"
#include "review/loading/followstatus.h"
#include "review/reviewedfiles.h"
#include "review/reviewround.h"
#include "settings/difflayoutmode.h"

#include <QList>
#include <QTimer>
#include <QWidget>
#include <optional>

class CommitPickerPopup;
class QAction;
class QLabel;
class QToolButton;

/// The review window's toolbar: the comments toggle and the review progress on the leading side;
/// the following status with its pause control, change navigation, the commit picker and the
/// layout picker on the trailing side. It shows what it is told and emits what the user asks
/// for; it changes no state itself.
class PaneToolbar : public QWidget {
    Q_OBJECT

public:
    static constexpr int toolbarHeight = 44;

    explicit PaneToolbar(QWidget *parent = nullptr);

    void setShowCommentsPanel(bool shown);
    /// The branch's commits, newest first; the commit picker is hidden while there are none.
    void setCommits(const QList<GitCommitSummary> &commits);
    void setScope(const GitDiffScope &scope);
    /// The review rounds, whose scopes ("Since round N") the commit picker offers too.
    void setRounds(const QList<ReviewRound> &rounds);
    void setDiffLayout(DiffLayoutMode layout);
    /// "12 of 40 files reviewed"; hidden for a review without files.
    void setReviewProgress(const ReviewedFiles::Progress &progress);
    /// The following status and the pause control; both hidden for none. While the status is
    /// shown and names an age, the age is brought up to date every second.
    void setFollowStatus(const std::optional<FollowStatus> &status);
    /// Shows the change navigation and lets its shortcuts work; a review with nothing to jump
    /// between (a folder that is no repository) has none.
    void setChangeNavigationShown(bool shown);
    bool showsChangeNavigation() const { return m_showsChangeNavigation; }

    bool showsCommentsPanel() const { return m_showCommentsPanel; }
    const GitDiffScope &scope() const { return m_scope; }
    DiffLayoutMode diffLayout() const { return m_layout; }

    /// The commit picker's label: "All commits" for the branch and for a revision range; "Since
    /// round N" for a round's; for a listed commit its short hash, two spaces and its subject (the
    /// button shortens it to fit); otherwise the first 7 characters of the hash.
    static QString commitMenuLabel(const GitDiffScope &scope, const QList<GitCommitSummary> &commits);

    /// The commit picker's list, for tests and accessibility.
    CommitPickerPopup *commitPopup() const { return m_commitPopup; }
    /// The commit picker's label as it is drawn at the button's current width.
    QString shownCommitLabel() const;
    /// The texts shown for the progress and the following status (empty while hidden).
    QString reviewProgressText() const;
    QString followStatusText() const;
    /// The control that pauses and resumes following, for tests and accessibility.
    QToolButton *pauseButton() const { return m_pauseButton; }
    /// True while the age in the following status is being kept up to date.
    bool isFollowClockRunning() const { return m_followClock.isActive(); }

signals:
    void commentsPanelToggleRequested();
    void changeJumpRequested(const ChangeJumpRequest &request);
    void scopeSelected(const GitDiffScope &scope);
    void diffLayoutSelected(DiffLayoutMode layout);
    /// The pause control asks to pause (true) or resume (false) following the branch.
    void pauseFollowingRequested(bool paused);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refreshCommentsToggle();
    void refreshCommitPicker();
    void refreshLayoutPicker();
    void repaintForAppearance();
    void refreshFollowStatus();
    void applyStatusColors();

    bool m_showCommentsPanel = false;
    QList<GitCommitSummary> m_commits;
    QList<ReviewRound> m_rounds;
    GitDiffScope m_scope = GitDiffScope::branch();
    DiffLayoutMode m_layout = DiffLayoutMode::unified;

    QToolButton *m_commentsToggle = nullptr;
    QAction *m_previousChange = nullptr;
    QAction *m_nextChange = nullptr;
    QWidget *m_navigationGroup = nullptr;
    QToolButton *m_previousButton = nullptr;
    QToolButton *m_nextButton = nullptr;
    QToolButton *m_commitPicker = nullptr;
    CommitPickerPopup *m_commitPopup = nullptr;
    QWidget *m_layoutPicker = nullptr;
    QToolButton *m_splitButton = nullptr;
    QToolButton *m_unifiedButton = nullptr;
    QLabel *m_progressLabel = nullptr;
    QLabel *m_followLabel = nullptr;
    QToolButton *m_pauseButton = nullptr;
    std::optional<FollowStatus> m_followStatus;
    bool m_showsChangeNavigation = true;
    QTimer m_followClock;
};
