#pragma once

#include "shell/appstate.h"

#include <QPointer>
#include <QWidget>

class ContentPaneView;
class RepositoryFollower;
class PaneToolbar;

/// The review window's content while a project is open: the toolbar above the review pane, both
/// bound to the project state. It titles its window after the repository, the branch and the
/// reviewed scope, shows in the toolbar what is compared and lets the base be chosen there (or
/// from the pane, when it has nothing to compare), starts the project's first load when it
/// first appears, and keeps the review following the branch, with the following status and the
/// review progress in the toolbar. The following status and the change navigation show once a
/// load has found a repository, not for a folder outside one. It carries out the View menu's
/// file navigation commands and remembers whether the file navigator is shown, how wide it is
/// and whether it lists folders, in the session's settings.
class RootView : public QWidget {
    Q_OBJECT

public:
    RootView(AppState &appState, QWidget *parent = nullptr);

    AppState &appState() const { return *m_appState; }
    PaneToolbar *toolbar() const { return m_toolbar; }
    ContentPaneView *pane() const { return m_pane; }
    RepositoryFollower *follower() const { return m_follower; }
    bool showsCommentsPanel() const { return m_showCommentsPanel; }
    bool showsFileNavigator() const { return m_showFileNavigator; }

    /// The settings keys of the file navigator.
    static constexpr const char *fileNavigatorShownKey = "fileNavigator/shown";
    static constexpr const char *fileNavigatorWidthKey = "fileNavigator/width";
    static constexpr const char *fileNavigatorFlatKey = "fileNavigator/flat";

protected:
    void showEvent(QShowEvent *event) override;

private:
    void setShowCommentsPanel(bool shown);
    void setShowFileNavigator(bool shown);
    void runFileCommand(AppState::FileCommand command);
    void restoreFileNavigator();
    void applyConfiguration();
    void applyTitle();
    void applyChangeTreeKind();
    void applyComparison();
    void applyFollowStatus();
    void watchWindowActivation();

    QPointer<AppState> m_appState;
    bool m_showCommentsPanel = false;
    bool m_showFileNavigator = false;
    bool m_hasAppeared = false;
    bool m_isRepository = false; // as the last finished load found
    PaneToolbar *m_toolbar = nullptr;
    ContentPaneView *m_pane = nullptr;
    RepositoryFollower *m_follower = nullptr;
    QPointer<QWidget> m_activationWindow;
};
