#include "navigation/explorerpanelcontroller.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QSettings>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

ExplorerPanelController::ExplorerPanelController(QWidget *owner, QObject *parent)
    : QObject(parent)
    , m_owner(owner)
{
}

ExplorerPanelController::~ExplorerPanelController()
{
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
    // A tool window that stays above the owner's window (its transient parent) and is no task-bar
    // entry. It is not the owner's child widget: Qt lets the shortcuts of a tool window's parent
    // work inside it, and Ctrl+F and Ctrl+K of the review would then clash with the panel's own.
    m_panel = new QWidget(nullptr, Qt::Tool);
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
    if (m_owner && m_owner->window()->windowHandle()) {
        m_panel->winId();
        m_panel->windowHandle()->setTransientParent(m_owner->window()->windowHandle());
    }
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
        case QEvent::KeyPress:
            // Keys come here last, after everything inside had the chance to take them: an
            // Escape no field, list or bar wanted closes the panel, as it would a dialog.
            if (static_cast<QKeyEvent *>(event)->matches(QKeySequence::Cancel)) {
                m_panel->close();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
