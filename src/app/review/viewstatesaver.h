#pragma once

#include "settings/changesetviewstate.h"

#include <QObject>
#include <QSet>
#include <QTimer>
#include <chrono>
#include <optional>

class ReviewState;
struct SideBySideDocument;

/// Saves the review's view state (collapsed files and reading position) to the state's store:
/// at once after a collapse, and debounced while the reader scrolls. Saves run one at a time on a
/// background thread, in the order they were made, so the file always ends with the newest state.
class ViewStateSaver : public QObject {
    Q_OBJECT

public:
    /// Scrolling saves once, this long after the last reported change.
    static constexpr std::chrono::milliseconds debounceInterval{800};

    explicit ViewStateSaver(ReviewState &state, QObject *parent = nullptr);

    /// Saves after the debounce interval, replacing a save already scheduled.
    void schedule();
    /// Saves now and drops a scheduled save.
    void saveNow();
    /// True while a debounced save is waiting.
    bool isScheduled() const { return m_timer.isActive(); }
    /// Milliseconds until the scheduled save (-1 when none is).
    int remainingTime() const { return m_timer.remainingTime(); }

    /// The record of the document, the first visible row and the collapsed paths: the section
    /// holding the row gives the anchor, and the paths are sorted. Absent without a document.
    static std::optional<ChangeSetViewState>
    viewState(const SideBySideDocument *document, int topDocumentLine, const QSet<QString> &collapsedPaths);
    /// Blocks until every save of the process has been written.
    static void waitForPendingSaves();

signals:
    /// A save of the state has been handed to the background thread.
    void saveStarted(const ChangeSetViewState &state);

private:
    ReviewState &m_state;
    QTimer m_timer;
};
