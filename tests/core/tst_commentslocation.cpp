// Where a folder's comments are kept: the window, which has loaded the folder's change set, and
// `cendry-cli comments`, which asks git when it runs, name one file for a folder however it is
// spelled.
#include "comments/commentslocation.h"
#include "git/gitchangeset.h"
#include "scratchrepository.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestCommentsLocation : public QObject {
    Q_OBJECT

private:
    ScratchRepository m_repository;
    QTemporaryDir m_scratch;

    QString storageRoot() const { return m_scratch.filePath(QStringLiteral("store")); }

    // "{repository}" and "{scratch}" replaced by the folders' resolved paths.
    QString expanded(QString spelling) const
    {
        return spelling.replace(QStringLiteral("{repository}"), m_repository.path())
            .replace(QStringLiteral("{scratch}"), QDir(m_scratch.path()).canonicalPath());
    }

private slots:
    void initTestCase()
    {
        ScratchRepository::isolateGitConfiguration();
        QVERIFY(m_repository.isValid());
        QVERIFY(m_scratch.isValid());
        QVERIFY(m_repository.writeFile(QStringLiteral("src/a.txt"), "a\n"));
        m_repository.commitAll(QStringLiteral("base"));
        m_repository.switchBranch(QStringLiteral("feature"));
        const QDir scratch(m_scratch.path());
        QVERIFY(scratch.mkpath(QStringLiteral("plain")));
        QVERIFY(QFile::link(m_repository.path(), scratch.filePath(QStringLiteral("repository link"))));
        QVERIFY(QFile::link(scratch.filePath(QStringLiteral("plain")),
                            scratch.filePath(QStringLiteral("plain link"))));
    }

    void windowAndCommandLineNameOneFile_data()
    {
        QTest::addColumn<QString>("spelling");
        QTest::addColumn<QString>("folder"); // resolved
        QTest::addColumn<QString>("branchKey");
        const QString repository = QStringLiteral("{repository}");
        const QString plain = QStringLiteral("{scratch}/plain");
        QTest::newRow("repository") << repository << repository << "feature";
        QTest::newRow("trailing slash") << "{repository}/" << repository << "feature";
        QTest::newRow("dot components") << "{repository}/./src/.." << repository << "feature";
        QTest::newRow("link") << "{scratch}/repository link" << repository << "feature";
        QTest::newRow("link with a trailing slash")
            << "{scratch}/repository link/" << repository << "feature";
        // A subfolder is a review of its own, as when the window opens it.
        QTest::newRow("subfolder") << "{repository}/src"
                                   << "{repository}/src"
                                   << "feature";
        QTest::newRow("subfolder through a link") << "{scratch}/repository link/src"
                                                  << "{repository}/src"
                                                  << "feature";
        QTest::newRow("outside a repository") << plain << plain << "no-git";
        QTest::newRow("link outside a repository") << "{scratch}/plain link" << plain << "no-git";
    }

    void windowAndCommandLineNameOneFile()
    {
        QFETCH(QString, spelling);
        QFETCH(QString, folder);
        QFETCH(QString, branchKey);
        spelling = expanded(spelling);
        folder = expanded(folder);

        // The window attaches the comments of the change set it loaded for the folder.
        const GitChangeLoadResult loaded = GitChangeSet::load(spelling, GitDiffScope::branch());
        const CommentsLocation window{spelling, loaded.repository
                                                    ? std::optional<QString>(loaded.repository->branchName)
                                                    : std::nullopt};
        const CommentsLocation commandLine = CommentsLocation::current(spelling);
        QCOMPARE(commandLine, window);

        QCOMPARE(window.branchKey(), branchKey);
        QCOMPARE(window.key(), folder + QLatin1Char('#') + branchKey);
        const ReviewCommentStore expected(folder, branchKey, storageRoot());
        QCOMPARE(window.store(storageRoot()), expected);
        QCOMPARE(commandLine.store(storageRoot()), expected);
        QCOMPARE(commandLine.store(), window.store());
    }

    void eachBranchHasItsOwnFile()
    {
        const CommentsLocation feature = CommentsLocation::current(m_repository.path());
        QCOMPARE(feature.branchName, std::optional<QString>(QStringLiteral("feature")));
        m_repository.switchBranch(QStringLiteral("main"), false);
        const CommentsLocation main = CommentsLocation::current(m_repository.path());
        m_repository.switchBranch(QStringLiteral("feature"), false);
        QCOMPARE(main.branchName, std::optional<QString>(QStringLiteral("main")));
        QVERIFY(main.store().fileUrl() != feature.store().fileUrl());
        const CommentsLocation noRepository{m_repository.path(), std::nullopt};
        QVERIFY(noRepository.store().fileUrl() != feature.store().fileUrl());
    }
};

QTEST_GUILESS_MAIN(TestCommentsLocation)
#include "tst_commentslocation.moc"
