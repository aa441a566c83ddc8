#include "foundation/serialqueue.h"

SerialQueue::SerialQueue(const QString &name)
{
    // One thread and one priority for every job: the pool's own queue then runs them first in,
    // first out.
    m_pool.setMaxThreadCount(1);
    m_pool.setObjectName(name);
}

SerialQueue::~SerialQueue()
{
    waitForDone();
}

void SerialQueue::post(std::function<void()> job)
{
    m_pool.start(std::move(job));
}

void SerialQueue::waitForDone()
{
    m_pool.waitForDone();
}
