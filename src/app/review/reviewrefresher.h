#pragma once

#include "review/reviewrefresh.h"

#include <QObject>
#include <functional>

/// Runs review refreshes in the background, one at a time as far as results go: a result that
/// arrives after a newer refresh was started, or after cancel(), is dropped.
class ReviewRefresher : public QObject {
    Q_OBJECT

public:
    /// The blocking work of one refresh; tests may replace ReviewRefresh::refresh.
    using RefreshFunction = std::function<ReviewRefreshResult(const ReviewRefreshRequest &)>;

    explicit ReviewRefresher(QObject *parent = nullptr);

    void setRefreshFunction(RefreshFunction function);

    /// Starts a refresh; the result of any earlier one will be dropped.
    void start(const ReviewRefreshRequest &request);
    /// Drops the result of the running refresh, if any.
    void cancel();
    /// True from start() until its result arrives or is cancelled.
    bool isRefreshing() const { return m_isRefreshing; }

signals:
    /// The result of the latest refresh, on the main thread.
    void refreshed(const ReviewRefreshResult &result);

private:
    RefreshFunction m_function;
    quint64 m_generation = 0;
    bool m_isRefreshing = false;
};
