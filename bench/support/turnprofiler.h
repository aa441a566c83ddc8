#pragma once

#include "mainthreadturns.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QList>
#include <QMetaEnum>
#include <QString>
#include <QThread>
#include <cstdio>

/// Tells which work makes a long main-thread turn: every event the application delivers is timed
/// (thread CPU, as other processes share the cores) with what received it, and a turn over the
/// threshold prints the deliveries that took a
/// noticeable part of it (nested ones indented). Set CENDRY_BENCH_PROFILE to a threshold in
/// milliseconds to print; without it the application only counts.
class ProfiledApplication : public QApplication, public MainThreadTurns::TurnObserver {
public:
    ProfiledApplication(int &argc, char **argv)
        : QApplication(argc, argv)
    {
        bool ok = false;
        const double threshold = qEnvironmentVariable("CENDRY_BENCH_PROFILE").toDouble(&ok);
        m_threshold = ok ? threshold : -1;
        MainThreadTurns::turnObserver() = this;
    }
    ~ProfiledApplication() override { MainThreadTurns::turnObserver() = nullptr; }

    /// Begins a turn labelled `what`; endTurn prints it when it took longer than the threshold.
    void beginTurn(const char *what) override
    {
        m_label = what;
        m_records.clear();
        m_turn.start();
        m_turnCpu = MainThreadTurns::threadCpuMs();
        m_turnFaults = MainThreadTurns::threadPageFaults();
    }
    /// Times work of the benchmark's own inside a turn, to tell it apart from the events.
    template <typename Work> void section(const char *what, Work &&work)
    {
        const qsizetype index = m_records.size();
        m_records.append({QString::fromLatin1(what), m_depth, 0});
        const double start = MainThreadTurns::threadCpuMs();
        ++m_depth;
        work();
        --m_depth;
        m_records[index].ms = MainThreadTurns::threadCpuMs() - start;
    }
    void endTurn() override
    {
        if (m_threshold < 0 || !m_turn.isValid())
            return;
        const double wall = m_turn.nsecsElapsed() / 1e6;
        const double cpu = MainThreadTurns::threadCpuMs() - m_turnCpu;
        m_turn.invalidate();
        if (cpu < m_threshold)
            return;
        std::fprintf(stderr, "long turn %.1f ms CPU, %.1f ms wall, %.0f page faults (%s)\n", cpu, wall,
                     MainThreadTurns::threadPageFaults() - m_turnFaults, m_label);
        for (const Record &record : std::as_const(m_records)) {
            if (record.ms >= 1.0 || record.depth == 0)
                std::fprintf(stderr, "  %*s%.1f ms %s\n", record.depth * 2, "", record.ms,
                             qPrintable(record.what));
        }
    }

    bool notify(QObject *receiver, QEvent *event) override
    {
        // Worker threads deliver their own events through here too; their records would race
        // with the main thread's.
        if (m_threshold < 0 || !m_turn.isValid() || QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        const qsizetype index = m_records.size();
        m_records.append({describe(receiver, event), m_depth, 0});
        const double start = MainThreadTurns::threadCpuMs();
        ++m_depth;
        const bool result = QApplication::notify(receiver, event);
        --m_depth;
        m_records[index].ms = MainThreadTurns::threadCpuMs() - start;
        // Only what took a while is worth keeping in a long turn.
        if (m_records[index].ms < 0.5 && index == m_records.size() - 1)
            m_records.removeLast();
        return result;
    }

private:
    struct Record {
        QString what;
        int depth = 0;
        double ms = 0;
    };

    static QString describe(QObject *receiver, QEvent *event)
    {
        const char *type = QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type());
        QString name = QString::fromLatin1(receiver->metaObject()->className());
        if (!receiver->objectName().isEmpty())
            name += u'#' + receiver->objectName();
        return QStringLiteral("%1 ← %2").arg(QString::fromLatin1(type ? type : "?"), name);
    }

    double m_threshold = -1;
    const char *m_label = "";
    QElapsedTimer m_turn;
    double m_turnCpu = 0;
    double m_turnFaults = 0;
    QList<Record> m_records;
    int m_depth = 0;
};
