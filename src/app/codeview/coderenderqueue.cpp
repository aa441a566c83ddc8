#include "codeview/coderenderqueue.h"

#include "foundation/threadpriority.h"
#include "highlighting/syntaxhighlighter.h"
#include "settings/appidentity.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QSemaphore>
#include <QSet>

namespace {

// How much lower than the window's thread the render queue runs.
constexpr int renderQueueNiceness = 5;

// How long the application's end waits for the queue threads still winding down, all together.
// By then the application has ended every child process, so a job that was waiting for a hung
// highlighter worker is already free again.
constexpr int exitWaitMs = 2000;

/// The threads of queues gone whose state is not yet deleted (main thread only). A queue going
/// away never waits for its thread, and once the event loop has stopped nobody deletes its state:
/// the application's end waits for these threads instead, so that no styling still running there
/// outlives the application's data and the program's statics.
QSet<QThread *> &unfinishedThreads()
{
    static QSet<QThread *> threads;
    return threads;
}

void waitForUnfinishedThreads()
{
    const QDeadlineTimer deadline(exitWaitMs);
    for (QThread *thread : std::as_const(unfinishedThreads()))
        thread->wait(deadline);
}

} // namespace

struct CodeRenderQueue::State {
    QThread thread;
    QObject *context = nullptr; // lives on the worker thread; jobs are queued calls on it
    std::unique_ptr<SyntaxHighlighter> highlighter;
    std::atomic<quint64> generation{0};
    std::atomic<bool> shutDown{false};
};

CodeRenderQueue::CodeRenderQueue()
    : m_state(new State)
{
    m_state->thread.setObjectName(AppIdentity::bundleIdentifier + QStringLiteral(".syntax-highlighting"));
    m_state->context = new QObject;
    m_state->context->moveToThread(&m_state->thread);
    m_state->thread.start(QThread::NormalPriority);
    // Its jobs style in the background; what the user sees is painted by the main thread.
    submitUnconditionally([] { ThreadPriority::lowerCurrent(renderQueueNiceness); });
}

CodeRenderQueue::~CodeRenderQueue()
{
    State *state = m_state;
    state->shutDown = true;
    state->generation = std::numeric_limits<quint64>::max();
    if (QCoreApplication *app = QCoreApplication::instance()) {
        // Once for each application object: its end calls the routine once.
        static QPointer<QCoreApplication> waitsAtEndOf;
        if (waitsAtEndOf != app) {
            qAddPostRoutine(&waitForUnfinishedThreads);
            waitsAtEndOf = app;
        }
        unfinishedThreads().insert(&state->thread);
        QObject::connect(
            &state->thread, &QThread::finished, app,
            [state] {
                state->thread.wait();
                unfinishedThreads().remove(&state->thread);
                delete state;
            },
            Qt::QueuedConnection);
    }
    QMetaObject::invokeMethod(
        state->context,
        [state] {
            state->highlighter.reset();
            state->context->deleteLater();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
}

void CodeRenderQueue::setCurrentGeneration(quint64 generation)
{
    m_state->generation = generation;
}

void CodeRenderQueue::startHighlighter()
{
    submit([](Worker &worker) {
        if (!worker.highlighter)
            worker.highlighter = SyntaxHighlighter::create();
    });
}

void CodeRenderQueue::submit(Job job)
{
    State *state = m_state;
    QMetaObject::invokeMethod(
        state->context,
        [state, job = std::move(job)] {
            if (state->shutDown)
                return;
            Worker worker{state->highlighter, state->generation};
            job(worker);
        },
        Qt::QueuedConnection);
}

void CodeRenderQueue::waitForIdle()
{
    QSemaphore done;
    QMetaObject::invokeMethod(
        m_state->context, [&done] { done.release(); }, Qt::QueuedConnection);
    done.acquire();
}

void CodeRenderQueue::submitUnconditionally(std::function<void()> work)
{
    QMetaObject::invokeMethod(m_state->context, std::move(work), Qt::QueuedConnection);
}
