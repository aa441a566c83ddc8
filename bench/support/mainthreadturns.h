#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <ctime>
#include <string>
#include <sys/resource.h>

/// Timing of the main thread's turns of the event loop, to find stalls.
namespace MainThreadTurns {

inline double ms(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

/// Milliseconds of CPU the calling thread has used: on a loaded machine wall-clock turns also
/// count the time the main thread waited for a core.
inline double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

/// Pages the calling thread has faulted in so far. Each costs from about 1 µs to over 10 µs
/// depending on the machine (virtual machines pay the most), so a count tells where a turn that
/// is short here would be long elsewhere.
inline double threadPageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_minflt + usage.ru_majflt);
}

/// Told of every timed turn, to find out what a long one did (see turnprofiler.h).
class TurnObserver {
public:
    virtual ~TurnObserver() = default;
    virtual void beginTurn(const char *label) = 0;
    virtual void endTurn() = 0;
};
inline TurnObserver *&turnObserver()
{
    static TurnObserver *observer = nullptr;
    return observer;
}

/// Durations of main-thread turns, wall clock and thread CPU.
struct Turns {
    const char *label = "turn";
    QList<double> wall{};
    QList<double> cpu{};
    QList<double> faults{};

    static double percentile(QList<double> values, double p)
    {
        if (values.isEmpty())
            return 0;
        std::sort(values.begin(), values.end());
        const qsizetype index =
            std::clamp<qsizetype>(qsizetype(std::ceil(p * values.size())) - 1, 0, values.size() - 1);
        return values.at(index);
    }
    void report(benchmark::State &state, const std::string &name) const
    {
        state.counters[name + "_turns"] = double(wall.size());
        state.counters[name + "_worst_ms"] = percentile(wall, 1.0);
        state.counters[name + "_p99_ms"] = percentile(wall, 0.99);
        state.counters[name + "_worst_cpu_ms"] = percentile(cpu, 1.0);
        state.counters[name + "_p99_cpu_ms"] = percentile(cpu, 0.99);
        state.counters[name + "_worst_page_faults"] = percentile(faults, 1.0);
        state.counters[name + "_p99_page_faults"] = percentile(faults, 0.99);
    }
};

/// Counts the events the application dispatches, so that idle turns are told apart.
class EventCounter : public QObject {
public:
    EventCounter() { QCoreApplication::instance()->installEventFilter(this); }
    // A static counter outlives the application.
    ~EventCounter() override
    {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeEventFilter(this);
    }
    int take() { return std::exchange(m_count, 0); }

protected:
    bool eventFilter(QObject *, QEvent *) override
    {
        ++m_count;
        return false;
    }

private:
    int m_count = 0;
};

/// Runs one turn of the event loop and records how long it took when it did anything; an idle
/// turn sleeps a millisecond instead. True when the turn worked.
inline bool timedTurn(Turns &turns)
{
    static EventCounter counter;
    counter.take();
    QElapsedTimer turn;
    turn.start();
    const double cpu = threadCpuMs();
    const double faults = threadPageFaults();
    if (TurnObserver *observer = turnObserver())
        observer->beginTurn(turns.label);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (TurnObserver *observer = turnObserver())
        observer->endTurn();
    if (counter.take() == 0) {
        QThread::msleep(1);
        return false;
    }
    turns.wall.append(ms(turn));
    turns.cpu.append(threadCpuMs() - cpu);
    turns.faults.append(threadPageFaults() - faults);
    return true;
}

/// The same for work the benchmark does itself.
template <typename Work> void timedWork(Turns &turns, Work &&work)
{
    QElapsedTimer turn;
    turn.start();
    const double cpu = threadCpuMs();
    const double faults = threadPageFaults();
    if (TurnObserver *observer = turnObserver())
        observer->beginTurn(turns.label);
    work();
    if (TurnObserver *observer = turnObserver())
        observer->endTurn();
    turns.wall.append(ms(turn));
    turns.cpu.append(threadCpuMs() - cpu);
    turns.faults.append(threadPageFaults() - faults);
}

} // namespace MainThreadTurns
