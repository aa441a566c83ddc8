#pragma once

#include <QMutex>
#include <QProcessEnvironment>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

/// Where `node` is: the one search, used by everything that runs a node program.
namespace NodeLocator {

/// How long a failed search stands before the next request searches again.
inline constexpr std::chrono::milliseconds retryInterval{1000};

/// The outcome of a search, kept between requests: a found `node` for the life of the lookup, a
/// failure only for `retryInterval`, so that `node` installed while the application runs is found
/// without a restart while a request on every keystroke still searches at most once a second.
/// Safe on any thread.
class Lookup {
public:
    using Search = std::function<std::optional<QString>()>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit Lookup(Search search, std::chrono::milliseconds retryAfter = retryInterval,
                    Clock clock = &std::chrono::steady_clock::now);

    /// The kept outcome, or a new search's when there is none or the failure is old enough.
    std::optional<QString> node();

private:
    Search m_search;
    std::chrono::milliseconds m_retryAfter;
    Clock m_clock;
    QMutex m_mutex;
    std::optional<QString> m_found;
    std::optional<std::chrono::steady_clock::time_point> m_failedAt;
};

/// The `node` of this process's environment and home folder, through one shared lookup: found
/// once for good; not found, searched again by a request a second or more later.
std::optional<QString> node();
/// The first executable `node` on PATH, then in /opt/homebrew/bin, /usr/local/bin, ~/.volta/bin,
/// and the bin folders of ~/.nvm/versions/node/* and ~/.local/* (newest-named first).
std::optional<QString> findNode(const QProcessEnvironment &environment, const QString &homeFolder);

} // namespace NodeLocator
