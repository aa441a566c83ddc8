/*
 * Checks the worker processes behind NodeSyntaxHighlighter from the outside: by its answers, the
 * pool's running and idle counts, process ids and the code cache file on disk. Tests fill in
 * Options, create a highlighter from them and style a short snippet, a batch of large generated
 * texts or a stream. Highlighters made with equal options share a pool, so a test that needs
 * workers of its own varies maxWorkers. Storage is isolated and node looked for before the first
 * highlighter is created. Workers act in their own time, so their later effects are polled for
 * with a timeout.
 */
#include "highlighting/highlightworkerpool.h"
#include "highlighting/nodesyntaxhighlighter.h"
#include "navigation/tsserver.h"
#include "teststorage.h"

#include <QtTest>

#include <atomic>
#include <csignal>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Worker scripts for the failure tests, passed as Options::scriptPath. The macro has to be a
// string literal, because it is joined to the rest of the path at compile time.
const QString poisonWorker = QStringLiteral(CENDRY_TEST_DATA_DIR "/poisonworker/highlight-worker.js");
const QString cacheCrashWorker = QStringLiteral(CENDRY_TEST_DATA_DIR "/cachecrashworker/highlight-worker.js");

/// Texts worth several workers: each well above what one worker is started for.
QList<SyntaxHighlighter::Request> largeBatch(int texts)
{
    QList<SyntaxHighlighter::Request> requests;
    for (int i = 0; i < texts; ++i) {
        // Both %1 take the same number, so each text differs and an answer given to the wrong
        // request shows up. With a one-digit number the line has 40 characters, which makes
        // 480,000 for the whole text.
        const QString text =
            QStringLiteral("int f%1(int a) { return a * %1; } // note\n").arg(i).repeated(12'000);
        requests.append({text, QStringLiteral("cpp")});
    }
    return requests;
}

/// The formats of every row, to compare two stylings of one text.
QList<QList<std::pair<int, QString>>> formatsOf(const StyledText &styled)
{
    QList<QList<std::pair<int, QString>>> rows;
    for (const StyledText::Row &row : styled.rows) {
        QList<std::pair<int, QString>> ranges;
        // Start and length are packed into one int: start 7 with length 3 gives 700003. That is
        // unambiguous while a length stays below 100,000 and fits an int up to a start of 21,473,
        // so it suits the short lines compared here. Of the format itself, only the foreground
        // colour is compared.
        for (const QTextLayout::FormatRange &range : row.formats)
            ranges.append({range.start * 100000 + range.length, range.format.foreground().color().name()});
        rows.append(ranges);
    }
    return rows;
}

/// A code cache file as a worker writes it.
bool isCodeCache(const QString &path)
{
    // The file type is settled before opening. Opening a named pipe for reading could block, and
    // isFile() follows links, so a link to a regular file has to be ruled out separately.
    QFileInfo info(path);
    if (!info.isFile() || info.isSymLink())
        return false;
    QFile file(path);
    // The comma matters: the planted files begin with {"format":1} and a closing brace, so they
    // are not taken for a worker's own.
    return file.open(QIODevice::ReadOnly) && file.readLine().startsWith("{\"format\":1,");
}

// Short enough that one worker is all it is worth, yet it holds a comment, keywords and a string,
// so its rows have formats to compare.
const QString snippet = QStringLiteral("// a comment\nint main() { return \"text\" == 0; }\n");

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot with a _data partner
// once for each row of it. Tests share no highlighter, but they do share the process environment.
class TestHighlightWorkerPool : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(TestStorage::isolate());
        // A skip in initTestCase skips all the tests of the class, so none of them has to ask for
        // node again.
        if (!TSServer::findNode(QProcessEnvironment::systemEnvironment()))
            QSKIP("node is not installed");
        // A process receives its environment when it starts, so this has to be set before the
        // first worker is created.
        qputenv("CENDRY_REAL_WORKER", QFile::encodeName(NodeSyntaxHighlighter::defaultScriptPath()));
    }

    // A worker is started for a stream only when the work left is worth its start.
    void workersWanted_data()
    {
        QTest::addColumn<qsizetype>("characters");
        QTest::addColumn<int>("maxWorkers");
        QTest::addColumn<int>("wanted");
        // The rows are built from the pool's own constant, so the boundary cases stay on the
        // boundary when it is changed.
        const qsizetype one = HighlightWorkerPool::charactersPerWorker;
        QTest::newRow("nothing") << qsizetype(0) << 8 << 1;
        QTest::newRow("a small file") << qsizetype(2'000) << 8 << 1;
        QTest::newRow("exactly one worker's") << one << 8 << 1;
        QTest::newRow("a little more") << one + 1 << 8 << 2;
        // The count is rounded up: 3.5 workers' worth gives 4, just as one character over a single
        // share gives 2.
        QTest::newRow("three and a half") << one * 7 / 2 << 8 << 4;
        QTest::newRow("a large review") << qsizetype(12'000'000) << 15 << 15;
        QTest::newRow("capped by the cores") << qsizetype(12'000'000) << 2 << 2;
        // The result never drops below one in these rows, neither for a limit of zero nor for a
        // negative amount of work.
        QTest::newRow("no limit given") << qsizetype(12'000'000) << 0 << 1;
        QTest::newRow("no negative count") << qsizetype(-7) << 4 << 1;
    }

    void workersWanted()
    {
        QFETCH(qsizetype, characters);
        QFETCH(int, maxWorkers);
        QFETCH(int, wanted);
        // Called on the class with plain numbers, so this test starts no process.
        QCOMPARE(HighlightWorkerPool::workersWanted(characters, maxWorkers), wanted);
    }

    // Highlighters of one kind share their workers, and all of them together run no more than
    // the limit; a small request starts no second worker.
    void highlightersShareOneBoundedPool()
    {
        NodeSyntaxHighlighter::Options options;
        options.maxWorkers = 3;
        options.cacheBytes = 0;
        std::unique_ptr<NodeSyntaxHighlighter> first = NodeSyntaxHighlighter::create(options);
        std::unique_ptr<NodeSyntaxHighlighter> second = NodeSyntaxHighlighter::create(options);
        QVERIFY(first && second);
        // The addresses are compared: both highlighters must refer to the very same pool, not to
        // two alike.
        QCOMPARE(&first->workerPool(), &second->workerPool());
        // One worker is already running before anything has been styled, and the second
        // highlighter has not added another.
        QCOMPARE(first->workerPool().runningCount(), 1);

        QVERIFY(second->highlight(snippet, QStringLiteral("cpp")));
        QCOMPARE(second->workersUsedByLastStream(), 1);
        QCOMPARE(first->workerPool().runningCount(), 1);

        // Ten texts of 480,000 characters and two of 504,000 make 5,808,000 in all, enough to call
        // for more than one worker.
        const QList<SyntaxHighlighter::Request> batch = largeBatch(12);
        const QList<std::optional<StyledText>> results = first->highlightAll(batch);
        for (qsizetype i = 0; i < batch.size(); ++i) {
            // The optional is checked first, since the next line dereferences it.
            QVERIFY(results.at(i));
            QCOMPARE(results.at(i)->text, batch.at(i).text);
        }
        QVERIFY(first->workersUsedByLastStream() > 1);
        QVERIFY(first->workersUsedByLastStream() <= 3);
        QVERIFY(first->workerPool().runningCount() <= 3);
        // Every worker came back, idle.
        QCOMPARE(first->workerPool().idleCount(), first->workerPool().runningCount());
    }

    // Two views styling at once on their own threads share the pool's workers, even a single
    // one: each gets every answer right, and no more workers run than the limit.
    void concurrentStreamsShareTheWorkers_data()
    {
        QTest::addColumn<int>("maxWorkers");
        QTest::newRow("one worker for both") << 1;
        QTest::newRow("two") << 2;
        QTest::newRow("more than both need") << 6;
    }

    void concurrentStreamsShareTheWorkers()
    {
        QFETCH(int, maxWorkers);
        NodeSyntaxHighlighter::Options options;
        options.maxWorkers = maxWorkers;
        options.cacheBytes = 0;
        // Longer than the test should take, so that no worker ends for being idle while the counts
        // are compared.
        options.idleEndMs = 100'000;
        // Held here too, so that the pool lives between the threads' highlighters.
        std::unique_ptr<NodeSyntaxHighlighter> keeper = NodeSyntaxHighlighter::create(options);
        QVERIFY(keeper);
        const QList<SyntaxHighlighter::Request> batch = largeBatch(6);
        // Written by both threads, hence atomic. Failures are counted and checked after the joins,
        // because a failing QVERIFY inside the lambda would only return from the lambda, not from
        // the test.
        std::atomic<int> wrong = 0;
        std::atomic<int> mostRunning = 0;
        const auto view = [&] {
            // Each thread creates and uses its own highlighter; what the threads have in common is
            // the pool behind it and the constant batch.
            std::unique_ptr<NodeSyntaxHighlighter> highlighter = NodeSyntaxHighlighter::create(options);
            if (!highlighter) {
                ++wrong;
                return;
            }
            const QList<std::optional<StyledText>> results = highlighter->highlightAll(batch);
            for (qsizetype i = 0; i < batch.size(); ++i) {
                // The order of the conditions matters: the optional is tested before it is
                // dereferenced, and the rows are known not to be empty before the first one is
                // read.
                if (!results.at(i) || results.at(i)->text != batch.at(i).text || results.at(i)->rows.isEmpty()
                    || results.at(i)->rows.constFirst().formats.isEmpty())
                    ++wrong;
            }
            int running = highlighter->workerPool().runningCount();
            int seen = mostRunning.load();
            // Keeps the larger value without a lock. When the exchange fails, seen is reloaded:
            // with running 2 and seen 0, if the other thread has stored 3 meanwhile, seen becomes
            // 3 and the loop ends without overwriting it.
            while (running > seen && !mostRunning.compare_exchange_weak(seen, running)) {
            }
        };
        std::thread left(view);
        std::thread right(view);
        // Both threads must have ended before the counters are read, and before the locals they
        // captured by reference go out of scope.
        left.join();
        right.join();
        QCOMPARE(wrong.load(), 0);
        QVERIFY(mostRunning.load() <= maxWorkers);
        QVERIFY(keeper->workerPool().runningCount() <= maxWorkers);
        QCOMPARE(keeper->workerPool().idleCount(), keeper->workerPool().runningCount());
    }

    // Workers idle for the idle time end, all but one, which still answers.
    void idleWorkersEndButOne()
    {
        NodeSyntaxHighlighter::Options options;
        options.maxWorkers = 3;
        // Short, so that the surplus workers end within the test; the wait below allows far more
        // than this.
        options.idleEndMs = 200;
        options.cacheBytes = 0;
        std::unique_ptr<NodeSyntaxHighlighter> highlighter = NodeSyntaxHighlighter::create(options);
        QVERIFY(highlighter);
        highlighter->highlightAll(largeBatch(12));
        // All three have to be in use first, or the later drop to one would prove nothing.
        QCOMPARE(highlighter->workersUsedByLastStream(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(highlighter->workerPool().runningCount(), 1, 20'000);
        const qint64 kept = highlighter->workerProcessId();
        QVERIFY(kept > 0);
        // Signal 0 is not delivered; kill() only reports whether the process exists and may be
        // signalled.
        QCOMPARE(::kill(pid_t(kept), 0), 0);
        QVERIFY(highlighter->highlight(snippet, QStringLiteral("cpp")));
        // The same process id shows that the kept worker answered, and not a new one started for
        // the request.
        QCOMPARE(highlighter->workerProcessId(), kept);
    }

    // A worker that dies over a request is replaced: the requests it held go to another worker,
    // and a text that kills every worker it meets yields nothing instead of hanging the batch.
    void workerDyingMidJobIsReplaced()
    {
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        const QString starts = scratch.filePath(QStringLiteral("starts"));
        // The worker processes inherit the path through their environment, so it has to be set
        // before create() starts the first one.
        qputenv("CENDRY_POISON_WORKER_STARTS", QFile::encodeName(starts));
        NodeSyntaxHighlighter::Options options;
        options.scriptPath = poisonWorker;
        options.maxWorkers = 2;
        options.cacheBytes = 0;
        std::unique_ptr<NodeSyntaxHighlighter> highlighter = NodeSyntaxHighlighter::create(options);
        QVERIFY(highlighter);
        QList<SyntaxHighlighter::Request> batch = largeBatch(4);
        // The poisoned text goes into the middle, giving 0, 1, poison, 2, 3, so that requests on
        // both sides of it are seen to survive.
        batch.insert(2, {QStringLiteral("int POISON = 1;"), QStringLiteral("cpp")});
        const QList<std::optional<StyledText>> results = highlighter->highlightAll(batch);
        // Removed at once, before any check can return early, so that workers of later tests do
        // not inherit it.
        qunsetenv("CENDRY_POISON_WORKER_STARTS");
        QCOMPARE(results.size(), batch.size());
        for (qsizetype i = 0; i < batch.size(); ++i) {
            if (i == 2) {
                QVERIFY(!results.at(i));
                continue;
            }
            // The index is printed on failure, since the loop would not otherwise tell which
            // request was lost.
            QVERIFY2(results.at(i), qPrintable(QString::number(i)));
            QCOMPARE(results.at(i)->text, batch.at(i).text);
        }
        QFile started(starts);
        QVERIFY(started.open(QIODevice::ReadOnly));
        // The poisoned text was tried on three workers in all, each replaced.
        QVERIFY(started.readAll().count('\n') >= 3);
        // After the deaths the same highlighter must still be able to answer.
        QVERIFY(highlighter->highlight(snippet, QStringLiteral("cpp")));
    }

    // A stream no longer wanted leaves its worker with requests still in flight: the worker goes
    // on serving the next stream, which skips the stale answers and gets its own.
    void staleAnswersAreSkippedByTheNextStream()
    {
        NodeSyntaxHighlighter::Options options;
        options.maxWorkers = 1;
        options.cacheBytes = 0;
        std::unique_ptr<NodeSyntaxHighlighter> highlighter = NodeSyntaxHighlighter::create(options);
        QVERIFY(highlighter);
        const qint64 worker = highlighter->workerProcessId();
        QVERIFY(worker > 0);
        // Offers up to eight requests, but stops being wanted as soon as one answer has been
        // taken. What was sent ahead by then is left unanswered in the worker.
        class LeavesEarly : public SyntaxHighlighter::Stream {
        public:
            std::optional<SyntaxHighlighter::Request> next() override
            {
                if (handedOut == 8)
                    return std::nullopt;
                // The number is used and then increased, so the texts run from stale0 to stale7,
                // each 16 × 3,000 = 48,000 characters long.
                const QString text = QStringLiteral("int stale%1 = %1;\n").arg(handedOut++).repeated(3'000);
                return SyntaxHighlighter::Request{text, QStringLiteral("cpp")};
            }
            void take(qsizetype, std::optional<StyledText>) override { ++taken; }
            bool isWanted() const override { return taken == 0; }
            int handedOut = 0;
            int taken = 0;
        } early;
        highlighter->highlightStream(early);
        QCOMPARE(early.taken, 1);
        // More than one request was handed out for the single answer taken, so requests really
        // were sent ahead and the next stream has stale answers to skip.
        QVERIFY(early.handedOut > 1);
        QCOMPARE(highlighter->workerPool().runningCount(), 1);

        NodeSyntaxHighlighter::Options plain = options;
        plain.useCodeCache = false;
        // A different limit gives the reference a pool of its own, whose worker has no stale
        // answers waiting.
        plain.maxWorkers = 2;
        std::unique_ptr<NodeSyntaxHighlighter> reference = NodeSyntaxHighlighter::create(plain);
        QVERIFY(reference);
        // Two languages, so that an answer belonging to another request would differ in its
        // formats as well as its text.
        for (const QString &text : {snippet, QStringLiteral("# title\n\nsome *text*\n")}) {
            const QString language = text == snippet ? QStringLiteral("cpp") : QStringLiteral("markdown");
            const std::optional<StyledText> styled = highlighter->highlight(text, language);
            QVERIFY(styled);
            QCOMPARE(styled->text, text);
            const std::optional<StyledText> expected = reference->highlight(text, language);
            QVERIFY(expected);
            QCOMPARE(formatsOf(*styled), formatsOf(*expected));
        }
        // The stale answers were skipped by the worker's reader; the worker was not simply
        // replaced.
        QCOMPARE(highlighter->workerProcessId(), worker);
    }

    // Whatever lies where the code cache should be, the worker starts, styles exactly as without
    // a cache, and leaves a cache of its own there.
    void plantedOrDamagedCodeCacheIsIgnored_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::newRow("nothing") << "none";
        QTest::newRow("garbage") << "garbage";
        QTest::newRow("a cache cut short") << "truncated";
        QTest::newRow("a cache with one byte changed") << "flipped";
        QTest::newRow("a named pipe") << "fifo";
        QTest::newRow("a link to an endless device") << "link";
        QTest::newRow("empty") << "empty";
    }

    void plantedOrDamagedCodeCacheIsIgnored()
    {
        QFETCH(QString, planted);
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        const QString path = scratch.filePath(QStringLiteral("highlighter/code-cache"));
        // The parent directory is made here because the test puts its own file there before any
        // worker has run.
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));

        // A genuine cache to damage, written by a first worker.
        const auto makeGenuine = [&] {
            // A failing check in here leaves only the lambda; the size check on the bytes read
            // afterwards then stops the test.
            NodeSyntaxHighlighter::Options options;
            options.codeCachePath = path;
            options.maxWorkers = 1;
            std::unique_ptr<NodeSyntaxHighlighter> highlighter = NodeSyntaxHighlighter::create(options);
            QVERIFY(highlighter);
            QVERIFY(highlighter->highlight(snippet, QStringLiteral("cpp")));
            // The cache may be written after the answer has come, so the file is waited for.
            QTRY_VERIFY_WITH_TIMEOUT(isCodeCache(path), 20'000);
        };
        QByteArray genuine;
        if (planted == "truncated" || planted == "flipped") {
            makeGenuine();
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            genuine = file.readAll();
            // Also guarantees that the byte changed below, 100 from the end, exists.
            QVERIFY(genuine.size() > 1000);
        }
        if (planted == "fifo") {
            // A pipe without a writer would block a plain open for reading, so a worker that just
            // opened the path would hang.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (planted == "link") {
            // Reading this device never reaches an end, so a worker that read the whole file would
            // not finish.
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        } else if (planted != "none") {
            // For "empty" none of the branches applies and the bytes stay empty, which leaves a
            // file of length zero.
            QByteArray bytes;
            if (planted == "garbage")
                bytes = QByteArray("{\"format\":1}\n") + QByteArray(100'000, '\x5a');
            else if (planted == "truncated")
                bytes = genuine.left(genuine.size() / 2);
            else if (planted == "flipped") {
                bytes = genuine;
                // One bit is turned over near the end, so the length and the start of the file
                // still look genuine.
                bytes[bytes.size() - 100] = char(bytes.at(bytes.size() - 100) ^ 0x40);
            }
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(file.write(bytes), bytes.size());
        }

        NodeSyntaxHighlighter::Options options;
        options.codeCachePath = path;
        options.maxWorkers = 2; // a pool of its own, not the one that made the genuine cache
        options.cacheBytes = 0;
        QElapsedTimer timer;
        // Started before create(), so that the time a worker spends on the cache at its start
        // counts too.
        timer.start();
        std::unique_ptr<NodeSyntaxHighlighter> cached = NodeSyntaxHighlighter::create(options);
        QVERIFY(cached);
        const std::optional<StyledText> styled = cached->highlight(snippet, QStringLiteral("cpp"));
        QVERIFY(timer.elapsed() < 30'000);
        QVERIFY(styled);

        NodeSyntaxHighlighter::Options plain;
        // Never looks at a code cache, so its styling is what the other must match whatever was
        // planted.
        plain.useCodeCache = false;
        plain.cacheBytes = 0;
        std::unique_ptr<NodeSyntaxHighlighter> uncached = NodeSyntaxHighlighter::create(plain);
        QVERIFY(uncached);
        const std::optional<StyledText> reference = uncached->highlight(snippet, QStringLiteral("cpp"));
        QVERIFY(reference);
        QCOMPARE(styled->text, reference->text);
        QCOMPARE(formatsOf(*styled), formatsOf(*reference));

        QTRY_VERIFY_WITH_TIMEOUT(isCodeCache(path), 20'000);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll() != genuine || genuine.isEmpty());
        // Masks out all but the two rights of other users and expects neither to be set.
        QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadOther | QFile::WriteOther),
                 QFile::Permissions());
    }

    // A cache that kills the worker before it is ready (one planted to crash node) is given up:
    // the worker starts again without it, and the file goes; a link goes, not what it names.
    void codeCacheThatKillsTheWorkerIsDropped_data()
    {
        QTest::addColumn<bool>("link");
        QTest::newRow("a file") << false;
        QTest::newRow("a link") << true;
    }

    void codeCacheThatKillsTheWorkerIsDropped()
    {
        QFETCH(bool, link);
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        const QString path = scratch.filePath(QStringLiteral("code-cache"));
        // In the link case this is the file the link names, and it must outlive the link.
        const QString target = scratch.filePath(QStringLiteral("elsewhere"));
        {
            QFile file(link ? target : path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write("{\"format\":1}\nplanted") > 0);
        }
        if (link)
            QVERIFY(QFile::link(target, path));
        NodeSyntaxHighlighter::Options options;
        options.scriptPath = cacheCrashWorker;
        options.codeCachePath = path;
        options.cacheBytes = 0;
        std::unique_ptr<NodeSyntaxHighlighter> highlighter = NodeSyntaxHighlighter::create(options);
        QVERIFY(highlighter);
        const std::optional<StyledText> styled = highlighter->highlight(snippet, QStringLiteral("cpp"));
        QVERIFY(styled);
        QCOMPARE(styled->text, snippet);
        // exists() follows links and is false for a dangling one, so isSymLink() is asked as well
        // to be sure that the link itself is gone.
        QVERIFY(!QFileInfo(path).exists() && !QFileInfo(path).isSymLink());
        // True only in the link case: without a link nothing was ever written under this name.
        QCOMPARE(QFileInfo(target).exists(), link);
    }

    // A cache that fits is taken as it is: the next worker leaves it alone.
    void validCodeCacheIsKept()
    {
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        const QString path = scratch.filePath(QStringLiteral("code-cache"));
        // The first round finds no file and has one written; the second starts another worker on
        // what the first left.
        for (const int maxWorkers : {1, 2}) {
            NodeSyntaxHighlighter::Options options;
            options.codeCachePath = path;
            options.maxWorkers = maxWorkers; // each its own pool, so its own worker
            options.cacheBytes = 0;
            std::unique_ptr<NodeSyntaxHighlighter> highlighter = NodeSyntaxHighlighter::create(options);
            QVERIFY(highlighter);
            QVERIFY(highlighter->highlight(snippet, QStringLiteral("cpp")));
            QTRY_VERIFY_WITH_TIMEOUT(isCodeCache(path), 20'000);
        }
        const QDateTime written = QFileInfo(path).lastModified();
        QFile before(path);
        QVERIFY(before.open(QIODevice::ReadOnly));
        // Both the content and the time are remembered: a rewrite with identical bytes would show
        // in the time alone.
        const QByteArray bytes = before.readAll();
        NodeSyntaxHighlighter::Options options;
        options.codeCachePath = path;
        options.maxWorkers = 3;
        options.cacheBytes = 0;
        std::unique_ptr<NodeSyntaxHighlighter> highlighter = NodeSyntaxHighlighter::create(options);
        QVERIFY(highlighter);
        QVERIFY(highlighter->highlight(snippet, QStringLiteral("cpp")));
        const qint64 pid = highlighter->workerProcessId();
        // Its worker would rewrite a cache it rejected once it is quiet; it is given that time.
        QTest::qWait(1500);
        // The worker must still be alive after the wait, or an untouched file would only mean that
        // nobody was left to write it.
        QCOMPARE(::kill(pid_t(pid), 0), 0);
        QFile after(path);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), bytes);
        QCOMPARE(QFileInfo(path).lastModified(), written);
    }
};

// Supplies the application object whose event loop the waiting macros run. The moc file is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestHighlightWorkerPool)
#include "tst_highlightworkerpool.moc"
