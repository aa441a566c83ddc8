/*
 * Runs the built cendry-cli with its comments command as a separate process and compares its
 * output, error text and exit code with review comments saved in-process through
 * ReviewCommentStore. Both sides meet on disk: the tests write below a temporary data folder, and
 * the child process finds the same files because XDG_DATA_HOME points there. The scratch
 * repository is shared by the tests and is expected to be on main whenever one starts, while the
 * stores are wiped after each test. Plain output is checked against ReviewCommentFormatter, and
 * --json output against the bytes of the store file.
 */
#include "clirun.h"
#include "comments/reviewcommentformatter.h"
#include "comments/reviewcommentstore.h"
#include "scratchrepository.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace {

// Every call draws new identifiers, so a test has to keep the list it saved and compare against
// that one. The tag ends up in the first body, which lets a test tell the stores of two branches
// apart. The code fence, the typographic characters, the empty code text and the line break inside
// a body are there to strain quoting and encoding.
QList<ReviewComment> sampleComments(const QString &tag)
{
    return {
        ReviewComment{QUuid::createUuid(), QStringLiteral("src/a.cpp"), ReviewComment::Origin::diff, 3, 5,
                      QStringLiteral("int a;\n```\nint b;"),
                      QStringLiteral("Rename %1 — now’s the time.").arg(tag), Timestamp(787654321.25)},
        ReviewComment{QUuid::createUuid(), QStringLiteral("~/notes.md"), ReviewComment::Origin::source, 7, 7,
                      QString(), QStringLiteral("Second\nline"), Timestamp(787654322.5)},
    };
}

} // namespace

class TestCliComments : public QObject {
    Q_OBJECT

private:
    // Lives for the whole run. Tests that save under "main" depend on that branch being checked
    // out.
    ScratchRepository m_repository;
    QTemporaryDir m_dataHome;
    // A place outside the repository for the link, the plain folder and foreign working
    // directories. cleanup() leaves it alone, so names created here must not clash between tests.
    QTemporaryDir m_scratch;

    // Has to be the folder the command derives from XDG_DATA_HOME. If the two differ, the command
    // finds no store and the tests that expect output fail.
    QString storageRoot() const { return m_dataHome.filePath(QStringLiteral("Vantrel/ReviewComments")); }

    ReviewCommentStore storeFor(const QString &folder, const QString &branch) const
    {
        return ReviewCommentStore(folder, branch, storageRoot());
    }

    // Hides the free function of the same name, so the call below needs the leading "::" to reach
    // it.
    CliRun runCli(const QStringList &arguments, const QString &workingDirectory) const
    {
        // Starts from the full system environment and replaces one variable, so the child keeps
        // settings such as PATH. The test process itself is unchanged, which is why storeFor()
        // passes the root explicitly.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_dataHome.path());
        return ::runCli(QStringLiteral("comments"), arguments, workingDirectory, environment);
    }

private slots:
    void initTestCase()
    {
        ScratchRepository::isolateGitConfiguration();
        QVERIFY(m_repository.isValid());
        QVERIFY(m_dataHome.isValid());
        QVERIFY(m_scratch.isValid());
        // A failure in initTestCase() makes Qt Test leave out the test functions, so a missing
        // binary gives one clear failure instead of many.
        QVERIFY(QFileInfo::exists(QStringLiteral(CENDRY_BINARY_DIR "/cendry-cli")));
        m_repository.writeFile(QStringLiteral("src/a.cpp"), "int a;\n");
        m_repository.commitAll(QStringLiteral("base"));
    }

    // Qt Test calls this after each test function and each data row. The rows of
    // storeThatIsNoFileIsReported() rely on it, since mkfifo() and QFile::link() fail when the
    // path is already taken.
    void cleanup() { QDir(storageRoot()).removeRecursively(); }

