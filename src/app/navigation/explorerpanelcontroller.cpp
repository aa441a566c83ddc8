#include "navigation/explorerpanelcontroller.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QSettings>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <algorithm>

QRect ExplorerPanelController::fittedFrame(const QRect &frame, const QRect &available, const QSize &minimum)
{
    if (!available.isValid())
        return frame;
    const QSize size(std::max(std::min(frame.width(), available.width()), minimum.width()),
                     std::max(std::min(frame.height(), available.height()), minimum.height()));
    // Moved in by the least distance; what is still too large is pinned to the top-left corner.
    const auto fitted = [](int start, int length, int low, int room) {
        return length >= room ? low : std::clamp(start, low, low + room - length);
    };
    return {fitted(frame.x(), size.width(), available.x(), available.width()),
            fitted(frame.y(), size.height(), available.y(), available.height()), size.width(), size.height()};
}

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
        // Nothing saved, or a frame saved on a screen of another size (which Qt declines to
        // restore): centred on the owner's screen.
        if (QScreen *screen = ownerScreen()) {
            const QMargins margins = frameMargins();
            QRect frameRect(QPoint(), initialSize.grownBy(margins));
            frameRect.moveCenter(screen->availableGeometry().center());
            m_panel->setGeometry(frameRect.marginsRemoved(margins));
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
    if (!m_panel->isVisible()) {
        // Made on a larger screen, or larger than this one: it comes up whole all the same.
        const QMargins margins = frameMargins();
        fitIntoScreen(margins);
        m_fittedMargins = margins;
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

QMargins ExplorerPanelController::frameMargins() const
{
    if (m_panel && m_panel->windowHandle()) {
        const QMargins own = m_panel->windowHandle()->frameMargins();
        if (!own.isNull())
            return own;
    }
    // Until the window system has framed the panel, the owner's frame is the best guess: the same
    // window manager draws both.
    if (m_owner && m_owner->window()->windowHandle())
        return m_owner->window()->windowHandle()->frameMargins();
    return {};
}

QScreen *ExplorerPanelController::ownerScreen() const
{
    if (!m_owner)
        return QGuiApplication::primaryScreen();
    QWidget *window = m_owner->window();
    if (QScreen *screen = QGuiApplication::screenAt(window->frameGeometry().center()))
        return screen;
    return window->screen() ? window->screen() : QGuiApplication::primaryScreen();
}

QScreen *ExplorerPanelController::screenFor(const QRect &frame) const
{
    if (QScreen *screen = QGuiApplication::screenAt(frame.center()))
        return screen;
    // A frame whose middle is on no screen belongs to the one that shows most of it; one that
    // is on none at all (saved on a screen since unplugged) comes to the owner's.
    QScreen *most = nullptr;
    qint64 mostArea = 0;
    for (QScreen *screen : QGuiApplication::screens()) {
        const QRect shared = screen->geometry().intersected(frame);
        const qint64 area = qint64(shared.width()) * shared.height();
        if (!shared.isEmpty() && area > mostArea) {
            most = screen;
            mostArea = area;
        }
    }
    return most ? most : ownerScreen();
}

void ExplorerPanelController::fitIntoScreen(const QMargins &margins)
{
    const QRect frame = m_panel->geometry().marginsAdded(margins);
    QScreen *screen = screenFor(frame);
    if (!screen)
        return;
    const QRect fitted =
        fittedFrame(frame, screen->availableGeometry(), m_panel->minimumSize().grownBy(margins));
    if (fitted != frame)
        m_panel->setGeometry(fitted.marginsRemoved(margins));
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
        case QEvent::Show:
            if (!m_panel->isVisible())
                break;
            if (m_fittedMargins) {
                // The window system framed the panel otherwise than guessed: fitted again, once,
                // with the frame it really has.
                const QMargins margins =
                    m_panel->windowHandle() ? m_panel->windowHandle()->frameMargins() : QMargins();
                if (!margins.isNull() && margins != *m_fittedMargins) {
                    m_fittedMargins.reset();
                    fitIntoScreen(margins);
                }
            }
            if (event->type() != QEvent::Show)
                saveFrame();
            break;
        case QEvent::Hide:
            m_fittedMargins.reset();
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
