#pragma once

#include <QWidget>

class CLIInstaller;
class QLabel;
class QPushButton;

/// What the project window shows while no project is open: an invitation to open a folder and the
/// card that installs the `cendry` command. It keeps no state of its own; it follows the installer.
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

signals:
    /// The user asked to choose a project folder.
    void openProjectRequested();

protected:
    void changeEvent(QEvent *event) override;

private:
    void updateInstallerCard();
    void applyAppearance();
    void installerButtonClicked();

    CLIInstaller *m_installer = nullptr;
    QLabel *m_symbol = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QPushButton *m_openButton = nullptr;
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
