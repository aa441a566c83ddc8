#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>

class QWidget;

/// Owns the floating window in which the explorer is shown: made on first use, kept (hidden)
/// when the user closes it (its close button, the application's Close Window key, or an Escape
/// that nothing inside it takes) and reused, its frame remembered between runs. Main thread only.
class ExplorerPanelController : public QObject {
    Q_OBJECT

public:
    /// The settings key under which the panel's frame is kept.
    static constexpr const char *frameKey = "VantrelExplorerPanel";
    static constexpr QSize initialSize{720, 640};
    static constexpr QSize minimumSize{480, 320};

    /// The panel floats above the window of `owner`; it goes away with the controller.
    explicit ExplorerPanelController(QWidget *owner, QObject *parent = nullptr);
    ~ExplorerPanelController() override;

    /// Shows the view in the panel under the title and brings the panel to the front. The panel
    /// takes the view; a different view shown before is deleted.
    void present(QWidget *view, const QString &title);
    /// Renames the panel, if it exists.
    void setTitle(const QString &title);

    /// The panel, none before the first `present`.
    QWidget *panel() const { return m_panel; }
    bool isVisible() const;

signals:
    /// The user closed the panel (it stays alive for the next `present`).
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void makePanel();
    void saveFrame() const;

    QPointer<QWidget> m_owner;
    QPointer<QWidget> m_panel;
    QPointer<QWidget> m_view;
};
