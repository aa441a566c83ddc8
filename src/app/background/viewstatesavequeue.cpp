#include "background/viewstatesavequeue.h"

#include "foundation/serialqueue.h"

#include <QString>

namespace ViewStateSaveQueue {

SerialQueue &queue()
{
    // Destroyed at exit, which waits for the saves still queued.
    static SerialQueue queue(QStringLiteral("ViewStateSaveQueue"));
    return queue;
}

void waitForPendingSaves()
{
    queue().waitForDone();
}

} // namespace ViewStateSaveQueue
