// Preloaded into ThreadSanitizer runs (scripts/tsan), never linked into the application.
//
// Qt is not built with ThreadSanitizer, and its locks are futexes the sanitizer cannot see, so
// every value handed to another thread through Qt (a queued call, a posted event, a thread-pool
// task, a semaphore) looks like a race. These wrappers around the Qt entry points our code calls
// tell the sanitizer about the ordering Qt's own locking gives, so that what remains are races of
// ours. A queued call's functor is wrapped so that the call and the functor's release are ordered
// after the caller. Other posted events release on their receiver's thread and are acquired when
// the application delivers an event there, which needs an application object whose notify()
// calls QApplication::notify() (as the benchmarks' does), since Qt calls it internally.
#include <QApplication>
#include <QMetaObject>
#include <QRunnable>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <cstring>
#include <dlfcn.h>
#include <functional>

extern "C" void __tsan_acquire(void *address);
extern "C" void __tsan_release(void *address);

namespace {

template <typename Function> Function next(const char *symbol)
{
    void *address = dlsym(RTLD_NEXT, symbol);
    Function function;
    std::memcpy(&function, &address, sizeof function);
    return function;
}

char poolTasksDone;

void *threadOf(QObject *object)
{
    QThread *thread = object ? object->thread() : nullptr;
    return thread ? static_cast<void *>(thread) : static_cast<void *>(&poolTasksDone);
}

/// A pool task that first acquires what its starter released, and releases what it did for
/// waitForDone().
class OrderedTask : public QRunnable {
public:
    explicit OrderedTask(std::function<void()> work)
        : m_work(std::move(work))
    {
        setAutoDelete(true);
    }
    void run() override
    {
        __tsan_acquire(this);
        m_work();
        __tsan_release(&poolTasksDone);
    }

private:
    std::function<void()> m_work;
};

/// Stands in for the functor of a queued call: the call acquires what the caller released, and
/// whichever thread drops the last reference (Qt counts them atomically) frees the functor after
/// the call.
class OrderedCall : public QtPrivate::QSlotObjectBase {
public:
    explicit OrderedCall(QtPrivate::QSlotObjectBase *inner)
        : QSlotObjectBase(&impl)
        , m_inner(inner)
    {
    }

private:
    static void impl(int which, QSlotObjectBase *base, QObject *receiver, void **arguments, bool *result)
    {
        auto *self = static_cast<OrderedCall *>(base);
        __tsan_acquire(self);
        switch (which) {
        case Destroy:
            self->m_inner->destroyIfLastRef();
            delete self;
            return;
        case Call:
            self->m_inner->call(receiver, arguments);
            // What the thread did is ordered before a wait for it that ends after this.
            __tsan_release(QThread::currentThread());
            break;
        case Compare:
            *result = self->m_inner->compare(arguments);
            break;
        }
        __tsan_release(self);
    }

    QtPrivate::QSlotObjectBase *m_inner;
};

using StartRunnable = void (*)(QThreadPool *, QRunnable *, int);

void startOrdered(QThreadPool *pool, OrderedTask *task, int priority)
{
    static const auto start = next<StartRunnable>("_ZN11QThreadPool5startEP9QRunnablei");
    // Made before the release, so that its own allocation is ordered too.
    __tsan_release(task);
    start(pool, task, priority);
}

} // namespace

bool QMetaObject::invokeMethodImpl(QObject *object, QtPrivate::QSlotObjectBase *slot, Qt::ConnectionType type,
                                   void *ret)
{
    using Invoke = bool (*)(QObject *, QtPrivate::QSlotObjectBase *, Qt::ConnectionType, void *);
    static const auto invoke = next<Invoke>(
        "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv");
    auto *ordered = new OrderedCall(slot);
    __tsan_release(threadOf(object));
    __tsan_release(ordered);
    return invoke(object, ordered, type, ret);
}

void QCoreApplication::postEvent(QObject *receiver, QEvent *event, int priority)
{
    using Post = void (*)(QObject *, QEvent *, int);
    static const auto post = next<Post>("_ZN16QCoreApplication9postEventEP7QObjectP6QEventi");
    __tsan_release(threadOf(receiver));
    post(receiver, event, priority);
}

bool QApplication::notify(QObject *receiver, QEvent *event)
{
    using Notify = bool (*)(QApplication *, QObject *, QEvent *);
    static const auto notify = next<Notify>("_ZN12QApplication6notifyEP7QObjectP6QEvent");
    __tsan_acquire(QThread::currentThread());
    return notify(this, receiver, event);
}

void QThreadPool::start(QRunnable *runnable, int priority)
{
    const bool deleteAfterwards = runnable->autoDelete();
    startOrdered(this, new OrderedTask([runnable, deleteAfterwards] {
                     runnable->run();
                     if (deleteAfterwards)
                         delete runnable;
                 }),
                 priority);
}

void QThreadPool::start(std::function<void()> function, int priority)
{
    startOrdered(this, new OrderedTask(std::move(function)), priority);
}

bool QThreadPool::waitForDone(int msecs)
{
    using Wait = bool (*)(QThreadPool *, int);
    static const auto wait = next<Wait>("_ZN11QThreadPool11waitForDoneEi");
    const bool done = wait(this, msecs);
    __tsan_acquire(&poolTasksDone);
    return done;
}

bool QThread::wait(QDeadlineTimer deadline)
{
    using Wait = bool (*)(QThread *, QDeadlineTimer);
    static const auto wait = next<Wait>("_ZN7QThread4waitE14QDeadlineTimer");
    const bool finished = wait(this, deadline);
    if (finished)
        __tsan_acquire(this);
    return finished;
}

void QSemaphore::release(int n)
{
    using Release = void (*)(QSemaphore *, int);
    static const auto release = next<Release>("_ZN10QSemaphore7releaseEi");
    __tsan_release(this);
    release(this, n);
}

void QSemaphore::acquire(int n)
{
    using Acquire = void (*)(QSemaphore *, int);
    static const auto acquire = next<Acquire>("_ZN10QSemaphore7acquireEi");
    acquire(this, n);
    __tsan_acquire(this);
}
