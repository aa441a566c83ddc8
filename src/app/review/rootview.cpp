/*
 * Binds the toolbar and the review pane to the project state in both directions. Requests leave
 * the toolbar and the pane as signals and reach AppState, the pane or the follower; changes of
 * AppState come back through the apply methods and a few lambdas that push values into the
 * widgets. A finished change tree load sets m_isRepository, which decides whether change
 * navigation and the follow status are shown. The constructor connects everything before it pushes
 * the current values, while the project's first load waits for the first show event.
 */
#include "review/rootview.h"

#include "comments/reviewcommentscontroller.h"
#include "git/gitchangeset.h"
#include "review/contentpaneview.h"
#include "review/loading/repositoryfollower.h"
#include "review/widgets/filenavigatorview.h"
#include "review/widgets/panetoolbar.h"
#include "shell/appstate.h"

#include <QSettings>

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
    connect(m_toolbar, &PaneToolbar::baseSelected, &appState, &AppState::chooseBase);
    connect(m_toolbar, &PaneToolbar::basePickerOpening, &appState, &AppState::loadBaseRefs);
    connect(m_pane, &ContentPaneView::baseChoiceRequested, m_toolbar, &PaneToolbar::openBasePicker);
    connect(m_toolbar, &PaneToolbar::diffLayoutSelected, &appState, [this](DiffLayoutMode layout) {
        // The configuration is copied, changed in one field and set back whole, so the other
        // settings keep their values. The toolbar is not updated here; it follows through
        // configurationChanged.
        AppConfiguration configuration = m_appState->configuration();
        configuration.diffLayout = layout;
        m_appState->setConfiguration(configuration);
    });
    connect(m_toolbar, &PaneToolbar::hideWhitespaceChangesToggled, &appState, [this](bool hidden) {
        AppConfiguration configuration = m_appState->configuration();
        configuration.ignoresWhitespace = hidden;
        m_appState->setConfiguration(configuration);
    });
    connect(m_pane, &ContentPaneView::showCommentsPanelChanged, this, &RootView::setShowCommentsPanel);
    connect(m_toolbar, &PaneToolbar::fileNavigatorToggleRequested, this,
            [this] { setShowFileNavigator(!m_showFileNavigator); });
    connect(m_pane, &ContentPaneView::showFileNavigatorChanged, this, &RootView::setShowFileNavigator);
    connect(&appState, &AppState::fileCommandRequested, this, &RootView::runFileCommand);
    connect(m_pane, &ContentPaneView::fileNavigatorWidthChanged, this, [this](int width) {
        m_appState->configurationStore().defaults().setValue(QLatin1String(fileNavigatorWidthKey), width);
    });
    connect(m_pane->fileNavigator(), &FileNavigatorView::flatChanged, this, [this](bool flat) {
        m_appState->configurationStore().defaults().setValue(QLatin1String(fileNavigatorFlatKey), flat);
    });

    // The review follows the branch while the window is open.
    PaneState &review = m_pane->state();
    // The follower works on the pane's state and documents, so the pane has to exist first. It
    // must itself exist before applyChangeTreeKind() runs below, because applyFollowStatus() may
    // read its status.
    m_follower = new RepositoryFollower(review, m_pane->documents(), &appState, this);
    connect(m_follower, &RepositoryFollower::statusChanged, this, &RootView::applyFollowStatus);
    connect(m_toolbar, &PaneToolbar::pauseFollowingRequested, m_follower, &RepositoryFollower::setPaused);
    connect(&review, &PaneState::reviewProgressChanged, this,
            [this] { m_toolbar->setReviewProgress(m_pane->state().reviewProgress()); });

    connect(&appState, &AppState::commitsChanged, this,
            [this] { m_toolbar->setCommits(m_appState->commits()); });
    connect(&appState, &AppState::scopeChanged, this, [this] {
        m_toolbar->setScope(m_appState->scope());
        applyComparison();
    });
    connect(&appState, &AppState::baseRefsChanged, this,
            [this] { m_toolbar->setBaseRefs(m_appState->baseRefs()); });
    connect(&appState, &AppState::configurationChanged, this, &RootView::applyConfiguration);
    connect(&appState, &AppState::changeTreeStateChanged, this, [this] {
        m_pane->setChangeTree(m_appState->rootUrl(), m_appState->changeTreeState());
        applyChangeTreeKind();
        applyComparison();
    });
    connect(&appState, &AppState::navigationTitleChanged, this, &RootView::applyTitle);

    // Each round of comments handed to the agent is a scope of its own.
    connect(&m_pane->comments(), &ReviewCommentsController::roundsChanged, this,
            [this] { m_toolbar->setRounds(m_pane->comments().rounds()); });
    // The signals above report only later changes, so what the state already holds is pushed once
    // by hand.
    m_toolbar->setRounds(m_pane->comments().rounds());
    m_toolbar->setCommits(appState.commits());
    m_toolbar->setScope(appState.scope());
    m_toolbar->setReviewProgress(review.reviewProgress());
    m_toolbar->setBaseRefs(appState.baseRefs());
    applyChangeTreeKind();
    applyComparison();
    applyConfiguration();
    applyTitle();
    restoreFileNavigator();
}

