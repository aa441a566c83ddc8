#pragma once

#include <QStringList>
#include <QWidget>

class CLIInstaller;
class QLabel;
class QPushButton;
class QScrollArea;
class RecentProjectsList;

/// What the project window shows while no project is open: an invitation to open a folder, the
/// folders opened last, and the card that installs the `cendry` command. It follows the installer
/// and shows the recent projects it is given; it looks on a worker which of them are gone. When the
/// window is too short for all of it, the page scrolls.
class WelcomeView : public QWidget {
    Q_OBJECT

public:
    explicit WelcomeView(CLIInstaller *installer, QWidget *parent = nullptr);

    QPushButton *openButton() const { return m_openButton; }
    /// The card's one button: "Install CLI", "Replace CLI" or "Try Again" (hidden otherwise).
    QPushButton *installerButton() const { return m_installerButton; }
    QLabel *installerDetail() const { return m_detail; }
    /// The installer's detail text for its current state.
    QString installerDetailText() const;

    /// The recent projects, most recent first; the section is hidden while there are none.
    void setRecentProjects(const QStringList &folders);
    RecentProjectsList *recentProjectsList() const { return m_recentList; }
    /// Says that the folder was gone and so taken out of the list.
    void showRecentProjectGone(const QString &folder);
    /// The line under the list that says so; empty while there is nothing to say.
    QLabel *recentProjectsNotice() const { return m_recentNotice; }
    /// The notice for a recent project whose folder is gone.
    static QString goneNotice(const QString &folder);

signals:
    /// The user asked to choose a project folder.
    void openProjectRequested();
    /// The user chose a recent project.
    void recentProjectChosen(const QString &folder);
    /// The user asked to take a recent project out of the list.
    void forgetRecentProjectRequested(const QString &folder);

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateInstallerCard();
    void applyAppearance();
    void installerButtonClicked();
    void lookForMissingRecentProjects();
    void keepCurrentRecentProjectInView();
    void moveFocusByKey(QWidget *control, Qt::FocusReason reason);

    CLIInstaller *m_installer = nullptr;
    QLabel *m_symbol = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QPushButton *m_openButton = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_recentSection = nullptr;
    QLabel *m_recentTitle = nullptr;
    RecentProjectsList *m_recentList = nullptr;
    QLabel *m_recentNotice = nullptr;
    QWidget *m_divider = nullptr;
    QLabel *m_terminalSymbol = nullptr;
    QLabel *m_headline = nullptr;
    QLabel *m_detail = nullptr;
    QLabel *m_command = nullptr;
    QPushButton *m_installerButton = nullptr;
    QWidget *m_progress = nullptr;
    QWidget *m_installed = nullptr;
    QLabel *m_installedSymbol = nullptr;
    QLabel *m_installedText = nullptr;
};
