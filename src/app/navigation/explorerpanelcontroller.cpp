#include "navigation/explorerpanelcontroller.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QVBoxLayout>
#include <QWidget>

ExplorerPanelController::ExplorerPanelController(QWidget *owner, QObject *parent)
    : QObject(parent)
    , m_owner(owner)
{
}

ExplorerPanelController::~ExplorerPanelController()
{
    // The panel is a child of the owner; when the controller goes first, it takes the panel along.
    if (m_panel) {
        if (m_panel->isVisible())
            saveFrame();
        delete m_panel.data();
    }
}

bool ExplorerPanelController::isVisible() const
{
    return m_panel && m_panel->isVisible();
}

void ExplorerPanelController::makePanel()
{
    // A tool window of the owner's window: it stays above that window and is no task-bar entry.
    m_panel = new QWidget(m_owner ? m_owner->window() : nullptr, Qt::Tool);
    m_panel->setObjectName(QStringLiteral("explorer-panel"));
    m_panel->setAttribute(Qt::WA_DeleteOnClose, false);
    m_panel->setMinimumSize(minimumSize);
    m_panel->resize(initialSize);
    auto *layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    const QByteArray frame = QSettings().value(QLatin1String(frameKey)).toByteArray();
    if (frame.isEmpty() || !m_panel->restoreGeometry(frame)) {
        // Nothing saved: centred on the owner's screen.
        QScreen *screen = m_owner && m_owner->window()->screen() ? m_owner->window()->screen()
                                                                 : QGuiApplication::primaryScreen();
        if (screen) {
            QRect frameRect(QPoint(), initialSize);
            frameRect.moveCenter(screen->availableGeometry().center());
            m_panel->move(frameRect.topLeft());
        }
    }
    m_panel->installEventFilter(this);
}

void ExplorerPanelController::present(QWidget *view, const QString &title)
{
    if (!m_panel)
        makePanel();
    if (view && view != m_view) {
        delete m_view.data();
        m_view = view;
        m_panel->layout()->addWidget(view);
    }
    m_panel->setWindowTitle(title);
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
}

void ExplorerPanelController::setTitle(const QString &title)
{
    if (m_panel)
        m_panel->setWindowTitle(title);
}

void ExplorerPanelController::saveFrame() const
{
    QSettings().setValue(QLatin1String(frameKey), m_panel->saveGeometry());
}

bool ExplorerPanelController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_panel) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            if (m_panel->isVisible())
                saveFrame();
            break;
        case QEvent::Close:
            saveFrame();
            emit closed();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