void RootView::restoreFileNavigator()
{
    // Width and folder mode are set before the navigator is shown, so it does not first appear
    // with other values.
    const QSettings &settings = m_appState->configurationStore().defaults();
    m_pane->setFileNavigatorWidth(
        settings.value(QLatin1String(fileNavigatorWidthKey), FileNavigatorView::defaultWidth).toInt());
    m_pane->fileNavigator()->setFlat(settings.value(QLatin1String(fileNavigatorFlatKey), false).toBool());
    // A review tool's file list is open until the reader closes it.
    m_showFileNavigator = !settings.value(QLatin1String(fileNavigatorShownKey), true).toBool();
    // setShowFileNavigator() returns early when the value is unchanged, so the member was set to
    // the opposite of the wanted value. With nothing stored the wanted value is true, the member
    // becomes false, and this call passes true and updates the toolbar, the pane and the app
    // state. A stored false likewise gets through as a change from true to false.
    setShowFileNavigator(!m_showFileNavigator);
}

void RootView::setShowFileNavigator(bool shown)
{
    // The pane's showFileNavigatorChanged is connected to this method, and the pane is set below.
    // As the member is updated before that, a signal coming back with the same value ends here.
    if (shown == m_showFileNavigator)
        return;
    m_showFileNavigator = shown;
    m_toolbar->setShowFileNavigator(shown);
    m_pane->setShowFileNavigator(shown);
    m_appState->setShowsFileNavigator(shown);
    QSettings &settings = m_appState->configurationStore().defaults();
    // An unset key reads as true, so opening with the default writes nothing. The first time the
    // reader closes the navigator, true differs from false and the key is stored.
    if (settings.value(QLatin1String(fileNavigatorShownKey), true).toBool() != shown)
        settings.setValue(QLatin1String(fileNavigatorShownKey), shown);
}

void RootView::runFileCommand(AppState::FileCommand command)
{
    using FileCommand = AppState::FileCommand;
    FileNavigatorBinding &files = m_pane->fileNavigation();
    // There is no default case, so a compiler that warns about unhandled enum values can point out
    // a new command missing here.
    switch (command) {
    case FileCommand::toggleNavigator:
        setShowFileNavigator(!m_showFileNavigator);
        return;
    case FileCommand::goToFile:
        m_pane->goToFile();
        return;
    case FileCommand::nextFile:
        files.nextFile();
        return;
    case FileCommand::previousFile:
        files.previousFile();
        return;
    case FileCommand::nextUnreviewedFile:
        files.nextUnreviewedFile();
        return;
    }
}