    // Covers two different states: no store at all, and a store saved with an empty list. The
    // second must print nothing even with --json, not "[]".
    void noCommentsPrintsNothing()
    {
        const CliRun missing = runCli({}, m_repository.path());
        QCOMPARE(missing.exitCode, 0);
        QCOMPARE(missing.out, QByteArray());

        QVERIFY(storeFor(m_repository.path(), QStringLiteral("main")).save({}).ok);
        const CliRun empty = runCli({QStringLiteral("--json")}, m_repository.path());
        QCOMPARE(empty.exitCode, 0);
        QCOMPARE(empty.out, QByteArray());
    }

    void printsThePromptOfTheCurrentBranch()
    {
        const QList<ReviewComment> comments = sampleComments(QStringLiteral("main"));
        QVERIFY(storeFor(m_repository.path(), QStringLiteral("main")).save(comments).ok);
        const CliRun run = runCli({}, m_repository.path());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, ReviewCommentFormatter::format(comments).toUtf8() + '\n');
        QCOMPARE(run.err, QByteArray());
    }

    // The folder is passed as an argument while the process runs elsewhere, so the result can't
    // come from the working directory.
    void printsTheStoredArray()
    {
        const QList<ReviewComment> comments = sampleComments(QStringLiteral("json"));
        const ReviewCommentStore store = storeFor(m_repository.path(), QStringLiteral("main"));
        QVERIFY(store.save(comments).ok);
        const CliRun run = runCli({QStringLiteral("--json"), m_repository.path()}, m_scratch.path());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, readFile(store.fileUrl()) + '\n');
        const QJsonArray array = QJsonDocument::fromJson(run.out).array();
        QCOMPARE(array.size(), 2);
        // Saved identifiers are upper case without braces, whereas QUuid::toString() gives lower
        // case, hence toUpper().
        QCOMPARE(array.at(0).toObject().value("id").toString(),
                 comments.at(0).id.toString(QUuid::WithoutBraces).toUpper());
        QCOMPARE(ReviewCommentStore::decode(run.out), comments);
    }

    // One repository reached through a link with a trailing slash and through a relative link name
    // must lead to the store saved under its real path. Both branches have a store at the same
    // time, so a wrong choice shows up as the other tag.
    void folderSpellingsAndBranchesPickTheirStores()
    {
        const QString link = m_scratch.filePath(QStringLiteral("link"));
        QVERIFY(QFile::link(m_repository.path(), link));
        const QList<ReviewComment> onMain = sampleComments(QStringLiteral("main"));
        const QList<ReviewComment> onFeature = sampleComments(QStringLiteral("feature"));
        QVERIFY(storeFor(m_repository.path(), QStringLiteral("main")).save(onMain).ok);
        QVERIFY(storeFor(m_repository.path(), QStringLiteral("feature")).save(onFeature).ok);

        const QByteArray mainPrompt = ReviewCommentFormatter::format(onMain).toUtf8() + '\n';
        QCOMPARE(runCli({link + QLatin1Char('/')}, m_scratch.path()).out, mainPrompt);
        QCOMPARE(runCli({QStringLiteral("link")}, m_scratch.path()).out, mainPrompt);

        m_repository.switchBranch(QStringLiteral("feature"));
        QCOMPARE(runCli({}, m_repository.path()).out,
                 ReviewCommentFormatter::format(onFeature).toUtf8() + '\n');
        // Later tests save under "main" and expect the command to pick that store.
        m_repository.switchBranch(QStringLiteral("main"), false);

        // A subfolder is a review of its own, as when the window opens it.
        QCOMPARE(runCli({QStringLiteral("src")}, m_repository.path()).out, QByteArray());
    }

    void folderOutsideARepositoryUsesNoGit()
    {
        const QString plain = m_scratch.filePath(QStringLiteral("plain"));
        QVERIFY(QDir().mkpath(plain));
        const QList<ReviewComment> comments = sampleComments(QStringLiteral("plain"));
        // "no-git" takes the place of the branch name for a folder that belongs to no repository.
        QVERIFY(storeFor(plain, QStringLiteral("no-git")).save(comments).ok);
        const CliRun run = runCli({}, plain);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, ReviewCommentFormatter::format(comments).toUtf8() + '\n');
    }

    void unreadableStoreIsReportedAndLeftAlone()
    {
        const ReviewCommentStore store = storeFor(m_repository.path(), QStringLiteral("main"));
        // QFile::open() creates the file but not its parent folders, and cleanup() has removed
        // them.
        QVERIFY(QDir().mkpath(storageRoot()));
        // Valid JSON with an invalid identifier, so the failure comes from decoding the comment
        // and not from parsing.
        const QByteArray damaged = R"([{"id": "not a uuid"}])";
        QFile file(store.fileUrl());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(damaged);
        file.close();
        for (const QStringList &arguments : {QStringList(), QStringList{QStringLiteral("--json")}}) {
            const CliRun run = runCli(arguments, m_repository.path());
            QCOMPARE(run.exitCode, 1);
            QCOMPARE(run.out, QByteArray());
            QVERIFY(run.err.startsWith("cendry: "));
        }
        // Checked after both runs, so neither output mode may rewrite or reset the damaged file.
        QCOMPARE(readFile(store.fileUrl()), damaged);
    }

    void storeThatIsNoFileIsReported_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << QStringLiteral("fifo");
        QTest::newRow("link to an endless device") << QStringLiteral("zero");
    }

    void storeThatIsNoFileIsReported()
    {
        // Reading either would block or never end.
        QFETCH(QString, kind);
        const ReviewCommentStore store = storeFor(m_repository.path(), QStringLiteral("main"));
        QVERIFY(QDir().mkpath(storageRoot()));
        if (kind == QLatin1String("fifo"))
            QVERIFY(::mkfifo(QFile::encodeName(store.fileUrl()).constData(), 0644) == 0);
        else
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), store.fileUrl()));
        for (const QStringList &arguments : {QStringList(), QStringList{QStringLiteral("--json")}}) {
            const CliRun run = runCli(arguments, m_repository.path());
            QCOMPARE(run.exitCode, 1);
            QCOMPARE(run.out, QByteArray());
            // Narrower than the check for damaged content: the message has to say that reading
            // failed. The error text is printed if the check fails.
            QVERIFY2(run.err.startsWith("cendry: can’t read "), run.err.constData());
        }
    }

    void jsonIsTheStoreAsStored()
    {
        // Keys another version wrote and the spelling of identifiers are kept.
        const ReviewCommentStore store = storeFor(m_repository.path(), QStringLiteral("main"));
        const QByteArray stored = R"([{"body": "Keep it", "codeText": "", "createdAt": 787654321.5,
 "endLine": 2, "filePath": "src/a.cpp", "futureKey": [1, 2],
 "id": "0f8fad5b-d9cb-469f-a165-70867728950e", "origin": "diff", "startLine": 1}])";
        // Guards the premise: the extra key and the lower-case identifier must be acceptable, or
        // the run below would test the error path.
        QVERIFY(ReviewCommentStore::decode(stored));
        // There is no mkpath() here, so writeFile() has to create the storage folder too.
        QVERIFY(writeFile(store.fileUrl(), stored));
        const CliRun run = runCli({QStringLiteral("--json")}, m_repository.path());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, stored.endsWith('\n') ? stored : stored + '\n');
    }

    void badUsage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--prompt")};
        // Both arguments name an existing folder, so their number is the only thing wrong.
        QTest::newRow("two folders") << QStringList{QStringLiteral("."), QStringLiteral(".")};
        QTest::newRow("missing folder") << QStringList{QStringLiteral("no such folder")};
    }

    // Wrong usage ends with 2, while a store that can't be read ends with 1. Callers can tell the
    // cases apart without parsing text.
    void badUsage()
    {
        QFETCH(QStringList, arguments);
        const CliRun run = runCli(arguments, m_scratch.path());
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QByteArray());
        QVERIFY(!run.err.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCliComments)
#include "tst_clicomments.moc"
