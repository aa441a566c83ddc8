/*
 * Runs the refresh function as a background task, and a generation number shared by start() and
 * cancel() decides whether its result is still announced.
 */
#include "review/reviewrefresher.h"

#include "background/backgroundtask.h"

ReviewRefresher::ReviewRefresher(QObject *parent)
    : QObject(parent)
    , m_function(&ReviewRefresh::refresh)
{
}

void ReviewRefresher::setRefreshFunction(RefreshFunction function)
{
    m_function = std::move(function);
}

void ReviewRefresher::start(const ReviewRefreshRequest &request)
{
    const quint64 generation = ++m_generation;
    m_isRefreshing = true;
    runInBackground(
        this, [function = m_function, request] { return function(request); },
        [generation](ReviewRefresher *self, ReviewRefreshResult result) {
            // Two starts in a row take generations 1 and 2: the result of 1 is dropped here and
            // leaves m_isRefreshing true for 2.
            if (self->m_generation != generation || !self->m_isRefreshing)
                return;
            self->m_isRefreshing = false;
            emit self->refreshed(result);
        });
}

void ReviewRefresher::cancel()
{
    ++m_generation;
    m_isRefreshing = false;
}
