/*
 * Builds the application's actions once, puts them into menus and turns their triggers into calls
 * on the session's project or installer, or into signals for the owner of the windows. The project
 * is looked up in the session at each trigger, since it can change or be absent. In the other
 * direction, session and project signals run the update methods, which set titles, ticks and
 * enabled states from the current state.
 */
#include "shell/appcommands.h"

#include "settings/fontsizes.h"
#include "shell/appsession.h"
#include "shell/appstate.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <utility>

namespace {

using Kind = CLIInstaller::State::Kind;

QAction *makeAction(const QString &text, QList<QKeySequence> shortcuts, QObject *parent,
                    QAction::MenuRole role = QAction::NoRole)
{
    auto *action = new QAction(text, parent);
    action->setShortcuts(shortcuts);
    // The keys work in every window of the application, the explorer panel included, as they do
    // with a menu bar of the whole application; a modal dialog still keeps them from the others.
    action->setShortcutContext(Qt::ApplicationShortcut);
    // Without a role, macOS would move items whose titles look like "About" or "Quit".
    action->setMenuRole(role);
    return action;
}

// The platform's own keys for a standard command, and the usual one wherever the platform names
// none of its own (Qt's generic and offscreen themes have no key for quitting).
QList<QKeySequence> standardKeys(QKeySequence::StandardKey command, const QKeySequence &usual)
{
    // The platform's keys stay in front and the usual one is added at the end only if missing, so
    // with no platform binding the list holds just the usual key.
    QList<QKeySequence> keys = QKeySequence::keyBindings(command);
    if (!keys.contains(usual))
        keys.append(usual);
    return keys;
}

double increased(double size)
{
    // These three functions share one signature so that changeFontSize can take any of them as its
    // step. The clamp keeps repeated presses within the allowed sizes.
    return FontSizes::clamp(size + FontSizes::step);
}

double decreased(double size)
{
    return FontSizes::clamp(size - FontSizes::step);
}

double actual(double)
{
    // The current size is ignored, but the parameter has to stay to match the other two.
    return FontSizes::defaultSize;
}

} // namespace

