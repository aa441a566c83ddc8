#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class AppSession;
class AppState;
class QVBoxLayout;
class WelcomeView;

/// The whole content of the project window: the welcome view while the session has no project,
/// the review of the open project otherwise. Every new project state gets a fresh review, made by
/// the review factory; there is no way back to the welcome view.
class AppRootView : public QWidget {
    Q_OBJECT

public:
    /// Makes the review of a project; the review lives no longer than the project state.
    using ReviewFactory = std::function<QWidget *(AppState &project, QWidget *parent)>;

    /// While no project is open the session must have its installer, which the welcome view shows.
    AppRootView(AppSession &session, ReviewFactory reviewFactory, QWidget *parent = nullptr);

    /// The welcome view; null once a project is open.
    WelcomeView *welcomeView() const;
    /// The review of the open project; null while none is open.
    QWidget *reviewView() const;
    /// The project the review shows; null while none is open.
    AppState *reviewedProject() const;

signals:
    /// The welcome view asked for a project folder.
    void openProjectRequested();
    /// A recent project chosen in the welcome view was opened.
    void recentProjectOpened(const QString &folder);

private:
    void showSessionProject();
    void openRecentProject(const QString &folder);
    void replaceContent(QWidget *content);

    AppSession &m_session;
    ReviewFactory m_reviewFactory;
    QVBoxLayout *m_layout = nullptr;
    QPointer<WelcomeView> m_welcome;
    QPointer<QWidget> m_review;
    QPointer<AppState> m_reviewedProject;
};
