/*
 * Runs one child to its end on the calling thread and collects what it produced. A single poll
 * loop feeds the input and drains both output streams together, so that a full pipe on one stream
 * does not hold up the others. It normally ends when both outputs have ended or the deadline has
 * passed; then the child is reaped, after its group is killed if time ran out.
 */
#include "processrunner.h"

#include "childprocess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <thread>

namespace ProcessRunner {

Result run(const ProcessCommand &invocation, const Options &options)
{
    Result result;
    std::unique_ptr<ChildProcess> child = ChildProcess::start(invocation, &result.startError);
    if (!child)
        return result;
    result.started = true;

    using Clock = std::chrono::steady_clock;
    const bool hasDeadline = options.deadlineMs.has_value();
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(options.deadlineMs.value_or(0));
    qsizetype inputOffset = 0;
    // With nothing to send, closing at once lets a child that reads its input see the end instead
    // of waiting.
    if (invocation.streamInput && options.input.isEmpty())
        child->closeInput();

    QByteArray chunk;
    for (;;) {
        pollfd fds[3];
        int count = 0;
        int outputIndex = -1;
        int errorIndex = -1;
        int inputIndex = -1;
        if (child->outputFd() >= 0) {
            outputIndex = count;
            fds[count++] = pollfd{child->outputFd(), POLLIN, 0};
        }
        if (child->errorFd() >= 0) {
            errorIndex = count;
            fds[count++] = pollfd{child->errorFd(), POLLIN, 0};
        }
        if (child->inputFd() >= 0) {
            inputIndex = count;
            fds[count++] = pollfd{child->inputFd(), POLLOUT, 0};
        }
        // Unsent input alone does not keep the loop going; the run is over once nothing can be
        // read any more.
        if (outputIndex < 0 && errorIndex < 0)
            break;

        int timeout = -1;
        if (hasDeadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // The cast drops fractions, so less than one millisecond left already counts as timed
            // out.
            if (left.count() <= 0) {
                result.timedOut = true;
                break;
            }
            // The cap keeps the value within int. A deadline of 7,200,000 ms is waited for in
            // slices of at most 1,000,000 ms, and each pass computes the rest anew.
            timeout = int(std::min<qint64>(left.count(), 1'000'000));
        }
        const int ready = ::poll(fds, nfds_t(count), timeout);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            break;
        if (ready == 0)
            continue; // the deadline check above ends the run

        // Any event counts, not just POLLOUT: if the child closed its end, poll reports an error,
        // and the failing write then closes the input so that it is not polled again.
        if (inputIndex >= 0 && fds[inputIndex].revents != 0) {
            const qsizetype written =
                child->writeSome(options.input.constData() + inputOffset, options.input.size() - inputOffset);
            if (written > 0)
                inputOffset += written;
            if (written < 0 || inputOffset >= options.input.size())
                child->closeInput();
        }
        if (outputIndex >= 0 && fds[outputIndex].revents != 0) {
            chunk.clear();
            if (child->readSome(ChildProcess::Channel::output, chunk) == ChildProcess::ReadStatus::data) {
                // Counts all output, kept or not. With a limit of 100, 90 bytes stored and a chunk
                // of 30, 10 bytes are appended while the size reaches 120. Reading goes on past
                // the limit so that the child does not block on a full pipe.
                result.outputSize += chunk.size();
                if (options.outputSink) {
                    options.outputSink(chunk.constData(), chunk.size());
                } else if (options.outputLimit < 0) {
                    result.standardOutput.append(chunk);
                } else if (result.standardOutput.size() < options.outputLimit) {
                    result.standardOutput.append(
                        chunk.constData(),
                        std::min<qsizetype>(chunk.size(),
                                            options.outputLimit - result.standardOutput.size()));
                }
            }
        }
        if (errorIndex >= 0 && fds[errorIndex].revents != 0)
            child->readSome(ChildProcess::Channel::error, result.standardError);
    }

    if (result.timedOut) {
        child->signalGroup(SIGKILL);
        result.exit = child->waitForExit();
        return result;
    }
    child->closeInput();
    // Both streams ended, but a child may still linger (it closed them, or handed them on).
    while (hasDeadline) {
        if (std::optional<ProcessExit> exit = child->pollExit()) {
            result.exit = *exit;
            return result;
        }
        if (Clock::now() >= deadline) {
            result.timedOut = true;
            child->signalGroup(SIGKILL);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Reached without a deadline, where the wait may take as long as the child does, or right
    // after the kill above.
    result.exit = child->waitForExit();
    return result;
}

} // namespace ProcessRunner
