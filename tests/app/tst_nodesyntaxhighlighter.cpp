/*
 * Runs NodeSyntaxHighlighter against a separate node process and checks its colours, cache, result
 * order and timing, and what it does when the worker dies, hangs or cannot start. initTestCase
 * makes one highlighter that several tests share, so its theme and its worker carry over from test
 * to test, and tests that check its colours set the theme first. Tests that need other options or
 * a misbehaving worker script create a highlighter of their own. Requests go in singly, as a list,
 * or through a stream that hands them out in next and gets answers in take. Two tests go through
 * StylingPass, as the code view does.
 */
#include "highlighting/codetints.h"
#include "highlighting/nodesyntaxhighlighter.h"
#include "highlighting/stylingpass.h"
#include "navigation/tsserver.h"
#include "theme/contrast.h"

#include <QtTest>

#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

/// The foreground colour of the characters of `token` (its first occurrence after `from`), or
/// an invalid colour when they are not all alike.
/// A stylesheet colour as the application shows it: made readable on every background code is
/// drawn on (most colours stay as written).
QColor shown(const char *color, Palette::Appearance appearance = Palette::Appearance::light)
{
    return Contrast::readable(QColor(QLatin1String(color)), CodeTints::codeBackgrounds(appearance));
}

// Finds the row of each character and reads the colour from that row's format ranges, whose starts
// count from the row's start. Where ranges overlap, the last one wins. A character outside every
// range counts as transparent, so unstyled text can be expected as QColor(Qt::transparent), while
// a missing token or mixed colours give an invalid colour.
QColor colorOf(const StyledText &styled, const QString &token, qsizetype from = 0)
{
    const qsizetype at = styled.text.indexOf(token, from);
    if (at < 0)
        return {};
    const QList<LineEnds::Row> ranges = LineEnds::rows(styled.text);
    QColor found;
    for (qsizetype offset = at; offset < at + token.size(); ++offset) {
        qsizetype row = 0;
        // Stops at the last row that starts at or before the offset. In "int main() {\n  return
        // 42;" the second row starts at 13, so "return" at offset 15 lies in row 1 at relative
        // position 2.
        while (row + 1 < ranges.size() && ranges.at(row + 1).start <= offset)
            ++row;
        QColor color(Qt::transparent);
        for (const QTextLayout::FormatRange &range : styled.rows.at(row).formats) {
            const qsizetype relative = offset - ranges.at(row).start;
            if (range.start <= relative && relative < range.start + range.length)
                color = range.format.foreground().color();
        }
        // The first character has nothing to be compared with; each later one must match the one
        // before it.
        if (offset > at && color != found)
            return {};
        found = color;
    }
    return found;
}

// Scripts given through Options::scriptPath in place of the installed worker. Their paths are
// fixed at build time, so the tests do not depend on the working directory.
const QString hungWorker = QStringLiteral(CENDRY_TEST_DATA_DIR "/hungworker/highlight-worker.js");
const QString flakyWorker = QStringLiteral(CENDRY_TEST_DATA_DIR "/flakyworker/highlight-worker.js");

/// One request; keeps its result and every word on whether the highlighter is held up.
class WaitingStream : public SyntaxHighlighter::Stream {
public:
    explicit WaitingStream(SyntaxHighlighter::Request request)
        : m_request(std::move(request))
    {
    }
    std::optional<SyntaxHighlighter::Request> next() override
    {
        // std::exchange returns the old flag, so the first call gives the request and each later
        // call gives nothing.
        return std::exchange(m_handedOut, true) ? std::nullopt : std::optional(m_request);
    }
    void take(qsizetype, std::optional<StyledText> styled) override
    {
        // Kept apart from the result, because an answer of nothing is still an answer: taken tells
        // it from a request that was never answered.
        taken = true;
        result = std::move(styled);
    }
    // Makes this the stream that sits out worker deaths. OneRequest, further down, leaves the
    // question to the base class and expects an answer of nothing instead.
    bool waitsForWorkers() const override { return true; }
    void heldUp(bool isHeldUp) override { heldUpEvents.append(isHeldUp); }

