/*
 * Drives the real git program in a temporary folder. The helpers that change history go through
 * git(), which turns a non-zero exit into a test failure, and git() goes through run(), which only
 * reports the outcome. Each run gets a fresh environment whose dates come from the commit counter,
 * the one piece of state that changes after construction. The constructor must have set the root
 * path before other helpers are used.
 */
#include "scratchrepository.h"

#include "testfiles.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

namespace {

QProcessEnvironment fixedEnvironment(int commitIndex)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The date depends on the index alone, never on the clock: index 2 gives 2024-01-01T12:02:00Z.
    // Author and committer dates both enter the commit hash, so both are set from it.
    const QString date =
        QDateTime(QDate(2024, 1, 1), QTime(12, 0), Qt::UTC).addSecs(60 * commitIndex).toString(Qt::ISODate);
    environment.insert(QStringLiteral("GIT_AUTHOR_NAME"), QStringLiteral("Scratch Author"));
    environment.insert(QStringLiteral("GIT_AUTHOR_EMAIL"), QStringLiteral("scratch@example.com"));
    environment.insert(QStringLiteral("GIT_AUTHOR_DATE"), date);
    environment.insert(QStringLiteral("GIT_COMMITTER_NAME"), QStringLiteral("Scratch Author"));
    environment.insert(QStringLiteral("GIT_COMMITTER_EMAIL"), QStringLiteral("scratch@example.com"));
    environment.insert(QStringLiteral("GIT_COMMITTER_DATE"), date);
    environment.insert(QStringLiteral("GIT_CONFIG_NOSYSTEM"), QStringLiteral("1"));
    environment.insert(QStringLiteral("GIT_CONFIG_GLOBAL"), QStringLiteral("/dev/null"));
    // Makes git fail instead of waiting for credentials on a terminal, which would hang an
    // unattended test.
    environment.insert(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));
    return environment;
}

} // namespace

ScratchRepository::ScratchRepository(const QString &initialBranch)
{
    if (!m_directory.isValid())
        return;
    // The temporary folder may lie behind a symbolic link, while git reports resolved paths;
    // resolving here lets tests compare the two as strings.
    m_path = QFileInfo(m_directory.path()).canonicalFilePath();
    const Run init = run({QStringLiteral("init"), QStringLiteral("--quiet"),
                          QStringLiteral("--initial-branch=") + initialBranch});
    m_valid = init.exitCode == 0;
    // Keep the repository's own configuration predictable as well.
    run({QStringLiteral("config"), QStringLiteral("commit.gpgsign"), QStringLiteral("false")});
    run({QStringLiteral("config"), QStringLiteral("core.autocrlf"), QStringLiteral("false")});
}

void ScratchRepository::isolateGitConfiguration()
{
    // These change the environment of the whole test process, so child processes started later
    // inherit them unless given their own.
    qputenv("GIT_CONFIG_NOSYSTEM", "1");
    qputenv("GIT_CONFIG_GLOBAL", "/dev/null");
    qputenv("GIT_TERMINAL_PROMPT", "0");
}

QString ScratchRepository::filePath(const QString &relativePath) const
{
    return relativePath.isEmpty() ? m_path : m_path + QLatin1Char('/') + relativePath;
}

bool ScratchRepository::writeFile(const QString &relativePath, const QByteArray &content) const
{
    return ::writeFile(filePath(relativePath), content);
}

bool ScratchRepository::removeFile(const QString &relativePath) const
{
    return QFile::remove(filePath(relativePath));
}

ScratchRepository::Run ScratchRepository::run(const QStringList &arguments, const QString &folder) const
{
    QProcess process;
    // Outside a commit the counter still holds the last commit's number, so other commands run
    // with that commit's date.
    process.setProcessEnvironment(fixedEnvironment(m_commitCount));
    process.setWorkingDirectory(folder.isEmpty() ? m_path : filePath(folder));
    process.start(QStringLiteral("git"), arguments);
    Run result;
    if (!process.waitForStarted(-1))
        return result;
    // Closing standard input gives a git command that reads it an end of file; otherwise the
    // unlimited wait below could block forever.
    process.closeWriteChannel();
    process.waitForFinished(-1);
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.stdoutBytes = process.readAllStandardOutput();
    result.stderrBytes = process.readAllStandardError();
    return result;
}

QString ScratchRepository::git(const QStringList &arguments) const
{
    const Run result = run(arguments);
    if (result.exitCode != 0) {
        QTest::qFail(
            qPrintable(QStringLiteral("git %1 failed: %2")
                           .arg(arguments.join(QLatin1Char(' ')), QString::fromUtf8(result.stderrBytes))),
            __FILE__, __LINE__);
    }
    // Trimming drops the newline after a hash, so it can be compared or passed on as an argument.
    // After a failure this still returns whatever was printed.
    return QString::fromUtf8(result.stdoutBytes).trimmed();
}

QString ScratchRepository::commitAll(const QString &message) const
{
    git({QStringLiteral("add"), QStringLiteral("-A")});
    return commitStaged(message);
}

QString ScratchRepository::commitStaged(const QString &message) const
{
    // Counted before the commit runs, so the first commit is dated 12:01:00. Two commits with
    // equal content, parent and message still get different hashes.
    ++m_commitCount;
    git({QStringLiteral("commit"), QStringLiteral("--quiet"), QStringLiteral("--allow-empty"),
         QStringLiteral("--no-verify"), QStringLiteral("-m"), message});
    return revParse();
}

void ScratchRepository::switchBranch(const QString &name, bool create) const
{
    if (create)
        git({QStringLiteral("switch"), QStringLiteral("--quiet"), QStringLiteral("-c"), name});
    else
        git({QStringLiteral("switch"), QStringLiteral("--quiet"), name});
}

QString ScratchRepository::revParse(const QString &revision) const
{
    return git({QStringLiteral("rev-parse"), QStringLiteral("--verify"), revision});
}
