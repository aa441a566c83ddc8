/*
 * Turns what the pane currently shows into a record and saves it in the background. Scheduled and
 * immediate saves meet in saveNow(), which stops the shared single-shot timer, builds the record
 * and hands copies to the save queue. The outcome returns to finishSave(), which keeps only the
 * latest one and signals when it differs.
 */
#include "review/loading/viewstatesaver.h"

#include "background/backgroundtask.h"
#include "background/viewstatesavequeue.h"
#include "documents/sidebysidedocument.h"
#include "review/panestate.h"

#include <algorithm>

ViewStateSaver::ViewStateSaver(PaneState &state, QObject *parent)
    : QObject(parent)
    , m_state(state)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(debounceInterval);
    connect(&m_timer, &QTimer::timeout, this, &ViewStateSaver::saveNow);
}

void ViewStateSaver::schedule()
{
    m_timer.start(); // restarting drops the previous schedule
}

void ViewStateSaver::saveNow()
{
    // Stopped first, so that an immediate save absorbs a pending one instead of being followed by
    // a second save up to 800 ms later.
    m_timer.stop();
    const std::optional<ChangeSetViewStateStore> &store = m_state.viewStateStore();
    const std::optional<ChangeSetViewState> record =
        viewState(m_state.document(), m_state.topDocumentLine(), m_state.collapsedPaths(),
                  m_state.reviewedFingerprints());
    // Without a store or a document nothing is queued, and the failure of an earlier save stays as
    // it was.
    if (!store || !record)
        return;
    ChangeSetViewState saved = *record;
    // viewState() takes no context expansions, so they are added to the copy here.
    saved.contextExpansions = m_state.contextExpansions();
    // The results come back in the order of the saves: the last one says whether the file holds
    // what the reader sees.
    runInBackground(
        this,
        [store = *store, record = saved] {
            const AtomicFile::WriteResult result = store.save(record);
            return result.ok ? std::nullopt : std::optional<QString>(result.errorMessage);
        },
        [](ViewStateSaver *self, const std::optional<QString> &failure) { self->finishSave(failure); },
        ViewStateSaveQueue::queue());
    emit saveStarted(saved);
}

void ViewStateSaver::finishSave(const std::optional<QString> &failure)
{
    // The same failure twice in a row, or one success after another, signals nothing.
    if (m_failure == failure)
        return;
    m_failure = failure;
    emit failureChanged();
}

QString ViewStateSaver::failureStatus(const QString &reason)
{
    return QStringLiteral("Couldn\u2019t save the review state \u2014 %1").arg(reason);
}

std::optional<ChangeSetViewState>
ViewStateSaver::viewState(const SideBySideDocument *document, int topDocumentLine,
                          const QSet<QString> &collapsedPaths,
                          const QMap<QString, QString> &reviewedFingerprints)
{
    if (!document)
        return std::nullopt;
    ChangeSetViewState state;
    state.collapsedPaths = QStringList(collapsedPaths.cbegin(), collapsedPaths.cend());
    // A QSet has no stable order; sorting gives equal sets equal records.
    std::sort(state.collapsedPaths.begin(), state.collapsedPaths.end());
    state.reviewedFingerprints = reviewedFingerprints;
    if (const auto section = document->section(topDocumentLine)) {
        state.anchorPath = section->file.path;
        state.anchorLineOffset = topDocumentLine - section->headerLine;
    }
    return state;
}
