#pragma once

#include "review/reviewloading.h"

#include <QObject>
#include <functional>

/// Loads review snapshots in the background, one change set at a time. Loads are numbered; a
/// result that arrives after a newer load was started, or after cancel(), is dropped. The
/// background work itself is never interrupted. A load hands over its snapshot as soon as the
/// document is built and, when the entries' texts were still being read then, the entries with
/// the texts of some files and at last with all of them afterwards.
class ReviewLoader : public QObject {
    Q_OBJECT

public:
    /// The blocking work of one load; tests may replace ReviewLoading::loadSnapshot.
    using SnapshotLoader =
        std::function<ReviewSnapshot(const QString &rootUrl, const GitChangeContext &context, DiffLayoutMode,
                                     const ReviewLoading::DocumentReady &documentReady)>;

    explicit ReviewLoader(QObject *parent = nullptr);

    void setSnapshotLoader(SnapshotLoader loader);

    /// Starts loading the change set for the layout and returns the load's number; the result of
    /// any earlier load will be dropped.
    quint64 start(const QString &rootUrl, const GitChangeContext &context, DiffLayoutMode layout);
    /// Drops the result of the running load, if any.
    void cancel();
    /// True from start() until its last delivery (the texts, when they came later) or cancel().
    bool isLoading() const { return m_isLoading; }
    /// The number of the latest started load (0 before the first).
    quint64 generation() const { return m_generation; }

signals:
    /// The snapshot of the latest load, on the main thread; once per load. Its entries may still
    /// lack their texts (ReviewSnapshot::textsPending).
    void loaded(const ReviewSnapshot &snapshot);
    /// The entries of the latest load with texts, after a snapshot whose texts were pending: those
    /// of some files, or of all of them when `complete`.
    void textsLoaded(const QList<ChangeSetDocument::Entry> &entries, bool complete);

private:
    void deliver(quint64 generation, const ReviewSnapshot &snapshot);

    SnapshotLoader m_loader;
    quint64 m_generation = 0;
    bool m_isLoading = false;
    bool m_textsPending = false; // the latest load's snapshot was delivered without its texts
};
