/*
 * Runs a load function in the background and brings its results back to the main thread, where
 * deliver picks the signal to emit or drops a stale result.
 */
#include "review/reviewloader.h"

#include "background/backgroundtask.h"

#include <QPointer>
#include <utility>

ReviewLoader::ReviewLoader(QObject *parent)
    : QObject(parent)
    , m_loader(&ReviewLoading::loadSnapshot)
{
}

void ReviewLoader::setSnapshotLoader(SnapshotLoader loader)
{
    m_loader = std::move(loader);
}

quint64 ReviewLoader::start(const QString &rootUrl, const GitChangeContext &context, DiffLayoutMode layout)
{
    const quint64 generation = ++m_generation;
    m_isLoading = true;
    m_textsPending = false;
    // Posted before the load's result is, so the two arrive in that order.
    const ReviewLoading::DocumentReady documentReady = [guard = QPointer<ReviewLoader>(this),
                                                        generation](const ReviewSnapshot &snapshot) {
        // The snapshot is copied into the call because the loading thread may go on changing its
        // own while this one waits.
        callOnMainThread(guard,
                         [generation, snapshot](ReviewLoader *self) { self->deliver(generation, snapshot); });
    };
    runInBackground(
        this,
        [loader = m_loader, rootUrl, context, layout, documentReady] {
            return loader(rootUrl, context, layout, documentReady);
        },
        [generation](ReviewLoader *self, ReviewSnapshot snapshot) {
            snapshot.textsPending = false;
            self->deliver(generation, snapshot);
        });
    return generation;
}

void ReviewLoader::deliver(quint64 generation, const ReviewSnapshot &snapshot)
{
    if (m_generation != generation || !m_isLoading)
        return;
    // With texts pending twice, a load emits loaded, then textsLoaded with false, then textsLoaded
    // with true; with none pending it emits loaded alone.
    if (snapshot.textsPending) {
        if (std::exchange(m_textsPending, true))
            emit textsLoaded(snapshot.entries, false);
        else
            emit loaded(snapshot);
        return;
    }
    // Both flags are cleared before emitting, so a slot that calls start() at once keeps the
    // values start() sets.
    m_isLoading = false;
    if (std::exchange(m_textsPending, false))
        emit textsLoaded(snapshot.entries, true);
    else
        emit loaded(snapshot);
}

void ReviewLoader::cancel()
{
    ++m_generation;
    m_isLoading = false;
    m_textsPending = false;
}
