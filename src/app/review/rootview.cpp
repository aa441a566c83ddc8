#include "review/rootview.h"

#include "comments/reviewcommentscontroller.h"
#include "review/contentpaneview.h"
#include "review/loading/repositoryfollower.h"
#include "review/widgets/panetoolbar.h"
#include "shell/appstate.h"

#include <QTimer>
#include <QVBoxLayout>

RootView::RootView(AppState &appState, QWidget *parent)
    : QWidget(parent)
    , m_appState(&appState)
{
    setObjectName(QStringLiteral("review-root"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_toolbar = new PaneToolbar(this);
    m_pane = new ContentPaneView(this);
    layout->addWidget(m_toolbar);
    layout->addWidget(m_pane, 1);

    // The toolbar emits intents; the project state and the pane carry them out.
    connect(m_toolbar, &PaneToolbar::commentsPanelToggleRequested, this,
            [this] { setShowCommentsPanel(!m_showCommentsPanel); });
    connect(m_toolbar, &PaneToolbar::changeJumpRequested, m_pane, &ContentPaneView::setChangeJumpRequest);
    connect(m_toolbar, &PaneToolbar::scopeSelected, &appState, &AppState::select);
    connect(m_toolbar, &PaneToolbar::diffLayoutSelected, &appState, [this](DiffLayoutMode layout) {
        m_appState->setConfiguration(AppConfiguration(m_appState->configuration().fontSize, layout));
    });
    connect(m_pane, &ContentPaneView::showCommentsPanelChanged, this, &RootView::setShowCommentsPanel);

    // The review follows the branch while the window is open.
    PaneState &review = m_pane->state();
    m_follower = new RepositoryFollower(review, m_pane->documents(), &appState, this);
    connect(m_follower, &RepositoryFollower::statusChanged, this, &RootView::applyFollowStatus);
    connect(m_toolbar, &PaneToolbar::pauseFollowingRequested, m_follower, &RepositoryFollower::setPaused);
    connect(&review, &PaneState::reviewProgressChanged, this,
            [this] { m_toolbar->setReviewProgress(m_pane->state().reviewProgress()); });

    connect(&appState, &AppState::commitsChanged, this,
            [this] { m_toolbar->setCommits(m_appState->commits()); });
    connect(&appState, &AppState::scopeChanged, this, [this] { m_toolbar->setScope(m_appState->scope()); });
    connect(&appState, &AppState::configurationChanged, this, &RootView::applyConfiguration);
    connect(&appState, &AppState::changeTreeStateChanged, this, [this] {
        m_pane->setChangeTree(m_appState->rootUrl(), m_appState->changeTreeState());
        applyChangeTreeKind();
    });
    connect(&appState, &AppState::navigationTitleChanged, this, &RootView::applyTitle);

    // Each round of comments handed to the agent is a scope of its own.
    connect(&m_pane->comments(), &ReviewCommentsController::roundsChanged, this,
            [this] { m_toolbar->setRounds(m_pane->comments().rounds()); });
    m_toolbar->setRounds(m_pane->comments().rounds());
    m_toolbar->setCommits(appState.commits());
    m_toolbar->setScope(appState.scope());
    m_toolbar->setReviewProgress(review.reviewProgress());
    applyChangeTreeKind();
    applyConfiguration();
    applyTitle();
}

void RootView::setShowCommentsPanel(bool shown)
{
    m_showCommentsPanel = shown;
    m_toolbar->setShowCommentsPanel(shown);
    m_pane->setShowCommentsPanel(shown);
}

void RootView::applyChangeTreeKind()
{
    using Kind = AppState::ChangeTreeState::Kind;
    const Kind kind = m_appState->changeTreeState().kind;
    // A reload (another scope, a refresh) keeps what the last load showed, so the toolbar does not
    // flicker; only a finished load says whether there is a repository to follow.
    if (kind != Kind::loading)
        m_isRepository = kind == Kind::loaded;
    m_toolbar->setChangeNavigationShown(m_isRepository);
    applyFollowStatus();
}

void RootView::applyFollowStatus()
{
    m_toolbar->setFollowStatus(m_isRepository ? std::optional<FollowStatus>(m_follower->status())
                                              : std::nullopt);
}

void RootView::applyConfiguration()
{
    const AppConfiguration &configuration = m_appState->configuration();
    m_toolbar->setDiffLayout(configuration.diffLayout);
    m_pane->setFontSize(configuration.fontSize);
    m_pane->setDiffLayout(configuration.diffLayout);
}

void RootView::applyTitle()
{
    const QString title = m_appState->navigationTitle();
    setWindowTitle(title);
    if (window() != this)
        window()->setWindowTitle(title);
}

void RootView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    applyTitle(); // the window may have changed since the title was last set
    watchWindowActivation();
    if (m_hasAppeared)
        return;
    m_hasAppeared = true;
    m_pane->setChangeTree(m_appState->rootUrl(), m_appState->changeTreeState());
    QTimer::singleShot(0, this, [this] {
        if (m_appState)
            m_appState->loadChangeTreeIfNeeded();
    });
}

void RootView::watchWindowActivation()
{
    // Activating the window re-checks the repository for what the watcher cannot see.
    QWidget *shown = window();
    if (shown == m_activationWindow)
        return;
    if (m_activationWindow)
        m_activationWindow->removeEventFilter(m_follower);
    m_activationWindow = shown;
    shown->installEventFilter(m_follower);
}
