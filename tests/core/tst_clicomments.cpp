/*
 * Runs the comments command of cendry-cli against a scratch repository and checks its exit code,
 * its two output streams and the files it leaves behind. A test typically fills a store through
 * ReviewCommentStore or by hand, runs the tool with XDG_DATA_HOME pointing at a temporary folder,
 * and compares the output with what the review classes produce for the same list. The tests share
 * one repository, so those that edit src/a.cpp put its single line back, and the one that changes
 * branch returns to main. The stores and rounds are deleted after each test.
 */
#include "clirun.h"
#include "comments/reviewcommentformatter.h"
#include "comments/reviewcommentmerge.h"
#include "comments/reviewcommentstore.h"
#include "hostilefiles.h"
#include "review/reviewprompt.h"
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

// Each call creates fresh UUIDs, so two calls with the same tag give unequal lists. A test has to
// keep the list it saved and compare against that one.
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

// The list as the store numbers it.
QList<ReviewComment> numbered(QList<ReviewComment> comments)
{
    // Works on the by-value parameter, so the caller's list stays without numbers. For the two
    // sample comments this gives 1 and 2, which the tool shows as C1 and C2.
    ReviewCommentMerge::assignNumbers(comments);
    return comments;
}

// The prompt of the first round, which printing the comments starts.
QByteArray firstPrompt(const QList<ReviewComment> &comments)
{
    // The tool ends the prompt with one more newline. The comparison is by bytes, hence the UTF-8
    // form.
    return ReviewPrompt::firstRound(numbered(comments)).toUtf8() + '\n';
}

} // namespace

class TestCliComments : public QObject {
    Q_OBJECT

private:
    // Between tests it is on main and src/a.cpp holds one line. The refused range 2–3 in
    // badEditsAreRefused depends on that line count.
    ScratchRepository m_repository;
    // Stands in for the user's data folder, so the runs neither see nor change the comments of
    // whoever runs the tests.
    QTemporaryDir m_dataHome;
    // A place outside the repository to start the tool from. It is not emptied between tests, so
    // the names created in it must not collide.
    QTemporaryDir m_scratch;

    // Has to be the folder the tool derives from XDG_DATA_HOME. If the two part ways, stores saved
    // by the tests are not found and the tool reports no comments.
    QString storageRoot() const { return m_dataHome.filePath(QStringLiteral("Vantrel/ReviewComments")); }

    // A store is chosen by folder and branch together. The branch is just a name here and need not
    // exist in the repository yet.
    ReviewCommentStore storeFor(const QString &folder, const QString &branch) const
    {
        return ReviewCommentStore(folder, branch, storageRoot());
    }

    CliRun runCli(const QStringList &arguments, const QString &workingDirectory) const
    {
        // Begins with the inherited environment so that the tool keeps PATH and the other
        // settings; only the data folder is replaced.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_dataHome.path());
        // The leading :: is required: the member hides the free function of the same name, and the
        // call with four arguments would not compile without it.
        return ::runCli(QStringLiteral("comments"), arguments, workingDirectory, environment);
    }

private slots:
    void initTestCase()
    {
        ScratchRepository::isolateGitConfiguration();
        QVERIFY(m_repository.isValid());
        QVERIFY(m_dataHome.isValid());
        QVERIFY(m_scratch.isValid());
        // When a check fails in initTestCase, Qt Test skips the test functions, so a tool that was
        // not built shows up once here instead of as a failure in each test.
        QVERIFY(QFileInfo::exists(QStringLiteral(CENDRY_BINARY_DIR "/cendry-cli")));
        m_repository.writeFile(QStringLiteral("src/a.cpp"), "int a;\n");
        m_repository.commitAll(QStringLiteral("base"));
    }

    // The comments and the rounds beside them.
    void cleanup() { QDir(m_dataHome.filePath(QStringLiteral("Vantrel"))).removeRecursively(); }

