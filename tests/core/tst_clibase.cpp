// --base REV on the commands that read a change set: the branch compared with REV instead of its
// discovered base, the line naming what is compared, and a clear refusal of what names no commit.
#include "clirun.h"
#include "comments/reviewcommentstore.h"
#include "review/reviewprompt.h"
#include "scratchrepository.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

// All tests share one history: "base" on main, then "change a" and "add b" on feature, which stays
// checked out. HEAD~1 is therefore "change a", and comparing with it leaves only b.txt.
class TestCliBase : public QObject {
    Q_OBJECT

private:
    ScratchRepository m_repository;
    // Passed to the program as XDG_DATA_HOME and used for the store written below, so both sides
    // see the same comments and the user's own data is not touched.
    QTemporaryDir m_dataHome;
    QTemporaryDir m_scratch;
    QString m_base;
    QString m_first;

    CliRun run(const QString &command, const QStringList &arguments) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_dataHome.path());
        return runCli(command, arguments, m_repository.path(), environment);
    }

    // Git picks the length of the short form, so the expected text takes it from git and does not
    // cut the hash at a fixed length.
    QString shortHash(const QString &revision) const
    {
        return m_repository.git({QStringLiteral("rev-parse"), QStringLiteral("--short"), revision}).trimmed();
    }

