#pragma once

#include "review/reviewloading.h"

#include <QObject>
#include <functional>

/// Loads review snapshots in the background, one change set at a time. Loads are numbered; a
/// result that arrives after a newer load was started, or after cancel(), is dropped. The
/// background work itself is never interrupted.
class ReviewLoader : public QObject {
    Q_OBJECT

public:
    /// The blocking work of one load; tests may replace ReviewLoading::loadSnapshot.
    using SnapshotLoader = std::function<ReviewSnapshot(const QString &rootUrl,
                                                        const GitChangeContext &context, DiffLayoutMode)>;

    explicit ReviewLoader(QObject *parent = nullptr);

    void setSnapshotLoader(SnapshotLoader loader);

    /// Starts loading the change set for the layout and returns the load's number; the result of
    /// any earlier load will be dropped.
    quint64 start(const QString &rootUrl, const GitChangeContext &context, DiffLayoutMode layout);
    /// Drops the result of the running load, if any.
    void cancel();
    /// True from start() until its result arrives or is cancelled.
    bool isLoading() const { return m_isLoading; }
    /// The number of the latest started load (0 before the first).
    quint64 generation() const { return m_generation; }

signals:
    /// The snapshot of the latest load, on the main thread.
    void loaded(const ReviewSnapshot &snapshot);

private:
    SnapshotLoader m_loader;
    quint64 m_generation = 0;
    bool m_isLoading = false;
};