    bool taken = false;
    std::optional<StyledText> result;
    QList<bool> heldUpEvents;

private:
    SyntaxHighlighter::Request m_request;
    bool m_handedOut = false;
};

/// Keeps the first delivery of a styling pass and wants nothing after it.
class FirstDelivery : public StylingPass::Client {
public:
    RowRange visibleRows() const override { return {1, 10}; }
    bool isWanted() const override { return !first; }
    void deliver(QList<StylingPass::Piece> pieces, bool) override
    {
        // A later delivery must not replace the first, since the test is about what arrives before
        // any answer.
        if (!first)
            first = std::move(pieces);
    }
    // Optional, so that a first delivery with no pieces in it still counts as one and ends the
    // pass.
    std::optional<QList<StylingPass::Piece>> first;
};

} // namespace

class TestNodeSyntaxHighlighter : public QObject {
    Q_OBJECT

    std::unique_ptr<NodeSyntaxHighlighter> m_highlighter;

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips the whole class, so a machine without node reports no
        // failures here.
        if (!TSServer::findNode(QProcessEnvironment::systemEnvironment()))
            QSKIP("node is not installed");
        // The worker installed beside the test executables, as the application finds it.
        m_highlighter = NodeSyntaxHighlighter::create();
        QVERIFY(m_highlighter);
        QVERIFY(m_highlighter->workerProcessId() > 0);
    }

    void workerRunsBelowTheApplication()
    {
        // Styling in the background must leave the cores to the window's thread.
        errno = 0;
        const int own = ::getpriority(PRIO_PROCESS, id_t(::getpid()));
        // 19 is the highest nice value, so no worker could be placed below this process and the
        // comparison could not hold.
        if (own >= 19)
            QSKIP("this program already runs at the lowest priority");
        // A larger nice value means a lower priority: with this program at 0, the worker must be
        // at 1 or more.
        QVERIFY(::getpriority(PRIO_PROCESS, id_t(m_highlighter->workerProcessId())) > own);
    }

    // The cache keeps answers packed: what it gives back must be what the worker said.
    void cachedAnswersAreTheWorkersOwn_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::newRow("short") << "cpp" << QStringLiteral("int main() {\n  return 42; // done\n}\n");
        // The lengths 300 and 20,000 do not fit in one byte, and the characters outside ASCII take
        // more bytes in UTF-8 than units in UTF-16, so a packing that mixes up either one gives
        // back a different answer.
        QTest::newRow("non-Latin, runs and gaps of several bytes")
            << "python"
            << (QStringLiteral("s = '") + QString(300, QChar(0x00e9)) + QStringLiteral("'\n# \u4e2d\u6587 ")
                + QString(20000, u'x') + QStringLiteral("\ndef f(): return 1\n"));
        QString many;
        for (int i = 0; i < 3000; ++i)
            many += QStringLiteral("const v%1 = f(%1, \"s%1\"); // c%1\n").arg(i);
        QTest::newRow("many runs") << "typescript" << many;
    }

    void cachedAnswersAreTheWorkersOwn()
    {
        QFETCH(QString, language);
        QFETCH(QString, text);
        NodeSyntaxHighlighter::Options uncached;
        // With no room for the cache, the reference answers come from the worker itself and can be
        // held against the packed ones.
        uncached.cacheBytes = 0;
        const auto reference = NodeSyntaxHighlighter::create(uncached);
        const auto cached = NodeSyntaxHighlighter::create();
        QVERIFY(reference && cached);
        const std::optional<StyledText> expected = reference->highlight(text, language);
        QVERIFY(expected);
        // Without a single format in the expected answer, the comparisons below would pass even if
        // the cache lost every colour.
        QVERIFY(std::any_of(expected->rows.cbegin(), expected->rows.cend(),
                            [](const StyledText::Row &row) { return !row.formats.isEmpty(); }));
        // The first answer comes from the worker, the second from the cache.
        QCOMPARE(cached->highlight(text, language), expected);
        QCOMPARE(cached->highlight(text, language), expected);
    }

    void knownSnippets_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QColor>("color");

        const QString cpp = QStringLiteral("int main() {\n  return 42; // done\n}\n");
        QTest::newRow("cpp keyword") << "github"
                                     << "cpp" << cpp << "return" << shown("#d73a49");
        QTest::newRow("cpp number") << "github"
                                    << "cpp" << cpp << "42" << shown("#005cc5");
        QTest::newRow("cpp comment") << "github"
                                     << "cpp" << cpp << "// done" << shown("#6a737d");
        QTest::newRow("cpp function title") << "github"
                                            << "cpp" << cpp << "main" << shown("#6f42c1");
        // Nothing colours the brace, so colorOf reports the transparent colour it starts each
        // character with.
        QTest::newRow("cpp plain punctuation") << "github"
                                               << "cpp" << cpp << "{" << QColor(Qt::transparent);
        QTest::newRow("dark keyword")
            << "github-dark"
            << "cpp" << cpp << "return" << shown("#ff7b72", Palette::Appearance::dark);
        QTest::newRow("dark comment")
            << "github-dark"
            << "cpp" << cpp << "// done" << shown("#8b949e", Palette::Appearance::dark);
        const QString python = QStringLiteral("def f(x):\n    \"\"\"doc\n    string\"\"\"\n    return 'a'\n");
        // The token lies on the second line of the string, so it has the string's colour only if a
        // style that spans a line break is continued on the next row.
        QTest::newRow("python multi-line string") << "github"
                                                  << "python" << python << "string\"\"\"" << shown("#032f62");
        QTest::newRow("python built-in keyword") << "github"
                                                 << "python" << python << "def" << shown("#d73a49");
        const QString ts = QStringLiteral("const s = `a ${b} c`;\nthis.x = 1;\n");
        // The first "b" in the text is the one inside the braces. It must return to the plain text
        // colour instead of keeping that of the string around it.
        QTest::newRow("substitution inside a template string")
            << "github"
            << "typescript" << ts << "b" << shown("#24292e");
        QTest::newRow("variable.language takes the keyword colour")
            << "github"
            << "typescript" << ts << "this" << shown("#d73a49");
        const QString html = QStringLiteral("<p class=\"x\">hi</p>\n<script>let y = 2;</script>\n");
        // The text is highlighted as xml, yet the script element's content must be coloured as a
        // language of its own.
        QTest::newRow("embedded language") << "github"
                                           << "xml" << html << "let" << shown("#d73a49");
        QTest::newRow("tag name") << "github"
                                  << "xml" << html << "p" << shown("#22863a");
        // The theme's bold and italic are not taken: code is shown in one weight, upright.
        const QString markdown = QStringLiteral("# Title\n\n**strong** and _emphasis_\n");
        QTest::newRow("markdown section") << "github"
                                          << "markdown" << markdown << "Title" << shown("#005cc5");
        QTest::newRow("markdown strong") << "github"
                                         << "markdown" << markdown << "strong" << shown("#24292e");
    }

    void knownSnippets()
    {
        QFETCH(QString, theme);
        QFETCH(QString, language);
        QFETCH(QString, text);
        QFETCH(QString, token);
        QFETCH(QColor, color);
        QVERIFY(m_highlighter->setTheme(theme));
        const std::optional<StyledText> styled = m_highlighter->highlight(text, language);
        QVERIFY(styled);
        QCOMPARE(styled->text, text);
        // There must be a row of formats for each row of text, unstyled ones included, because
        // colorOf and other readers match the two by index.
        QCOMPARE(styled->rows.size(), LineEnds::rowCount(text));
        QCOMPARE(colorOf(*styled, token), color);
        for (const StyledText::Row &row : styled->rows) {
            for (const QTextLayout::FormatRange &range : row.formats) {
                // hasProperty is true as soon as a value is set, so even an explicit normal weight
                // or an explicit upright style would fail here.
                QVERIFY(!range.format.hasProperty(QTextFormat::FontWeight));
                QVERIFY(!range.format.hasProperty(QTextFormat::FontItalic));
            }
        }
    }

    void nonAsciiOffsetsLineUp()
    {
        // Characters outside the basic plane are two UTF-16 units and four UTF-8 bytes; the
        // colours must land on the same characters all the same.
        QVERIFY(m_highlighter->setTheme(QStringLiteral("github")));
        // The leading comment is 10 UTF-16 units long but 15 bytes in UTF-8, so "int" starts at
        // unit 11 and byte 16. Offsets taken in bytes would colour the wrong characters, and
        // further off with each such character. The second row checks that counting starts afresh
        // after a line break.
        const QString text =
            QStringLiteral("/* \u00e9\U0001F600\u4e2d */ int x = \"\u00fc\U0001F680\"; // \u00df\nreturn x;");
        const std::optional<StyledText> styled = m_highlighter->highlight(text, QStringLiteral("cpp"));
        QVERIFY(styled);
        QCOMPARE(styled->text, text);
        QCOMPARE(colorOf(*styled, QStringLiteral("/* \u00e9\U0001F600\u4e2d */")), shown("#6a737d"));
        QCOMPARE(colorOf(*styled, QStringLiteral("int")), shown("#d73a49"));
        QCOMPARE(colorOf(*styled, QStringLiteral("\"\u00fc\U0001F680\"")), shown("#032f62"));
        QCOMPARE(colorOf(*styled, QStringLiteral("// \u00df")), shown("#6a737d"));
        QCOMPARE(colorOf(*styled, QStringLiteral("return")), shown("#d73a49"));
    }

    void detectionAndRefusal()
    {
        // Passing no language asks for detection. Only the presence of an answer is checked, not
        // which language was picked.
        const std::optional<StyledText> detected = m_highlighter->highlight(
            QStringLiteral("#include <stdio.h>\nint main(void) { printf(\"hi\"); }\n"), std::nullopt);
        QVERIFY(detected);
        // An unknown language gives no answer at all, not plain text, so a caller can tell the two
        // apart.
        QVERIFY(!m_highlighter->highlight(QStringLiteral("x"), QStringLiteral("no-such-language")));
        QVERIFY(!m_highlighter->setTheme(QStringLiteral("solarized")));
        // Empty text is a valid request.
        const std::optional<StyledText> empty = m_highlighter->highlight(QString(), QStringLiteral("cpp"));
        QVERIFY(empty);
        QCOMPARE(*empty, StyledText::plain(QString()));
    }

    // Mixes long, short and refused requests, so that answers can be ready in another order than
    // asked. Each result must still stand at its request's index, and a refused request must keep
    // its place as an empty one.
    void batchKeepsRequestOrder()
    {
        QVERIFY(m_highlighter->setTheme(QStringLiteral("github")));
        QList<SyntaxHighlighter::Request> requests;
        // Large enough to be spread over a second worker.
        const QString big = QStringLiteral("int a = 1; // c\n").repeated(16'500);
        for (int i = 0; i < 6; ++i) {
            // Each round adds a pair: the even index holds a valid request and the odd one a
            // refused one. Round 0 puts the long text at index 0, and round 1 puts "return 1;" at
            // index 2.
            requests.append({i % 2 ? QStringLiteral("return %1;").arg(i) : big, QStringLiteral("cpp")});
            requests.append({QStringLiteral("x"), QStringLiteral("no-such-language")});
        }
        const QList<std::optional<StyledText>> results = m_highlighter->highlightAll(requests);
        QCOMPARE(results.size(), requests.size());
        for (qsizetype i = 0; i < requests.size(); ++i) {
            QCOMPARE(results.at(i).has_value(), i % 2 == 0);
            if (results.at(i))
                QCOMPARE(results.at(i)->text, requests.at(i).text);
        }
        QCOMPARE(colorOf(*results.at(2), QStringLiteral("return")), shown("#d73a49"));
    }

    void streamAsksAsWorkersFree()
    {
        // A stream decides its next request only when a worker can take it, and gets every result
        // back as soon as it arrives; a result may cause more requests.
        class Chain : public SyntaxHighlighter::Stream {
        public:
            QList<qsizetype> taken;
            int handedOut = 0;
            std::optional<SyntaxHighlighter::Request> next() override
            {
                // Lets at most two requests go unanswered: with none taken, requests 0 and 1 go
                // out, and the third call gives nothing until an answer arrives. Nothing from next
                // is therefore not the end of the stream; the highlighter must ask again after
                // take, or fewer than six would be answered.
                if (handedOut >= 6 || handedOut > taken.size() + 1)
                    return std::nullopt;
                return SyntaxHighlighter::Request{QStringLiteral("int v%1;").arg(handedOut++),
                                                  QStringLiteral("cpp")};
            }
            void take(qsizetype index, std::optional<StyledText> result) override
            {
                QVERIFY(result);
                // The index counts requests in the order they were handed out, from 0, which is
                // also the number written into the text. Answers may come in any order, so the
                // index alone ties one to its request.
                QCOMPARE(result->text, QStringLiteral("int v%1;").arg(index));
                taken << index;
            }
        } chain;
        m_highlighter->highlightStream(chain);
        QCOMPARE(chain.taken.size(), 6);
    }

    void killedWorkerIsReplaced()
    {
        const qint64 pid = m_highlighter->workerProcessId();
        // Must hold before the kill: a process id of 0 or below would signal a group of processes
        // instead of one.
        QVERIFY(pid > 0);
        QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
        // The dead worker is noticed before the request and replaced.
        const std::optional<StyledText> styled =
            m_highlighter->highlight(QStringLiteral("int x;"), QStringLiteral("cpp"));
        QVERIFY(styled);
        QVERIFY(m_highlighter->workerProcessId() > 0);
        QVERIFY(m_highlighter->workerProcessId() != pid);
    }

    void workerKilledDuringRequestNeverHangs()
    {
        // About a million characters, to keep the worker busy when the signal arrives 30
        // milliseconds later.
        const QString big = QStringLiteral("int a = 1; /* comment */ return a;\n").repeated(30'000);
        // Read before the request starts, so that the thread signals the worker that was there at
        // that time, without touching the highlighter from a second thread.
        const qint64 pid = m_highlighter->workerProcessId();
        std::thread killer([pid] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            ::kill(pid_t(pid), SIGKILL);
        });
        // Answered by a replacement or reported as nothing; either way the call returns.
        const std::optional<StyledText> styled = m_highlighter->highlight(big, QStringLiteral("cpp"));
        // Joined before any check, since a failed check returns from the test and destroying a
        // thread that was not joined ends the program.
        killer.join();
        if (styled)
            QCOMPARE(styled->text, big);
        // Whatever became of the large request, the highlighter must still be usable for the next
        // one.
        QVERIFY(m_highlighter->highlight(QStringLiteral("int y;"), QStringLiteral("cpp")));
    }

    void hungWorkerIsAbandoned()
    {
        NodeSyntaxHighlighter::Options options;
        // This is the cap on a request's deadline. A short text would otherwise be given about 4
        // seconds; with the cap it is 300 milliseconds.
        options.stallTimeoutMs = 300;
        std::unique_ptr<NodeSyntaxHighlighter> highlighter = NodeSyntaxHighlighter::create(options);
        QVERIFY(highlighter);
        const qint64 pid = highlighter->workerProcessId();
        // A stopped process still exists and keeps its pipes open, so nothing but the deadline can
        // show that it will not answer.
        QCOMPARE(::kill(pid_t(pid), SIGSTOP), 0);
        // The stopped worker never answers: the request reports nothing instead of waiting.
        QVERIFY(!highlighter->highlight(QStringLiteral("int z;"), QStringLiteral("cpp")));
        QVERIFY(highlighter->highlight(QStringLiteral("int w;"), QStringLiteral("cpp")));
        QVERIFY(highlighter->workerProcessId() != pid);
    }

    // Without detection the rows fit 4 seconds plus 1 millisecond for every 50 characters, limited
    // by the cap: 10,000 characters give 4,000 + 200 = 4,200, and 1,500,000 give 34,000. Detection
    // adds 3,000 to the small file and takes the large one to the cap. A negative size counts as
    // zero.
    void requestDeadline_data()
    {
        QTest::addColumn<qsizetype>("characters");
        QTest::addColumn<bool>("detects");
        QTest::addColumn<int>("cap");
        QTest::addColumn<int>("deadline");
        QTest::newRow("empty") << qsizetype(0) << false << 120'000 << 4'000;
        QTest::newRow("a small file") << qsizetype(10'000) << false << 120'000 << 4'200;
        QTest::newRow("a large file") << qsizetype(1'000'000) << false << 120'000 << 24'000;
        QTest::newRow("the largest highlighted") << qsizetype(1'500'000) << false << 120'000 << 34'000;
        QTest::newRow("a small file detected") << qsizetype(10'000) << true << 120'000 << 7'200;
        QTest::newRow("a large file detected") << qsizetype(1'500'000) << true << 120'000 << 120'000;
        QTest::newRow("below the cap") << qsizetype(100) << false << 300 << 300;
        QTest::newRow("no negative size") << qsizetype(-5) << false << 120'000 << 4'000;
    }

    void requestDeadline()
    {
        QFETCH(qsizetype, characters);
        QFETCH(bool, detects);
        QFETCH(int, cap);
        QFETCH(int, deadline);
        QCOMPARE(NodeSyntaxHighlighter::requestDeadlineMs(characters, detects, cap), deadline);
    }

    // The first death costs no wait, the second the first delay of 250, and each one after that
    // twice as much, up to 15,000. Ten failures would come to 250 * 256 = 64,000 and are capped. A
    // thousand would overflow an int if doubled out, and must give the cap too.
    void restartDelay_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("delay");
        QTest::newRow("first death") << 1 << 0;
        QTest::newRow("second") << 2 << 250;
        QTest::newRow("third") << 3 << 500;
        QTest::newRow("fourth") << 4 << 1'000;
        QTest::newRow("capped") << 10 << 15'000;
        QTest::newRow("far beyond") << 1'000 << 15'000;
    }

    void restartDelay()
    {
        QFETCH(int, failures);
        QFETCH(int, delay);
        QCOMPARE(NodeSyntaxHighlighter::restartDelayMs(failures, 250, 15'000), delay);
    }

    // More deaths than any fixed budget: the worker is started again, later each time, until it
    // answers, and the stream hears that it was held up and then that it goes on.
    void workerThatDiesIsStartedUntilItAnswers_data()
    {
        QTest::addColumn<QString>("dies");
        QTest::addColumn<int>("deaths");
        QTest::newRow("before it is ready") << "start" << 5;
        QTest::newRow("at its first request") << "request" << 2;
    }

    void workerThatDiesIsStartedUntilItAnswers()
    {
        QFETCH(QString, dies);
        QFETCH(int, deaths);
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        const QString counter = scratch.filePath(QStringLiteral("starts"));
        // The settings reach the script through the environment that its process inherits. The
        // count of starts is kept in a file because each restart is a new process that remembers
        // nothing of the last.
        qputenv("CENDRY_FLAKY_WORKER_COUNTER", QFile::encodeName(counter));
        qputenv("CENDRY_FLAKY_WORKER_DEATHS", QByteArray::number(deaths));
        qputenv("CENDRY_FLAKY_WORKER_DIES", dies.toUtf8());
        qputenv("CENDRY_REAL_WORKER", QFile::encodeName(NodeSyntaxHighlighter::defaultScriptPath()));
        NodeSyntaxHighlighter::Options options;
        options.scriptPath = flakyWorker;
        // Lets create succeed although the first worker dies. With the default for this option, a
        // script that does not become a worker makes it return null, as creationFailsCleanly
        // checks.
        options.startsWithoutWorker = true;
        // Keeps the test short: with the doubling checked in restartDelay, five deaths would wait
        // 0 + 20 + 40 + 80 + 160 = 300 milliseconds.
        options.firstRestartDelayMs = 20;
        options.cacheBytes = 0;
        std::unique_ptr<NodeSyntaxHighlighter> highlighter = NodeSyntaxHighlighter::create(options);
        QVERIFY(highlighter);
        highlighter->setTheme(QStringLiteral("github"));
        WaitingStream stream({QStringLiteral("int x;"), QStringLiteral("cpp")});
        highlighter->highlightStream(stream);
        // Cleared before the checks on the stream, as a failed check returns at once and workers
        // of later tests would inherit the variables.
        for (const char *name : {"CENDRY_FLAKY_WORKER_COUNTER", "CENDRY_FLAKY_WORKER_DEATHS",
                                 "CENDRY_FLAKY_WORKER_DIES", "CENDRY_REAL_WORKER"})
            qunsetenv(name);
        QVERIFY(stream.taken);
        QVERIFY(stream.result);
        QCOMPARE(stream.result->text, QStringLiteral("int x;"));
        // One hold-up is reported once, not once for each death, and its end is reported once as
        // well.
        QCOMPARE(stream.heldUpEvents, (QList<bool>{true, false}));
        QFile starts(counter);
        QVERIFY(starts.open(QIODevice::ReadOnly));
        // Each death took one start, and the worker that answered took one more: 6 for five
        // deaths, 3 for two. A higher count would mean needless restarts.
        QCOMPARE(starts.readAll().toInt(), deaths + 1);
    }

    // A worker that takes requests and never answers is found by the request's own deadline
    // (seconds for a small text), not after the longest any request may take.
    void hungWorkerIsFoundWithinTheRequestsDeadline()
    {
        NodeSyntaxHighlighter::Options options;
        options.scriptPath = hungWorker;
        std::unique_ptr<NodeSyntaxHighlighter> highlighter = NodeSyntaxHighlighter::create(options);
        QVERIFY(highlighter);
        // 6 is the length of "int x;". This checks the calculated deadline by itself, so that a
        // failure of the timing below points to the waiting and not to the calculation.
        QVERIFY(NodeSyntaxHighlighter::requestDeadlineMs(6, false, options.stallTimeoutMs) < 10'000);
        class OneRequest : public SyntaxHighlighter::Stream {
        public:
            std::optional<SyntaxHighlighter::Request> next() override
            {
                if (std::exchange(handedOut, true))
                    return std::nullopt;
                return SyntaxHighlighter::Request{QStringLiteral("int x;"), QStringLiteral("cpp")};
            }
            void take(qsizetype, std::optional<StyledText> result) override
            {
                taken = true;
                styled = result.has_value();
            }
            bool handedOut = false;
            bool taken = false;
            bool styled = false;
        } stream;
        QElapsedTimer timer;
        timer.start();
        highlighter->highlightStream(stream);
        QVERIFY(stream.taken);
        QVERIFY(!stream.styled);
        // Generous for a busy machine, and still far from the two minutes of the longest request.
        QVERIFY2(timer.elapsed() < 30'000, qPrintable(QString::number(timer.elapsed())));
    }

    // The row tints come from the document: with a worker that never answers, every row is
    // handed over with its tint before the highlighter answers anything.
    void tintsComeBeforeAnyAnswer()
    {
        NodeSyntaxHighlighter::Options options;
        options.scriptPath = hungWorker;
        std::unique_ptr<SyntaxHighlighter> slot = NodeSyntaxHighlighter::create(options);
        QVERIFY(slot);
        using Kind = SideBySideDocument::RowKind;
        const QString file = QStringLiteral("int a;\nint b;\nint c;\n");
        RenderRequest request;
        request.text = QStringLiteral("int a;\nint b;\nint c;");
        request.contentKind = CodeContentKind::diff;
        request.rowKinds = {Kind::context, Kind::addition, Kind::deletion};
        request.highlightSpans = {CodeHighlightSpan{1, 3, QStringLiteral("cpp"), file, std::nullopt}};
        request.primaryLineMap = {1, 2, 3};
        FirstDelivery client;
        // Returns although the worker never answers, because the client stops wanting pieces once
        // it has the first delivery.
        StylingPass::run(request, slot, client);
        QVERIFY(client.first);
        QList<StyledText::Row> rows(3);
        for (const StylingPass::Piece &piece : std::as_const(*client.first)) {
            // A delivery may be split into pieces, each with the index of its first row, so the
            // rows are put back in place before they are checked.
            for (qsizetype i = 0; i < piece.rows.size(); ++i)
                rows[piece.firstRow + i] = piece.rows[i];
        }
        // A missing tint becomes an invalid colour, which fails the comparison instead of reading
        // an empty optional.
        const auto background = [&](int row) { return rows.at(row).background.value_or(QColor()); };
        QVERIFY(!rows.at(0).background);
        QCOMPARE(background(1), Palette::color(Palette::Color::green, request.appearance, 0.10));
        QCOMPARE(background(2), Palette::color(Palette::Color::red, request.appearance, 0.10));
    }

    // Each row gets one of the two paths wrong. The last names a JSON file instead of a worker
    // script, so looking for the script on disk is not enough: create has to notice that no worker
    // came up.
    void creationFailsCleanly_data()
    {
        QTest::addColumn<QString>("nodePath");
        QTest::addColumn<QString>("scriptPath");
        QTest::newRow("no node") << "/nonexistent/node" << QString();
        QTest::newRow("no script") << QString() << "/nonexistent/highlight-worker.js";
        QTest::newRow("not a worker") << QString() << QStringLiteral(CENDRY_SOURCE_DIR "/package.json");
    }

    void creationFailsCleanly()
    {
        QFETCH(QString, nodePath);
        QFETCH(QString, scriptPath);
        NodeSyntaxHighlighter::Options options;
        options.nodePath = nodePath;
        options.scriptPath = scriptPath;
        QVERIFY(!NodeSyntaxHighlighter::create(options));
    }

    void sourceAndSpansThroughTheWorker()
    {
        // The whole path the code view takes, with the real highlighter in the slot.
        std::unique_ptr<SyntaxHighlighter> slot = NodeSyntaxHighlighter::create();
        QVERIFY(slot);
        const QString file = QStringLiteral("int a;\n/* start\nmiddle int\nend */\nint b;\n");
        const QString text = QStringLiteral("\nmiddle int\nint b;");
        RenderRequest request;
        request.text = text;
        request.contentKind = CodeContentKind::diff;
        request.highlightSpans = {CodeHighlightSpan{2, 3, QStringLiteral("cpp"), file, std::nullopt}};
        request.primaryLineMap = {std::nullopt, 3, 5};
        // No theme is set in this test; the request's appearance is all that asks for the dark
        // colours expected below.
        request.appearance = Palette::Appearance::dark;
        const StyledText styled = StylingPass::styleAll(request, slot);
        QCOMPARE(styled.text, text);
        QCOMPARE(colorOf(styled, QStringLiteral("middle int")), shown("#8b949e", Palette::Appearance::dark));
        // Searching from offset 12, the start of the third row, passes over the "int" inside the
        // comment at offset 8.
        QCOMPARE(colorOf(styled, QStringLiteral("int"), 12), shown("#ff7b72", Palette::Appearance::dark));
    }
};

QTEST_MAIN(TestNodeSyntaxHighlighter)
#include "tst_nodesyntaxhighlighter.moc"
