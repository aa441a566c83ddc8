#pragma once

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <optional>

class QScreen;
class QWidget;

/// Owns the floating window in which the explorer is shown: made on first use, kept (hidden)
/// when the user closes it (its close button, the application's Close Window key, or an Escape
/// that nothing inside it takes) and reused, its frame remembered between runs. Whenever it comes
/// up it lies wholly on the screen it opens on, title bar and close button included, however large
/// it was made or saved. Main thread only.
class ExplorerPanelController : public QObject {
    Q_OBJECT

public:
    /// The settings key under which the panel's frame is kept.
    static constexpr const char *frameKey = "VantrelExplorerPanel";
    static constexpr QSize initialSize{720, 640};
    static constexpr QSize minimumSize{480, 320};

    /// Where a window whose frame (its decorations included) is `frame` goes to lie wholly inside
    /// `available`: its own size where that fits, else as large as `available` allows, moved in by
    /// the least distance. A window that cannot become smaller than `minimum` keeps its top-left
    /// corner, and so its title bar, inside.
    static QRect fittedFrame(const QRect &frame, const QRect &available, const QSize &minimum = {});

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
    /// The decorations the window system puts around the panel, as far as they are known yet.
    QMargins frameMargins() const;
    /// The screen the owner's window is on.
    QScreen *ownerScreen() const;
    /// The screen a frame is on, or the owner's when it is on none.
    QScreen *screenFor(const QRect &frame) const;
    /// Makes the panel lie wholly on its screen, given the decorations around it.
    void fitIntoScreen(const QMargins &margins);

    QPointer<QWidget> m_owner;
    QPointer<QWidget> m_panel;
    QPointer<QWidget> m_view;
    /// The decorations the panel was last fitted with, while the window system may still put
    /// different ones around it.
    std::optional<QMargins> m_fittedMargins;
};
