// Where a folder's comments are kept: the window, which has loaded the folder's change set, and
// `cendry-cli comments`, which asks git when it runs, name one file for a folder however it is
// spelled.
#include "comments/commentslocation.h"
#include "foundation/text.h"
#include "git/gitchangeset.h"
#include "scratchrepository.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Folder names that are not UTF-8, as the command line holds its arguments (every byte kept).
const QByteArray latin1Name = "caf\xe9";
const QByteArray otherLatin1Name = "caf\xe8";

} // namespace

class TestCommentsLocation : public QObject {
    Q_OBJECT

private:
    ScratchRepository m_repository;
    QTemporaryDir m_scratch;

    QString storageRoot() const { return m_scratch.filePath(QStringLiteral("store")); }

    // "{repository}" and "{scratch}" replaced by the folders' resolved paths, "{latin1}" by the
    // name that is not UTF-8.
    QString expanded(QString spelling) const
    {
        return spelling.replace(QStringLiteral("{repository}"), m_repository.path())
            .replace(QStringLiteral("{scratch}"), QDir(m_scratch.path()).canonicalPath())
            .replace(QStringLiteral("{latin1}"), Text::decodeName(latin1Name));
    }

    QByteArray scratchBytes() const
    {
        return QFile::encodeName(QDir(m_scratch.path()).canonicalPath()) + '/';
    }

    // A folder and a link to it, under names given as bytes.
    bool makeFolderAndLink(const QByteArray &name, const QByteArray &linkName) const
    {
        const QByteArray scratch = scratchBytes();
        return ::mkdir((scratch + name).constData(), 0700) == 0
               && ::symlink((scratch + name).constData(), (scratch + linkName).constData()) == 0;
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
        // Valid UTF-8 for a character of the block that stands for single bytes in decoded names.
        QVERIFY(QFile::link(scratch.filePath(QStringLiteral("plain")),
                            scratch.filePath(QString(QChar(Text::nameByteEscapeBase)) + " link")));
        QVERIFY(makeFolderAndLink(latin1Name, "latin1 link"));
        QVERIFY(makeFolderAndLink(otherLatin1Name, "other latin1 link"));
    }

    // QTemporaryDir removes what it holds by names as Qt reads them, which miss these folders.
    void cleanupTestCase()
    {
        for (const QByteArray &name : {latin1Name, otherLatin1Name})
            ::rmdir((scratchBytes() + name).constData());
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
        // Names are bytes: one whose bytes are not UTF-8 keeps every one of them.
        const QString latin1 = QStringLiteral("{scratch}/{latin1}");
        QTest::newRow("name not UTF-8") << latin1 << latin1 << "no-git";
        QTest::newRow("name not UTF-8, trailing slash") << "{scratch}/{latin1}/" << latin1 << "no-git";
        QTest::newRow("link to a name not UTF-8") << "{scratch}/latin1 link" << latin1 << "no-git";
        const QString escapeBlockLink = QString(QChar(Text::nameByteEscapeBase)) + " link";
        QTest::newRow("link named with an escape-block character, as Qt reads it")
            << "{scratch}/" + escapeBlockLink << plain << "no-git";
        QTest::newRow("link named with an escape-block character, every byte kept")
            << "{scratch}/" + Text::decodeName(QFile::encodeName(escapeBlockLink)) << plain << "no-git";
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

    void foldersWhoseNamesDifferInBytesHaveTheirOwnFiles()
    {
        const QString scratch = QDir(m_scratch.path()).canonicalPath();
        const CommentsLocation one = CommentsLocation::current(scratch + QStringLiteral("/latin1 link"));
        const CommentsLocation other =
            CommentsLocation::current(scratch + QStringLiteral("/other latin1 link"));
        QVERIFY(one.key() != other.key());
        QVERIFY(one.store().fileUrl() != other.store().fileUrl());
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
