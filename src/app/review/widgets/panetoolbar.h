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

class BasePickerPopup;
class CommitPickerPopup;
class ElidedLabel;
class QAction;
class QLabel;
class QToolButton;

/// The review window's toolbar: the file navigator and comments toggles, what is compared with the
/// base picker, and the review progress on the leading side; the following status with its pause
/// control, change navigation, the commit picker, the whitespace toggle and the layout picker on
/// the trailing side. It shows what it is told and emits what the user asks for; it changes no
/// state itself.
class PaneToolbar : public QWidget {
    Q_OBJECT

public:
    static constexpr int toolbarHeight = 44;

    explicit PaneToolbar(QWidget *parent = nullptr);

    void setShowCommentsPanel(bool shown);
    void setShowFileNavigator(bool shown);
    /// The branch's commits, newest first; the commit picker is hidden while there are none.
    void setCommits(const QList<GitCommitSummary> &commits);
    void setScope(const GitDiffScope &scope);
    /// The review rounds, whose scopes ("Since round N") the commit picker offers too.
    void setRounds(const QList<ReviewRound> &rounds);
    void setDiffLayout(DiffLayoutMode layout);
    /// Whether the review hides whitespace changes (the toggle's checked state).
    void setHidesWhitespaceChanges(bool hidden);
    /// "12 of 40 files reviewed"; hidden for a review without files.
    void setReviewProgress(const ReviewedFiles::Progress &progress);
    /// The following status and the pause control; both hidden for none. While the status is
    /// shown and names an age, the age is brought up to date every second.
    void setFollowStatus(const std::optional<FollowStatus> &status);
    /// Shows the change navigation and lets its shortcuts work; a review with nothing to jump
    /// between (a folder that is no repository) has none.
    void setChangeNavigationShown(bool shown);
    bool showsChangeNavigation() const { return m_showsChangeNavigation; }

    /// What is compared ("feature ← main · merge base 1a2b3c4"); hidden when empty.
    void setComparison(const QString &text);
    /// The base the branch is compared with (empty: "Automatic"), what discovery found (empty:
    /// nothing, or not asked), and whether the base picker is shown at all.
    void setBaseChoice(const QString &chosenBase, const QString &discovered, bool shown);
    /// The refs the base picker lists.
    void setBaseRefs(const QList<GitRefSummary> &refs);
    /// Opens the base picker, as its button does (when it is shown).
    void openBasePicker();
    /// "Base: Automatic" or "Base: {name}".
    static QString baseButtonLabel(const QString &chosenBase);
    QString comparisonText() const;
    BasePickerPopup *basePopup() const { return m_basePopup; }
    QToolButton *baseButton() const { return m_basePicker; }

    bool showsCommentsPanel() const { return m_showCommentsPanel; }
    bool showsFileNavigator() const { return m_showFileNavigator; }
    const GitDiffScope &scope() const { return m_scope; }
    DiffLayoutMode diffLayout() const { return m_layout; }
    bool hidesWhitespaceChanges() const { return m_hidesWhitespace; }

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
    void fileNavigatorToggleRequested();
    void changeJumpRequested(const ChangeJumpRequest &request);
    void scopeSelected(const GitDiffScope &scope);
    /// A base was chosen in the base picker (empty: "Automatic").
    void baseSelected(const QString &base);
    /// The base picker is about to open: its refs may be listed again.
    void basePickerOpening();
    void diffLayoutSelected(DiffLayoutMode layout);
    /// The whitespace toggle asks to hide (true) or show (false) whitespace changes.
    void hideWhitespaceChangesToggled(bool hidden);
    /// The pause control asks to pause (true) or resume (false) following the branch.
    void pauseFollowingRequested(bool paused);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refreshCommentsToggle();
    void refreshFileNavigatorToggle();
    void refreshCommitPicker();
    void refreshLayoutPicker();
    void repaintForAppearance();
    void refreshFollowStatus();
    void applyStatusColors();

    bool m_showCommentsPanel = false;
    bool m_showFileNavigator = false;
    QList<GitCommitSummary> m_commits;
    QList<ReviewRound> m_rounds;
    GitDiffScope m_scope = GitDiffScope::branch();
    DiffLayoutMode m_layout = DiffLayoutMode::unified;
    bool m_hidesWhitespace = false;

    QToolButton *m_commentsToggle = nullptr;
    QToolButton *m_fileNavigatorToggle = nullptr;
    QAction *m_previousChange = nullptr;
    QAction *m_nextChange = nullptr;
    QWidget *m_navigationGroup = nullptr;
    QToolButton *m_previousButton = nullptr;
    QToolButton *m_nextButton = nullptr;
    QToolButton *m_commitPicker = nullptr;
    ElidedLabel *m_comparisonLabel = nullptr;
    QToolButton *m_basePicker = nullptr;
    BasePickerPopup *m_basePopup = nullptr;
    CommitPickerPopup *m_commitPopup = nullptr;
    QWidget *m_layoutPicker = nullptr;
    QToolButton *m_splitButton = nullptr;
    QToolButton *m_unifiedButton = nullptr;
    QToolButton *m_whitespaceToggle = nullptr;
    QLabel *m_progressLabel = nullptr;
    QLabel *m_followLabel = nullptr;
    QToolButton *m_pauseButton = nullptr;
    std::optional<FollowStatus> m_followStatus;
    bool m_showsChangeNavigation = true;
    QTimer m_followClock;
};