AppCommands::AppCommands(AppSession &session, QObject *parent)
    : QObject(parent)
    , m_session(session)
{
    m_openProjectFolder =
        makeAction(QStringLiteral("Open Project Folder…"), {QKeySequence(Qt::CTRL | Qt::Key_O)}, this);
    connect(m_openProjectFolder, &QAction::triggered, this, &AppCommands::openProjectFolderRequested);

    // The title is empty here because updateInstaller sets it, along with the enabled state, at
    // the end of this constructor.
    m_installCommandLineTool = makeAction({}, {}, this, QAction::ApplicationSpecificRole);
    connect(m_installCommandLineTool, &QAction::triggered, this, &AppCommands::install);

    // Ctrl+= is the same key as Ctrl++ without Shift on most layouts.
    m_increaseFontSize =
        makeAction(QStringLiteral("Increase Font Size"),
                   {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)}, this);
    connect(m_increaseFontSize, &QAction::triggered, this, [this] { changeFontSize(&increased); });
    m_decreaseFontSize =
        makeAction(QStringLiteral("Decrease Font Size"), {QKeySequence(Qt::CTRL | Qt::Key_Minus)}, this);
    connect(m_decreaseFontSize, &QAction::triggered, this, [this] { changeFontSize(&decreased); });
    m_actualSize = makeAction(QStringLiteral("Actual Size"), {QKeySequence(Qt::CTRL | Qt::Key_0)}, this);
    connect(m_actualSize, &QAction::triggered, this, [this] { changeFontSize(&actual); });
    m_hideWhitespaceChanges = makeAction(QStringLiteral("Hide Whitespace Changes"),
                                         {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W)}, this);
    m_hideWhitespaceChanges->setCheckable(true);
    // Connected to triggered, not toggled: setChecked emits only toggled, so showing the project's
    // choice in followProjectConfiguration does not write it back to the project.
    connect(m_hideWhitespaceChanges, &QAction::triggered, this, &AppCommands::setHidesWhitespaceChanges);

    // The file navigation goes to the project's review, which knows its files.
    m_showFileNavigator = makeAction(QStringLiteral("Show File Navigator"),
                                     {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E)}, this);
    m_showFileNavigator->setCheckable(true);
    m_goToFile = makeAction(QStringLiteral("Go to File…"), {QKeySequence(Qt::CTRL | Qt::Key_P)}, this);
    m_nextFile = makeAction(QStringLiteral("Next File"), {QKeySequence(Qt::ALT | Qt::Key_Down)}, this);
    m_previousFile = makeAction(QStringLiteral("Previous File"), {QKeySequence(Qt::ALT | Qt::Key_Up)}, this);
    m_nextUnreviewedFile = makeAction(QStringLiteral("Next Unreviewed File"),
                                      {QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Down)}, this);
    using FileCommand = AppState::FileCommand;
    for (const auto &[action, command] :
         {std::pair{m_showFileNavigator, FileCommand::toggleNavigator},
          std::pair{m_goToFile, FileCommand::goToFile}, std::pair{m_nextFile, FileCommand::nextFile},
          std::pair{m_previousFile, FileCommand::previousFile},
          std::pair{m_nextUnreviewedFile, FileCommand::nextUnreviewedFile}}) {
        // The command is copied into the lambda by name because a structured binding cannot be
        // captured directly in C++17. The project is fetched when the action fires, so no pointer
        // to an earlier project is kept.
        connect(action, &QAction::triggered, this, [this, command = command] {
            if (AppState *project = m_session.project())
                project->requestFileCommand(command);
            // Triggering a checkable action has already flipped its tick, so the tick is set again
            // from what the project really shows, whether or not the request changed anything.
            updateFileNavigatorTick();
        });
    }

    m_closeWindow = makeAction(QStringLiteral("Close Window"),
                               standardKeys(QKeySequence::Close, QKeySequence(Qt::CTRL | Qt::Key_W)), this);
    connect(m_closeWindow, &QAction::triggered, this, [this] {
        // There is no active window while another application has the focus, and then no request
        // goes out.
        if (QWidget *window = QApplication::activeWindow())
            emit closeWindowRequested(window);
    });
    m_about = makeAction(QStringLiteral("About Cendry"), {}, this, QAction::AboutRole);
    connect(m_about, &QAction::triggered, this, [] {
        QMessageBox::about(
            QApplication::activeWindow(), QStringLiteral("About Cendry"),
            QStringLiteral("Cendry %1\nReview every change of a Git branch before you merge it.")
                .arg(QApplication::applicationVersion()));
    });
    m_quit = makeAction(QStringLiteral("Quit Cendry"),
                        standardKeys(QKeySequence::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q)), this,
                        QAction::QuitRole);
    // Queued, so that the menu has closed before a question or the quit comes.
    connect(m_quit, &QAction::triggered, this, &AppCommands::quitRequested, Qt::QueuedConnection);

    connect(&session, &AppSession::cliInstallerChanged, this, &AppCommands::updateInstaller);
    connect(&session, &AppSession::projectChanged, this, &AppCommands::updateProjectCommands);
    // The signals above report only later changes, so both updates run once by hand to set the
    // first state.
    updateInstaller();
    updateProjectCommands();
}

void AppCommands::addMenus(QMenuBar *menuBar)
{
    // The menus only refer to the actions, which remain children of this object. A title, tick or
    // enabled state set on an action therefore shows in every menu that holds it.
    QMenu *file = menuBar->addMenu(QStringLiteral("&File"));
    file->addAction(m_openProjectFolder);
    file->addSeparator();
    file->addAction(m_closeWindow);
    file->addAction(m_quit);

    QMenu *view = menuBar->addMenu(QStringLiteral("&View"));
    view->addAction(m_increaseFontSize);
    view->addAction(m_decreaseFontSize);
    view->addAction(m_actualSize);
    view->addSeparator();
    view->addAction(m_showFileNavigator);
    view->addAction(m_goToFile);
    view->addAction(m_nextFile);
    view->addAction(m_previousFile);
    view->addAction(m_nextUnreviewedFile);
    view->addSeparator();
    view->addAction(m_hideWhitespaceChanges);

    QMenu *help = menuBar->addMenu(QStringLiteral("&Help"));
    help->addAction(m_about);
    help->addAction(m_installCommandLineTool);
}

