#include "review/reviewloader.h"

#include "shell/backgroundtask.h"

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
    runInBackground(
        this, [loader = m_loader, rootUrl, context, layout] { return loader(rootUrl, context, layout); },
        [generation](ReviewLoader *self, ReviewSnapshot snapshot) {
            if (self->m_generation != generation || !self->m_isLoading)
                return;
            self->m_isLoading = false;
            emit self->loaded(snapshot);
        });
    return generation;
}

void ReviewLoader::cancel()
{
    ++m_generation;
    m_isLoading = false;
}
