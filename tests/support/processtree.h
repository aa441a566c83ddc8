#pragma once

#include <QByteArray>
#include <QList>

/// What /proc tells about processes (Linux), for tests that check that no process is left behind.
namespace ProcessTree {

/// True while the process exists and has not ended (a zombie has ended).
bool isRunning(qint64 pid);
/// The parent of a running process; 0 when it is gone.
qint64 parentOf(qint64 pid);
/// The program and arguments of a running process, NUL-separated; empty when it is gone.
QByteArray commandLine(qint64 pid);
/// The processes below `pid` now: its children, theirs, and so on.
QList<qint64> descendants(qint64 pid);
/// The processes of the list still running.
QList<qint64> running(const QList<qint64> &pids);
/// Kills every process of the list that still runs, so that a failed test leaves none behind.
void killSurvivors(const QList<qint64> &pids);

} // namespace ProcessTree
