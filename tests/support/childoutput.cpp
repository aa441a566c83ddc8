/*
 * Collects a child's output until a line end arrives, polling at most 100 ms at a time so that the
 * deadline is checked even while the child stays silent.
 */
#include "childoutput.h"

#include "process/childprocess.h"

#include <QElapsedTimer>
#include <poll.h>

QByteArray firstLineOf(ChildProcess &child, int timeoutMs)
{
    QByteArray output;
    QElapsedTimer timer;
    timer.start();
    while (!output.contains('\n') && timer.elapsed() < timeoutMs) {
        pollfd fd{child.outputFd(), POLLIN, 0};
        if (::poll(&fd, 1, 100) > 0
            && child.readSome(ChildProcess::Channel::output, output) == ChildProcess::ReadStatus::end)
            break;
    }
    return output.contains('\n') ? output.left(output.indexOf('\n')) : QByteArray();
}