void RootView::setShowCommentsPanel(bool shown)
{
    // Unlike the file navigator's, this choice is not written to the settings here.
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
    // Until the first load finishes, m_isRepository has its initial false, so change navigation
    // stays hidden.
    m_toolbar->setChangeNavigationShown(m_isRepository);
    applyFollowStatus();
}

void RootView::applyComparison()
{
    using Kind = AppState::ChangeTreeState::Kind;
    const AppState::ChangeTreeState &tree = m_appState->changeTreeState();
    // While a load runs the toolbar keeps saying what the last one compared.
    if (tree.kind == Kind::loading)
        return;
    const GitDiffScope &scope = m_appState->scope();
    const std::optional<QString> &branch = m_appState->branchName();
    // For a branch scope the base is part of the scope itself. For other scopes it is looked up
    // among the remembered choices by branch name, and is empty when there is no branch.
    const QString chosen = scope.kind == GitDiffScope::Kind::branch
                               ? scope.base
                               : (branch ? m_appState->baseChoices().choice(*branch) : QString());
    if (tree.kind == Kind::loaded && tree.context) {
        const GitChangeContext &context = *tree.context;
        m_toolbar->setComparison(GitChangeSet::comparisonText(context));
        // A base counts as discovered only when a branch scope was loaded and nobody chose one.
        // With nothing chosen and a baseRef of "origin/main", the toolbar gets an empty choice and
        // "origin/main" as the discovered base; with "main" chosen it gets "main" and an empty
        // discovered base.
        const bool discovered = context.scope.kind == GitDiffScope::Kind::branch && chosen.isEmpty();
        m_toolbar->setBaseChoice(chosen, discovered ? context.baseRef.value_or(QString()) : QString(), true);
        return;
    }
    // No change set: a base that names no commit can still be chosen again, in a repository.
    m_toolbar->setComparison(QString());
    // Here the presence of a branch name stands for being in a repository, since there is no
    // loaded context to tell.
    m_toolbar->setBaseChoice(chosen, QString(), branch.has_value());
}

void RootView::applyFollowStatus()
{
    // Outside a repository the toolbar gets no status at all, rather than the follower's current
    // one.
    m_toolbar->setFollowStatus(m_isRepository ? std::optional<FollowStatus>(m_follower->status())
                                              : std::nullopt);
}

void RootView::applyConfiguration()
{
    const AppConfiguration &configuration = m_appState->configuration();
    m_toolbar->setDiffLayout(configuration.diffLayout);
    m_toolbar->setHidesWhitespaceChanges(configuration.ignoresWhitespace);
    m_pane->setFontSize(configuration.fontSize);
    m_pane->setDiffLayout(configuration.diffLayout);
}

void RootView::applyTitle()
{
    const QString title = m_appState->windowTitle();
    setWindowTitle(title);
    // Embedded in another window, this widget's own title is not what the window frame shows, so
    // the top-level window is titled too. When the view is itself the window, the first call was
    // enough.
    if (window() != this)
        window()->setWindowTitle(title);
}

void RootView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    applyTitle(); // the window may have changed since the title was last set
    watchWindowActivation();
    // Show events come again whenever the view is hidden and shown, but the first load is
    // requested just once.
    if (m_hasAppeared)
        return;
    m_hasAppeared = true;
    // The constructor only connected changeTreeStateChanged, so the pane is given the current tree
    // here, before the load can change it.
    m_pane->setChangeTree(m_appState->rootUrl(), m_appState->changeTreeState());
    // The zero timer puts the load off until control is back in the event loop, after this show
    // event is handled. The timer call is dropped if the view is destroyed first, and the check
    // covers an AppState that is gone by then.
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
    // When the view has moved to another window, the filter moves with it, so the follower no
    // longer sees the old window's events. The pointer is null on the first call, or once the old
    // window was destroyed, and then there is nothing to remove.
    if (m_activationWindow)
        m_activationWindow->removeEventFilter(m_follower);
    m_activationWindow = shown;
    shown->installEventFilter(m_follower);
}
