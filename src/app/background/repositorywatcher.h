#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <memory>

class QFileSystemWatcher;

/// Notices changes to a repository while a review is open: its git folder (HEAD, the index, refs
/// and packed refs, in linked work trees too), the folders of its files and the files themselves,
/// as far as the system's watch limit allows. Bursts of events become one `changed()`: after a
/// short quiet interval, or at the latest after a maximum wait, so that a constant stream of saves
/// still comes through. Files that Git or an editor replace are watched again at each burst's end.
/// Nothing runs while nothing happens; where the watch limit is reached (or no watcher can be had
/// at all), changes beyond it are found by recheck(), which the window calls when it is activated.
class RepositoryWatcher : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultQuietInterval{200};
    static constexpr std::chrono::milliseconds defaultMaximumWait{2000};

    /// What to watch for a folder, most important first.
    struct Targets {
        QStringList directories;
        QStringList files;
        bool isComplete = true; // false when the budget left paths out

        bool operator==(const Targets &) const = default;
    };

    /// Blocking (two `git` runs and a walk of the refs folders): the targets for the folder and
    /// the changed files, at most `budget` paths. In order: the git folders and their HEAD, index
    /// and packed-refs; the refs folders; the work tree's root; the folders of the changed files
    /// and of their parents; the changed files; then the folders and files Git tracks. Outside a
    /// repository only the folder itself (a repository may be made in it).
    static Targets targets(const QString &folder, const QStringList &changedFileUrls, int budget);

    /// A quarter of the user's inotify watches, between 256 and 8192; 4096 elsewhere.
    static int defaultWatchBudget();

    explicit RepositoryWatcher(QObject *parent = nullptr);
    ~RepositoryWatcher() override;

    /// Watches the folder's repository and the changed files (absolute paths); the targets are
    /// worked out in the background and replace the previous ones when they arrive.
    void setRepository(const QString &folder, const QStringList &changedFileUrls);
    /// Watches just these paths, with no repository around them (a file shown on its own): what
    /// an earlier call or setRepository() watched is let go. Bursts and re-arming are as above.
    void watch(const Targets &targets);
    /// Stops watching and drops a pending notification.
    void stop();
    /// Counts as a change: ends in one `changed()` after the quiet interval, like any event.
    void recheck();

    /// True while not everything that should be watched is (the limit was reached, or the system
    /// gave no watcher).
    bool isDegraded() const { return m_degraded; }
    /// The paths watched now.
    QStringList watchedPaths() const;
    /// True while a burst waits for its quiet interval.
    bool isPending() const { return m_quietTimer.isActive(); }
    /// True while the targets of the last setRepository() are being worked out.
    bool hasPendingTargets() const { return m_appliedGeneration != m_generation; }

    /// For tests: other intervals and budgets than the real ones.
    void setTimingForTesting(std::chrono::milliseconds quiet, std::chrono::milliseconds maximumWait);
    void setWatchBudgetForTesting(int budget) { m_budget = budget; }

signals:
    /// Something changed; one per burst.
    void changed();
    /// The targets of the last setRepository() are in place.
    void targetsApplied();

private:
    void noteEvent();
    void fire();
    void apply(const Targets &targets);
    void rearm();
    void addWithinLimit(const QStringList &paths);

    std::unique_ptr<QFileSystemWatcher> m_watcher;
    QTimer m_quietTimer;
    QElapsedTimer m_burst;
    std::chrono::milliseconds m_quietInterval = defaultQuietInterval;
    std::chrono::milliseconds m_maximumWait = defaultMaximumWait;
    Targets m_targets;
    int m_budget = defaultWatchBudget();
    bool m_degraded = false;
    quint64 m_generation = 0;
    quint64 m_appliedGeneration = 0;
};
