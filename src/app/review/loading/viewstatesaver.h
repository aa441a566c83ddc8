#pragma once

#include "settings/changesetviewstate.h"

#include <QObject>
#include <QSet>
#include <QTimer>
#include <chrono>
#include <optional>

class PaneState;
struct SideBySideDocument;

/// Saves the review's view state (collapsed files and reading position) to the state's store:
/// at once after a collapse, and debounced while the reader scrolls. Saves run one at a time on a
/// background thread, in the order they were made, so the file always ends with the newest state.
/// A save that fails is reported (failure()) until a later one succeeds; the next change of the
/// state saves again.
class ViewStateSaver : public QObject {
    Q_OBJECT

public:
    /// Scrolling saves once, this long after the last reported change.
    static constexpr std::chrono::milliseconds debounceInterval{800};

    explicit ViewStateSaver(PaneState &state, QObject *parent = nullptr);

    /// Saves after the debounce interval, replacing a save already scheduled.
    void schedule();
    /// Saves now and drops a scheduled save.
    void saveNow();
    /// True while a debounced save is waiting.
    bool isScheduled() const { return m_timer.isActive(); }
    /// Milliseconds until the scheduled save (-1 when none is).
    int remainingTime() const { return m_timer.remainingTime(); }
    /// Why the last save that finished failed; none when it succeeded (or none finished yet).
    const std::optional<QString> &failure() const { return m_failure; }
    /// "Couldn’t save the review state — {reason}".
    static QString failureStatus(const QString &reason);

    /// The record of the document, the first visible row, the collapsed paths and the reviewed
    /// fingerprints: the section holding the row gives the anchor, and the paths are sorted.
    /// Absent without a document.
    static std::optional<ChangeSetViewState>
    viewState(const SideBySideDocument *document, int topDocumentLine, const QSet<QString> &collapsedPaths,
              const QMap<QString, QString> &reviewedFingerprints = {});

signals:
    /// A save of the state has been handed to the background thread.
    void saveStarted(const ChangeSetViewState &state);
    /// failure() changed: a save failed after one that succeeded, or the other way round, or for
    /// another reason.
    void failureChanged();

private:
    void finishSave(const std::optional<QString> &failure);

    PaneState &m_state;
    QTimer m_timer;
    std::optional<QString> m_failure;
};
