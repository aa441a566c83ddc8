#pragma once

#include "highlighting/highlighttheme.h"
#include "highlighting/syntaxhighlighter.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QString>
#include <memory>
#include <vector>

class HighlightWorkerPool;
class HighlightWorkerProcess;

/// The highlighter that runs highlight.js in long-lived `node` worker processes (the script
/// highlighter/highlight-worker.js beside the executable). Its workers belong to a pool that every
/// highlighter of the same settings shares: a stream borrows as many as its work is worth, up to
/// one per core, and gives them back when done; idle workers end after a while, all but one. A
/// worker that dies is replaced, and a request it was answering goes to another worker or yields
/// nothing instead of hanging.
class NodeSyntaxHighlighter : public SyntaxHighlighter {
public:
    struct Options {
        QString nodePath;   // empty: find `node` on the search path
        QString scriptPath; // empty: highlighter/highlight-worker.js beside the executable
        int maxWorkers = 0; // processes all highlighters together may run; 0: one per core
        /// Where the workers keep highlight.js's compiled code between starts; empty: in the
        /// application's cache folder. useCodeCache false starts them without one.
        QString codeCachePath;
        bool useCodeCache = true;
        /// How long a worker may stay idle before it ends (the last one stays).
        int idleEndMs = 3000;
        /// How much lower than the application the workers run.
        int niceness = 10;
        /// Answers are kept for texts highlighted again (every re-render of a code view asks for
        /// the same files); 0 turns the cache off.
        qint64 cacheBytes = 64 << 20;
        /// The longest a worker is given for one request before it is taken for hung and
        /// killed; smaller requests get less (requestDeadlineMs).
        int stallTimeoutMs = 120'000;
        /// The first delay before a worker is started again after starting one failed; it
        /// doubles with every further failure, up to restartDelayCapMs.
        int firstRestartDelayMs = 250;
        int restartDelayCapMs = 15'000;
        /// create() succeeds when `node` and the script exist even if the first worker does not
        /// start: a stream that waits for workers starts them later.
        bool startsWithoutWorker = false;
    };

    /// Null when the worker cannot start.
    static std::unique_ptr<NodeSyntaxHighlighter> create(const Options &options);
    static std::unique_ptr<NodeSyntaxHighlighter> create() { return create(Options{}); }
    ~NodeSyntaxHighlighter() override;

    void setIgnoreIllegals(bool ignore) override;
    bool setTheme(const QString &themeName) override;
    std::optional<StyledText> highlight(const QString &text, const std::optional<QString> &language) override;
    void highlightStream(Stream &stream) override;

    /// The script the application starts, beside the running executable.
    static QString defaultScriptPath();
    /// How long a worker may take over a request of `characters` characters before it is taken
    /// for hung: a few seconds for a small text, more for a large one, much more when the
    /// language is detected (every language is tried), never more than `cap`.
    static int requestDeadlineMs(qsizetype characters, bool detectsLanguage, int cap);
    /// The wait before the next start of a worker after `failures` (≥ 1) failed starts in a row.
    static int restartDelayMs(int failures, int first, int cap);

    /// The code cache file in the application's cache folder.
    static QString defaultCodeCachePath();

    /// Process id of an idle worker, 0 when none is running idle (lets tests kill it).
    qint64 workerProcessId() const;
    /// The pool this highlighter borrows its workers from.
    HighlightWorkerPool &workerPool() const { return *m_pool; }
    /// The most workers the last stream held at once.
    int workersUsedByLastStream() const { return m_workersUsed; }

private:
    /// The worker's answer for one text, independent of the theme, its runs packed.
    struct Runs {
        QJsonArray keys;
        QByteArray packed;
    };
    struct CacheKey {
        QString text;
        std::optional<QString> language;
        bool ignoreIllegals = true;
        bool operator==(const CacheKey &) const = default;
        friend size_t qHash(const CacheKey &key, size_t seed = 0)
        {
            return qHashMulti(seed, key.text, key.language.value_or(QString()), key.language.has_value(),
                              key.ignoreIllegals);
        }
    };
    struct CacheEntry {
        Runs runs;
        qint64 cost = 0;
        quint64 lastUse = 0;
    };

    explicit NodeSyntaxHighlighter(const Options &options);
    void remember(const CacheKey &key, const Runs &runs);
    /// The answer the cache holds for the request, in the current theme.
    std::optional<StyledText> cachedResult(const Request &request);

    Options m_options;
    bool m_ignoreIllegals = true;
    HighlightTheme m_theme;
    std::shared_ptr<HighlightWorkerPool> m_pool;
    int m_workersUsed = 0;
    QHash<CacheKey, CacheEntry> m_cache;
    qint64 m_cacheCost = 0;
    quint64 m_useCounter = 0;
};