private slots:
    void initTestCase()
    {
        ScratchRepository::isolateGitConfiguration();
        QVERIFY(m_repository.isValid());
        m_repository.writeFile("a.txt", "alpha\n");
        m_base = m_repository.commitAll("base");
        m_repository.switchBranch("feature");
        m_repository.writeFile("a.txt", "alpha 2\n");
        m_first = m_repository.commitAll("change a");
        m_repository.writeFile("b.txt", "bravo\n");
        m_repository.commitAll("add b");
    }

    void namesTheBaseUsed_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("firstLine");
        QTest::addColumn<QStringList>("files"); // of `changes`; rows of `document` are not looked at

        QTest::newRow("changes, discovered")
            << "changes" << QStringList{} << "feature ← main · merge base BASE"
            << QStringList{"a.txt", "b.txt"};
        // HEAD~1 is an ancestor of the branch, so it is its own merge base.
        QTest::newRow("changes, chosen") << "changes" << QStringList{"--base", "HEAD~1"}
                                         << "feature ← HEAD~1 · merge base FIRST" << QStringList{"b.txt"};
        // Compared with itself the branch has its tip as merge base and no changed files, which is
        // a valid result and not an error.
        QTest::newRow("changes, the branch itself") << "changes" << QStringList{"--base", "feature"}
                                                    << "feature ← feature · merge base TIP" << QStringList{};
        // The "--" ends the options, and the "." after it is the folder.
        QTest::newRow("changes, options after the base")
            << "changes" << QStringList{"--base", "main", "--", "."} << "feature ← main · merge base BASE"
            << QStringList{"a.txt", "b.txt"};
        QTest::newRow("document, chosen") << "document" << QStringList{"--base", "HEAD~1"}
                                          << "feature ← HEAD~1 · merge base FIRST" << QStringList{};
    }

    void namesTheBaseUsed()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, arguments);
        QFETCH(QString, firstLine);
        QFETCH(QStringList, files);
        // The hashes are known only at run time, so the rows carry upper-case placeholders. A hash
        // is lower-case hex and cannot contain one of them, so the order of the replacements does
        // not matter.
        firstLine.replace(QStringLiteral("BASE"), shortHash(m_base))
            .replace(QStringLiteral("FIRST"), shortHash(m_first))
            .replace(QStringLiteral("TIP"), shortHash(QStringLiteral("HEAD")));
        const CliRun result = run(command, arguments);
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.err, QByteArray());
        const QStringList lines = QString::fromUtf8(result.out).split(u'\n', Qt::SkipEmptyParts);
        QVERIFY(!lines.isEmpty());
        QCOMPARE(lines.first(), firstLine);
        if (command == QLatin1String("changes")) {
            QStringList listed;
            // The path is taken as the text after the last space, which works only while the names
            // in this repository have no spaces.
            for (const QString &line : lines.mid(1))
                listed << line.section(u' ', -1);
            QCOMPARE(listed, files);
        }
    }

    void jsonNamesTheBaseRefAndItsCommits()
    {
        const CliRun result = run(QStringLiteral("changes"), {"--json", "--base", "HEAD~1"});
        QCOMPARE(result.exitCode, 0);
        const QJsonObject object = QJsonDocument::fromJson(result.out).object();
        QCOMPARE(object.value("baseRef").toString(), QStringLiteral("HEAD~1"));
        // Only "add b" lies between HEAD~1 and the tip, and it touches one file.
        QCOMPARE(object.value("commits").toArray().size(), 1);
        QCOMPARE(object.value("files").toArray().size(), 1);
    }

    void refusesWhatNamesNoCommit_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("error"); // exact for exit 1, contained otherwise

        for (const QString &command : QStringList{"changes", "document", "comments"}) {
            const QByteArray name = command.toUtf8();
            QTest::addRow("%s, unknown", name.constData())
                << command << QStringList{"--base", "nope"} << 1 << "Unknown base ref: nope\n";
            // The value is the base, whatever it looks like; git never reads it as an option.
            QTest::addRow("%s, like an option", name.constData())
                << command << QStringList{"--base", "--output=OUT"} << 1
                << "Unknown base ref: --output=OUT\n";
            // The option takes the next argument whatever it is, so "--json" becomes the base and
            // is not read as a switch. The result is an unknown ref with exit code 1, not a usage
            // error.
            QTest::addRow("%s, the next option", name.constData())
                << command << QStringList{"--base", "--json"} << 1 << "Unknown base ref: --json\n";
            QTest::addRow("%s, no value", name.constData())
                << command << QStringList{"--base"} << 2 << "usage:";
            QTest::addRow("%s, twice", name.constData())
                << command << QStringList{"--base", "main", "--base", "main"} << 2
                << "--base can be given only once";
        }
        // Exit code 2 marks arguments that do not fit together, against 1 for a ref that was not
        // found. The two rows give the options in different orders, and the one with --since
        // expects the same words about --commit.
        for (const QString &command : QStringList{"changes", "document"}) {
            const QByteArray name = command.toUtf8();
            QTest::addRow("%s, with a commit", name.constData())
                << command << QStringList{"--base", "main", "--commit", "HEAD"} << 2
                << "cannot go with --commit";
            QTest::addRow("%s, after since", name.constData())
                << command << QStringList{"--since", "main", "--base", "main"} << 2
                << "cannot go with --commit";
        }
    }

    void refusesWhatNamesNoCommit()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, error);
        // Put in place of OUT. If git read the base as its --output option, it would create this
        // file, and the last check looks for it.
        const QString output = m_scratch.filePath(QStringLiteral("written"));
        arguments.replaceInStrings(QStringLiteral("OUT"), output);
        error.replace(QStringLiteral("OUT"), output);
        const CliRun result = run(command, arguments);
        QCOMPARE(result.exitCode, exitCode);
        QCOMPARE(result.out, QByteArray());
        // For exit code 1 the message must be the whole of standard error. Usage errors say more,
        // so only a part is looked for.
        if (exitCode == 1)
            QCOMPARE(result.errText(), error);
        else
            QVERIFY2(result.errText().contains(error), result.err.constData());
        QVERIFY(!QFile::exists(output));
    }

    void commentsKeepTheirPromptAndSayWhatIsCompared()
    {
        const QList<ReviewComment> comments{
            ReviewComment{QUuid::createUuid(), QStringLiteral("a.txt"), ReviewComment::Origin::diff, 1, 1,
                          QStringLiteral("alpha 2"), QStringLiteral("Say why."), Timestamp(787654321.25)}};
        // The folder has to match the place where the program looks below XDG_DATA_HOME. With
        // another one the program would find no comments.
        const ReviewCommentStore store(m_repository.path(), QStringLiteral("feature"),
                                       m_dataHome.filePath(QStringLiteral("Vantrel/ReviewComments")));
        QVERIFY(store.save(comments).ok);
        const CliRun result = run(QStringLiteral("comments"), {"--base", "HEAD~1", "--preview"});
        QCOMPARE(result.exitCode, 0);
        // The comment was built without a number, so the expected prompt is made from a copy
        // numbered 1.
        QList<ReviewComment> numbered = comments;
        numbered.first().number = 1; // numbered as the store keeps it
        // Standard output holds the prompt and a newline only. The line saying what is compared
        // goes to standard error, so the prompt can be piped on unchanged.
        QCOMPARE(result.out, ReviewPrompt::firstRound(numbered).toUtf8() + '\n');
        QCOMPARE(
            result.errText(),
            QStringLiteral("cendry: comments of feature ← HEAD~1 · merge base %1\n").arg(shortHash(m_first)));
        // The stored array stays exactly what is stored.
        const CliRun json = run(QStringLiteral("comments"), {"--base", "HEAD~1", "--json"});
        QCOMPARE(json.exitCode, 0);
        QCOMPARE(json.err, QByteArray());
        // An array at the top level leaves no room for the base, and with --json nothing is said
        // about it on standard error either.
        QVERIFY(json.out.startsWith('['));
    }
};

QTEST_GUILESS_MAIN(TestCliBase)
#include "tst_clibase.moc"
