#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

/// A throw-away Git repository in a temporary folder, for tests.
///
/// Every `git` run by the fixture uses a fixed author and committer ("Scratch Author",
/// "scratch@example.com") and dates that advance by one minute per commit from
/// 2024-01-01T12:00:00Z, so hashes are the same on every run. The user's and the system's
/// Git configuration are ignored by the fixture's own commands; call
/// `isolateGitConfiguration()` once (e.g. in initTestCase) so that the code under test,
/// which inherits the test's environment, ignores them too.
///
/// Paths given to the helpers are relative to the repository root, "/"-separated.
class ScratchRepository {
public:
    /// Outcome of one `git` run.
    struct Run {
        int exitCode = -1;
        QByteArray stdoutBytes;
        QByteArray stderrBytes;
    };

    /// `git init` on the given initial branch in a new temporary folder.
    explicit ScratchRepository(const QString &initialBranch = QStringLiteral("main"));

    /// Makes every later `git` of this process ignore user and system configuration.
    static void isolateGitConfiguration();

    /// False when the folder or `git init` failed.
    bool isValid() const { return m_valid; }
    /// The repository root: absolute, symbolic links resolved.
    QString path() const { return m_path; }
    /// The absolute path of a file or folder in the repository.
    QString filePath(const QString &relativePath) const;

    /// Writes the file, creating its folders; false on failure.
    bool writeFile(const QString &relativePath, const QByteArray &content) const;
    /// Removes a file; false on failure.
    bool removeFile(const QString &relativePath) const;

    /// Runs `git` with the fixed identity in the repository root (or in `folder`, relative to it).
    Run run(const QStringList &arguments, const QString &folder = QString()) const;
    /// Runs `git` and returns its trimmed standard output; records a test failure (QTest)
    /// when the exit status is not 0.
    QString git(const QStringList &arguments) const;

    /// Stages everything (`git add -A`) and commits; returns the new commit's full hash.
    QString commitAll(const QString &message) const;
    /// Commits what is staged (allowing an empty commit); returns the new commit's full hash.
    QString commitStaged(const QString &message) const;
    /// `git switch -c name` (or `git switch name` when `create` is false).
    void switchBranch(const QString &name, bool create = true) const;
    /// The full hash of a revision (default HEAD).
    QString revParse(const QString &revision = QStringLiteral("HEAD")) const;

private:
    QTemporaryDir m_directory;
    QString m_path;
    bool m_valid = false;
    mutable int m_commitCount = 0;
};