QString AppCommands::installerTitle(const CLIInstaller::State &state)
{
    switch (state.kind) {
    case Kind::available:
        // An available installer gets the "Replace" title only when a command already exists.
        // Otherwise it leaves the switch and shares the plain "Install" title with the unavailable
        // and installing states.
        if (state.existingCommand)
            return QStringLiteral("Replace cendry Command Line Tool…");
        break;
    case Kind::installed:
        return QStringLiteral("cendry Command Line Tool Installed");
    case Kind::failed:
        return QStringLiteral("Retry cendry Command Line Tool Installation…");
    case Kind::unavailable:
    case Kind::installing:
        break;
    }
    return QStringLiteral("Install cendry Command Line Tool…");
}

bool AppCommands::installerEnabled(const CLIInstaller::State &state)
{
    // Both states lead to the same call, installOrRetry. While installing, once installed or when
    // unavailable, the item stays visible but greyed out.
    return state.kind == Kind::available || state.kind == Kind::failed;
}

void AppCommands::updateInstaller()
{
    const CLIInstaller *installer = m_session.cliInstaller();
    // Without an installer the installing state stands in, which gives the plain "Install" title
    // and a disabled item.
    const CLIInstaller::State state = installer ? installer->state() : CLIInstaller::State::installing();
    m_installCommandLineTool->setText(installerTitle(state));
    m_installCommandLineTool->setEnabled(installer && installerEnabled(state));
}

void AppCommands::updateProjectCommands()
{
    AppState *project = m_session.project();
    const bool open = project != nullptr;
    // These commands act on a project, so they are disabled without one. Opening a folder,
    // closing, quitting, About and the installer are not in the list and do not depend on a
    // project.
    for (QAction *action :
         {m_increaseFontSize, m_decreaseFontSize, m_actualSize, m_showFileNavigator, m_goToFile, m_nextFile,
          m_previousFile, m_nextUnreviewedFile, m_hideWhitespaceChanges})
        action->setEnabled(open);
    // The previous project's connection goes first, so at most one project drives the tick. On the
    // first call the handle is still empty and disconnecting it does nothing.
    disconnect(m_projectNavigator);
    if (project)
        m_projectNavigator = connect(project, &AppState::showsFileNavigatorChanged, this,
                                     &AppCommands::updateFileNavigatorTick);
    updateFileNavigatorTick();
    followProjectConfiguration();
}

void AppCommands::updateFileNavigatorTick()
{
    const AppState *project = m_session.project();
    // No project counts as unticked.
    m_showFileNavigator->setChecked(project && project->showsFileNavigator());
}

void AppCommands::followProjectConfiguration()
{
    // Dropped before a new connection is made, as otherwise a change in the earlier project could
    // still set the tick from its own configuration.
    disconnect(m_configurationConnection);
    AppState *project = m_session.project();
    const auto show = [this, project] {
        m_hideWhitespaceChanges->setChecked(project && project->configuration().ignoresWhitespace);
    };
    if (project)
        m_configurationConnection = connect(project, &AppState::configurationChanged, this, show);
    // Run once directly, because the new project's choice may differ from the tick left by the
    // last one; without a project this clears it.
    show();
}

void AppCommands::setHidesWhitespaceChanges(bool hidden)
{
    AppState *project = m_session.project();
    if (!project)
        return;
    // The whole configuration is copied and one field changed, so the font size and diff layout
    // survive the toggle.
    AppConfiguration configuration = project->configuration();
    configuration.ignoresWhitespace = hidden;
    project->setConfiguration(configuration);
}

void AppCommands::install()
{
    // Does nothing when the session has no installer.
    if (CLIInstaller *installer = m_session.cliInstaller())
        installer->installOrRetry();
}

void AppCommands::changeFontSize(double (*next)(double))
{
    AppState *project = m_session.project();
    if (!project)
        return;
    const AppConfiguration &current = project->configuration();
    // The constructor takes only the font size and diff layout, so the whitespace choice has to be
    // carried over by hand on the next line. Without that, changing the font size would reset it
    // to the constructor's value, and a field added to AppConfiguration needs the same care.
    AppConfiguration configuration(next(current.fontSize), current.diffLayout);
    configuration.ignoresWhitespace = current.ignoresWhitespace;
    project->setConfiguration(configuration);
}