    // Having no comments is a success with no output, whether nothing was ever saved or an empty
    // list was. With --json too the output is empty rather than an empty array, so a script must
    // expect zero bytes.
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
        // The list is saved without numbers, while the expected prompt has them. The C1 and C2 in
        // the output are therefore assigned somewhere between this save and the print.
        QVERIFY(storeFor(m_repository.path(), QStringLiteral("main")).save(comments).ok);
        const CliRun run = runCli({}, m_repository.path());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, firstPrompt(comments));
        QCOMPARE(run.err, QByteArray());
    }

    void printsTheStoredArray()
    {
        const QList<ReviewComment> comments = sampleComments(QStringLiteral("json"));
        const ReviewCommentStore store = storeFor(m_repository.path(), QStringLiteral("main"));
        QVERIFY(store.save(comments).ok);
        // Started outside the repository, so only the folder argument can lead to the store; the
        // call in the previous test relies on the working directory instead.
        const CliRun run = runCli({QStringLiteral("--json"), m_repository.path()}, m_scratch.path());
        QCOMPARE(run.exitCode, 0);
        const QJsonArray array = QJsonDocument::fromJson(run.out).array();
        QCOMPARE(array.size(), 2);
        // QUuid writes lowercase digits, the tool uppercase ones, so the expected text is
        // converted before comparing.
        QCOMPARE(array.at(0).toObject().value("id").toString(),
                 comments.at(0).id.toString(QUuid::WithoutBraces).toUpper());
        QCOMPARE(array.at(1).toObject().value("agentID").toString(), QStringLiteral("C2"));
        // The printed array carries additions such as agentID, yet it still decodes to the same
        // comments, so the output can be read back as a store.
        QCOMPARE(ReviewCommentStore::decode(run.out), numbered(comments));
        QCOMPARE(readFile(store.fileUrl()), ReviewCommentStore::encode(comments).value()); // only read
    }

    void folderSpellingsAndBranchesPickTheirStores()
    {
        const QString link = m_scratch.filePath(QStringLiteral("link"));
        // The stores below are saved under the real path only. The tool finds them through the
        // link only if it resolves the link before choosing the store.
        QVERIFY(QFile::link(m_repository.path(), link));
        const QList<ReviewComment> onMain = sampleComments(QStringLiteral("main"));
        const QList<ReviewComment> onFeature = sampleComments(QStringLiteral("feature"));
        QVERIFY(storeFor(m_repository.path(), QStringLiteral("main")).save(onMain).ok);
        QVERIFY(storeFor(m_repository.path(), QStringLiteral("feature")).save(onFeature).ok);

        // Previews, which start no round: each spelling sees the first round's prompt.
        const QString preview = QStringLiteral("--preview");
        const QByteArray mainPrompt = firstPrompt(onMain);
        // Two spellings of one folder: an absolute path with a trailing slash, then a name
        // relative to the working directory.
        QCOMPARE(runCli({preview, link + QLatin1Char('/')}, m_scratch.path()).out, mainPrompt);
        QCOMPARE(runCli({preview, QStringLiteral("link")}, m_scratch.path()).out, mainPrompt);

        // The folder stays the same and only the branch changes, so a different prompt proves that
        // the branch takes part in choosing the store.
        m_repository.switchBranch(QStringLiteral("feature"));
        QCOMPARE(runCli({preview}, m_repository.path()).out, firstPrompt(onFeature));
        // Other tests save under main and expect the tool to find it checked out.
        m_repository.switchBranch(QStringLiteral("main"), false);

        // A subfolder is a review of its own, as when the window opens it.
        QCOMPARE(runCli({preview, QStringLiteral("src")}, m_repository.path()).out, QByteArray());
    }

    void folderOutsideARepositoryUsesNoGit()
    {
        const QString plain = m_scratch.filePath(QStringLiteral("plain"));
        QVERIFY(QDir().mkpath(plain));
        const QList<ReviewComment> comments = sampleComments(QStringLiteral("plain"));
        // Outside a repository there is no branch to ask for, and the fixed name no-git takes its
        // place in choosing the store.
        QVERIFY(storeFor(plain, QStringLiteral("no-git")).save(comments).ok);
        const CliRun run = runCli({}, plain);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, firstPrompt(comments));
    }

    void unreadableStoreIsReportedAndLeftAlone()
    {
        const ReviewCommentStore store = storeFor(m_repository.path(), QStringLiteral("main"));
        // The file is written directly instead of through save, and cleanup removes the folder
        // after each test, so it has to be created first.
        QVERIFY(QDir().mkpath(storageRoot()));
        // Valid JSON whose entry has an unusable id. This one entry makes the whole list count as
        // unreadable; it is not dropped silently.
        const QByteArray damaged = R"([{"id": "not a uuid"}])";
        QFile file(store.fileUrl());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(damaged);
        file.close();
        // Covers the two ways of printing and two ways of editing. The edits matter most: treating
        // the damaged list as empty and saving the new comment would destroy what is there.
        for (const QStringList &arguments :
             {QStringList(), QStringList{QStringLiteral("--json")},
              QStringList{QStringLiteral("reply"), "C1", "x"},
              QStringList{QStringLiteral("add"), "src/a.cpp", "1", "1", "x"}}) {
            const CliRun run = runCli(arguments, m_repository.path());
            QCOMPARE(run.exitCode, 1);
            QCOMPARE(run.out, QByteArray());
            QVERIFY(run.err.startsWith("cendry: "));
        }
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
        // The exit code is what tells this case from having no comments: both leave standard
        // output empty, but here it is 1 and there 0.
        for (const QStringList &arguments : {QStringList(), QStringList{QStringLiteral("--json")}}) {
            const CliRun run = runCli(arguments, m_repository.path());
            QCOMPARE(run.exitCode, 1);
            QCOMPARE(run.out, QByteArray());
            QVERIFY2(run.err.startsWith("cendry: can’t read "), run.err.constData());
        }
    }

    void jsonIsTheStoreAsStored()
    {
        // Keys another version wrote and the spelling of identifiers are kept.
        const ReviewCommentStore store = storeFor(m_repository.path(), QStringLiteral("main"));
        // Written by hand to hold what save might not produce: a lowercase id, a key called
        // futureKey and free spacing. It has no number either.
        const QByteArray stored = R"([{"body": "Keep it", "codeText": "", "createdAt": 787654321.5,
 "endLine": 2, "filePath": "src/a.cpp", "futureKey": [1, 2],
 "id": "0f8fad5b-d9cb-469f-a165-70867728950e", "origin": "diff", "startLine": 1}])";
        // Makes sure the sample itself is readable, so a later failure points at the tool and not
        // at the text above.
        QVERIFY(ReviewCommentStore::decode(stored));
        QVERIFY(writeFile(store.fileUrl(), stored));
        const CliRun run = runCli({QStringLiteral("--json")}, m_repository.path());
        QCOMPARE(run.exitCode, 0);
        // Every stored key as stored, beside where the comment stands now.
        const QJsonObject storedObject = QJsonDocument::fromJson(stored).array().at(0).toObject();
        const QJsonObject printed = QJsonDocument::fromJson(run.out).array().at(0).toObject();
        // Goes through the stored keys only, so extra keys in the output are allowed. Values are
        // compared after parsing, which leaves spacing and key order out of it.
        for (auto key = storedObject.constBegin(); key != storedObject.constEnd(); ++key)
            QCOMPARE(printed.value(key.key()), key.value());
        // The stored entry has no such key; as the only comment it gets number 1. The check below
        // shows that the number is not written back.
        QCOMPARE(printed.value("agentID").toString(), QStringLiteral("C1"));
        QCOMPARE(readFile(store.fileUrl()), stored);
    }

    // Printing the prompt starts a round, as the window's copy does: the second print lists the
    // comments still open, where they are now, and what is closed.
    void printingTheTwiceStartsTwoRounds()
    {
        m_repository.writeFile(QStringLiteral("src/a.cpp"),
                               "int a;\nint compute_the_answer(int x) { return x * 42; }\nint b;\n");
        const ReviewCommentStore store = storeFor(m_repository.path(), QStringLiteral("main"));
        // A successful add prints just the new id and a newline, so a script can pass it on to
        // reply or done. The second add gets C2.
        const CliRun added = runCli({QStringLiteral("add"), QStringLiteral("src/a.cpp"), QStringLiteral("2"),
                                     QStringLiteral("2"), QStringLiteral("Name the constant.")},
                                    m_repository.path());
        QCOMPARE(added.exitCode, 0);
        QCOMPARE(added.out, QByteArray("C1\n"));
        QCOMPARE(runCli({QStringLiteral("add"), QStringLiteral("src/a.cpp"), QStringLiteral("3"),
                         QStringLiteral("3"), QStringLiteral("Drop b.")},
                        m_repository.path())
                     .out,
                 QByteArray("C2\n"));
        const CliRun first = runCli({}, m_repository.path());
        QVERIFY(first.out.startsWith(
            "Apply the following 2 code review comments:\n\n1. [C1] src/a.cpp (diff line 2)"));

        // Index 1 is C2. Closing it leaves C1 as the only open comment for the second print, which
        // then names C2 only among the closed ones.
        QVERIFY(store.update([](QList<ReviewComment> &comments) {
            comments[1].status = ReviewComment::Status::resolved;
            return true;
        }));
        m_repository.writeFile(
            QStringLiteral("src/a.cpp"),
            "// added\nint a;\nint compute_the_answer(int x) { return x * 42; }\nint b;\n");
        const CliRun second = runCli({}, m_repository.path());
        QCOMPARE(second.exitCode, 0);
        QVERIFY2(second.out.startsWith("Apply the following open code review comment:\n\n"
                                       "1. [C1] src/a.cpp (diff line 3) — unchanged; open for 1 round\n"),
                 second.out.constData());
        QVERIFY(second.out.endsWith("not to be changed again: C2.\n"));
        // The two prints left one round each. The second print said "open for 1 round" because
        // only the first had listed C1 before it.
        QCOMPARE(ReviewRoundStore(store).load().rounds.size(), 2);
        m_repository.writeFile(QStringLiteral("src/a.cpp"), "int a;\n");
    }

    void jsonTellsWhereEachCommentIsNow()
    {
        m_repository.writeFile(QStringLiteral("src/a.cpp"),
                               "int a;\nint compute(int x) { return x * 42; }\n");
        QCOMPARE(runCli({QStringLiteral("add"), QStringLiteral("src/a.cpp"), QStringLiteral("2"),
                         QStringLiteral("2"), QStringLiteral("Why 42?")},
                        m_repository.path())
                     .exitCode,
                 0);
        // The id is given as c1 although the tool writes C1: case does not matter when a comment
        // is looked up.
        QCOMPARE(runCli({QStringLiteral("reply"), QStringLiteral("c1"), QStringLiteral("It is the answer.")},
                        m_repository.path())
                     .exitCode,
                 0);
        QCOMPARE(runCli({QStringLiteral("done"), QStringLiteral("C1")}, m_repository.path()).exitCode, 0);
        m_repository.writeFile(QStringLiteral("src/a.cpp"),
                               "// one\n// two\nint a;\nint compute(int x) { return x * 43; }\n");

        const CliRun run = runCli({QStringLiteral("--json")}, m_repository.path());
        QCOMPARE(run.exitCode, 0);
        const QJsonObject comment = QJsonDocument::fromJson(run.out).array().at(0).toObject();
        QCOMPARE(comment.value("agentID").toString(), QStringLiteral("C1"));
        QCOMPARE(comment.value("author").toString(), QStringLiteral("agent"));
        // The done command only records a proposal: the status remains open, and doneProposal,
        // checked below, holds the agent's claim.
        QCOMPARE(comment.value("status").toString(), QStringLiteral("open"));
        QCOMPARE(comment.value("state").toString(), QStringLiteral("edited"));
        QCOMPARE(comment.value("current").toObject().value("startLine").toInt(), 4);
        QCOMPARE(comment.value("current").toObject().value("endLine").toInt(), 4);
        // Adding, replying, proposing and printing JSON start no round; the count stays 0 as long
        // as the prompt itself has not been printed.
        QCOMPARE(comment.value("rounds").toInt(), 0);
        QCOMPARE(comment.value("replies").toArray().at(0).toObject().value("text").toString(),
                 QStringLiteral("It is the answer."));
        QVERIFY(comment.value("doneProposal").isObject());
        m_repository.writeFile(QStringLiteral("src/a.cpp"), "int a;\n");
    }

    // What the agent hands in wrongly is refused with a reason, and the file stays as it was.
    void badEditsAreRefused_data()
    {
        // The exit codes follow a rule: 2 when the arguments are wrong in themselves, such as END
        // before START or a blank text, and 1 when they are well formed but do not fit the files
        // or the stored comments.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("error");
        const QString add = QStringLiteral("add");
        QTest::newRow("missing file")
            << QStringList{add, "src/none.cpp", "1", "1", "x"} << 1 << "cendry: no such file: src/none.cpp";
        QTest::newRow("range beyond the file") << QStringList{add, "src/a.cpp", "2", "3", "x"} << 1
                                               << "cendry: lines 2–3 is not in src/a.cpp, which has 1 line";
        QTest::newRow("end before start")
            << QStringList{add, "src/a.cpp", "3", "2", "x"} << 2 << "cendry: END (2) comes before START (3)";
        QTest::newRow("no line number") << QStringList{add, "src/a.cpp", "one", "2", "x"} << 2
                                        << "cendry: START and END must be line numbers from 1: one 2";
        QTest::newRow("line zero") << QStringList{add, "src/a.cpp", "0", "1", "x"} << 2
                                   << "cendry: START and END must be line numbers from 1: 0 1";
        // The text is two spaces: whitespace alone counts as empty.
        QTest::newRow("blank text") << QStringList{add, "src/a.cpp", "1", "1", "  "} << 2
                                    << "cendry: the comment text is empty";
        QTest::newRow("a folder") << QStringList{add, "src", "1", "1", "x"} << 1
                                  << "cendry: src is a folder, not a file";
        QTest::newRow("outside the folder") << QStringList{add, "/etc/hostname", "1", "1", "x"} << 1
                                            << "cendry: /etc/hostname is outside the folder under review";
        // The link leads to src/a.cpp, a regular file inside the folder, and is refused all the
        // same. What counts is the entry named, not its target.
        QTest::newRow("a link, not followed") << QStringList{add, "src/link.cpp", "1", "1", "x"} << 1
                                              << "cendry: src/link.cpp is not a regular file";
        QTest::newRow("a FIFO, not opened")
            << QStringList{add, "src/pipe", "1", "1", "x"} << 1 << "cendry: src/pipe is not a regular file";
        QTest::newRow("unknown id") << QStringList{"reply", "C9", "x"} << 1
                                    << "cendry: no comment C9; the comments are C1";
        // A word that does not look like an id is treated as an unknown comment, so the exit code
        // is 1 and not 2.
        QTest::newRow("no id at all")
            << QStringList{"done", "first"} << 1 << "cendry: no comment first; the comments are C1";
        QTest::newRow("reply without text")
            << QStringList{"reply", "C1"} << 2 << "cendry: reply takes ID TEXT";
        QTest::newRow("closed already")
            << QStringList{"done", "C1"} << 1 << "cendry: C1 is closed already (resolved)";
    }

    void badEditsAreRefused()
    {
        QFETCH(QStringList, arguments);
        const ReviewCommentStore store = storeFor(m_repository.path(), QStringLiteral("main"));
        // Exactly one comment is kept, since the rows for unknown ids expect the list of known
        // ones to read C1. It is resolved for the sake of the "closed already" row.
        QList<ReviewComment> comments = sampleComments(QStringLiteral("edits")).mid(0, 1);
        comments[0].status = ReviewComment::Status::resolved;
        QVERIFY(store.save(comments).ok);
        const QByteArray before = readFile(store.fileUrl());
        const QString link = m_repository.path() + QStringLiteral("/src/link.cpp");
        const QString pipe = m_repository.path() + QStringLiteral("/src/pipe");
        // The target is relative to src, where the link lies. Both this check and the next accept
        // an entry that is already there.
        QVERIFY(QFileInfo(link).isSymLink() || HostileFiles::makeLink(QStringLiteral("a.cpp"), link));
        QVERIFY(QFileInfo::exists(pipe) || HostileFiles::makeFifo(pipe));
        const CliRun run = runCli(arguments, m_repository.path());
        // Removed before the checks, because a failing check returns from the function at once and
        // would leave the link and the FIFO in the shared repository.
        QFile::remove(link);
        QFile::remove(pipe);
        QTEST(run.exitCode, "exitCode");
        QFETCH(QString, error);
        // Only the start of the message is compared, so the tool may add to it; the full text is
        // shown on failure.
        QVERIFY2(run.errText().startsWith(error), qPrintable(run.errText()));
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(readFile(store.fileUrl()), before);
    }

    void idsMayBeUuids()
    {
        const ReviewCommentStore store = storeFor(m_repository.path(), QStringLiteral("main"));
        const QList<ReviewComment> comments = sampleComments(QStringLiteral("uuid"));
        QVERIFY(store.save(comments).ok);
        // The lowercase form without braces, whereas --json prints uppercase. The tool has to
        // compare ids as values and not as text.
        const QString uuid = comments.at(1).id.toString(QUuid::WithoutBraces);
        QCOMPARE(
            runCli({QStringLiteral("done"), uuid, QStringLiteral("Split the line.")}, m_repository.path())
                .exitCode,
            0);
        const QList<ReviewComment> stored = store.load();
        // The first comment must stay without a proposal, which shows that the UUID picked the
        // right entry and not simply the first.
        QVERIFY(!stored.at(0).doneProposal);
        QCOMPARE(stored.at(1).doneProposal->text, QStringLiteral("Split the line."));
        QCOMPARE(stored.at(1).number, 2);
    }

    void badUsage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--prompt")};
        // Both arguments name the same existing folder, so it is their count that is refused.
        QTest::newRow("two folders") << QStringList{QStringLiteral("."), QStringLiteral(".")};
        // Relative to m_scratch, where no test creates this name. A missing folder is a usage
        // error with code 2, while a missing file given to add yields 1.
        QTest::newRow("missing folder") << QStringList{QStringLiteral("no such folder")};
    }

    void badUsage()
    {
        QFETCH(QStringList, arguments);
        const CliRun run = runCli(arguments, m_scratch.path());
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QByteArray());
        QVERIFY(!run.err.isEmpty());
    }
};

// Creates a QCoreApplication only, so the tests run without a display.
QTEST_GUILESS_MAIN(TestCliComments)
#include "tst_clicomments.moc"
