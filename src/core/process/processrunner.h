#pragma once

#include "processcommand.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

/// Runs a child process to its end: feeds it its input, reads both output streams together
/// (so a child that fills one while we wait on the other never blocks), and waits for it.
namespace ProcessRunner {

struct Options {
    /// Written to standard input (which is then closed); unused unless the invocation streams input.
    QByteArray input;
    /// The child's process group is killed when it has not ended by then; none: no limit.
    std::optional<int> deadlineMs;
    /// Standard output beyond this many bytes is counted but not kept; negative: keep all.
    qint64 outputLimit = -1;
    /// When set, receives standard output as it arrives instead of the result.
    std::function<void(const char *data, qsizetype size)> outputSink;
};

/// The outcome of a run.
struct Result {
    bool started = false;
    QString startError;        // when not started
    bool timedOut = false;     // killed at the deadline
    ProcessExit exit;          // meaningful when started
    QByteArray standardOutput; // at most `outputLimit` bytes; empty with an output sink
    QByteArray standardError;
    qint64 outputSize = 0; // every byte of standard output, kept or not

    bool succeeded() const { return started && !timedOut && exit.succeeded(); }
};

/// Runs the process described by the invocation to its end.
Result run(const ProcessCommand &invocation, const Options &options = {});

} // namespace ProcessRunner
