#include "shell/approotview.h"

#include "shell/appsession.h"
#include "shell/appstate.h"
#include "shell/welcomeview.h"

#include <QVBoxLayout>

AppRootView::AppRootView(AppSession &session, ReviewFactory reviewFactory, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_reviewFactory(std::move(reviewFactory))
{
    setObjectName(QStringLiteral("app-root"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    connect(&session, &AppSession::projectChanged, this, &AppRootView::showSessionProject);
    showSessionProject();
}

WelcomeView *AppRootView::welcomeView() const
{
    return m_welcome;
}

QWidget *AppRootView::reviewView() const
{
    return m_review;
}

AppState *AppRootView::reviewedProject() const
{
    return m_reviewedProject;
}

void AppRootView::showSessionProject()
{
    AppState *project = m_session.project();
    if (!project) {
        if (!m_welcome) {
            Q_ASSERT(m_session.cliInstaller());
            m_welcome = new WelcomeView(m_session.cliInstaller(), this);
            connect(m_welcome, &WelcomeView::openProjectRequested, this, &AppRootView::openProjectRequested);
            connect(m_welcome, &WelcomeView::recentProjectChosen, this, &AppRootView::openRecentProject);
            connect(m_welcome, &WelcomeView::forgetRecentProjectRequested, &m_session,
                    &AppSession::forgetRecentProject);
            connect(&m_session, &AppSession::recentProjectsChanged, m_welcome,
                    [this] { m_welcome->setRecentProjects(m_session.recentProjects()); });
            m_welcome->setRecentProjects(m_session.recentProjects());
            replaceContent(m_welcome);
        }
        return;
    }
    if (project == m_reviewedProject)
        return;
    // A review is bound to its project state, so a new state (another folder, or the same folder
    // chosen again) gets a fresh one; the review reads its saved view state back.
    m_reviewedProject = project;
    m_welcome = nullptr;
    m_review = m_reviewFactory(*project, this);
    replaceContent(m_review);
}

void AppRootView::openRecentProject(const QString &folder)
{
    if (!m_session.openRecentProject(folder)) {
        if (m_welcome)
            m_welcome->showRecentProjectGone(folder);
        return;
    }
    emit recentProjectOpened(folder);
}

void AppRootView::replaceContent(QWidget *content)
{
    // The previous content may be the sender of the signal that led here, so it goes once control
    // is back in the event loop, together with the previous project state.
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    m_layout->addWidget(content);
    content->show();
}
