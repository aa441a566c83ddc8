#pragma once

#include "foundation/text.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

// Locations are carried as absolute, "/"-separated local paths. "Standardised"
// means QDir::cleanPath of the absolute path; callers that need symbolic links
// resolved say so.

/// Status of one changed file; `unknown` carries the raw code Git printed.
struct GitFileStatus {
    enum class Kind {
        unknown,
        added,
        modified,
        deleted,
        renamed,
        copied,
        untracked,
        typeChanged,
        conflicted
    };

    Kind kind = Kind::unknown;
    QString code; // only meaningful for Kind::unknown

    static GitFileStatus unknown(const QString &code) { return {Kind::unknown, code}; }
    static GitFileStatus added() { return {Kind::added, {}}; }
    static GitFileStatus modified() { return {Kind::modified, {}}; }
    static GitFileStatus deleted() { return {Kind::deleted, {}}; }
    static GitFileStatus renamed() { return {Kind::renamed, {}}; }
    static GitFileStatus copied() { return {Kind::copied, {}}; }
    static GitFileStatus untracked() { return {Kind::untracked, {}}; }
    static GitFileStatus typeChanged() { return {Kind::typeChanged, {}}; }
    static GitFileStatus conflicted() { return {Kind::conflicted, {}}; }

    /// The case name ("added", "typeChanged", …), as the command-line tool prints it.
    QString name() const;

    bool operator==(const GitFileStatus &other) const
    {
        return kind == other.kind && (kind != Kind::unknown || code == other.code);
    }
};

inline size_t qHash(const GitFileStatus &status, size_t seed = 0)
{
    return qHashMulti(seed, int(status.kind),
                      status.kind == GitFileStatus::Kind::unknown ? status.code : QString());
}

/// Where a file's changes lie: committed on the branch, staged in the index, not staged in the
/// work tree, or in a file git does not track. A file may have several.
struct GitChangeMarks {
    bool committed = false;
    bool staged = false;
    bool unstaged = false;
    bool untracked = false;

    /// The marks a porcelain status pair gives ("M ", " M", "MM", "??", …).
    static GitChangeMarks fromPorcelainPair(QStringView pair);
    /// "committed", "staged", "unstaged", "untracked": those that are set, in that order.
    QStringList names() const;

    bool operator==(const GitChangeMarks &) const = default;
};

/// One changed file of a change set.
///
/// File names are bytes: the strings hold them by Text::decodeName, which keeps every byte (a name
/// that is not UTF-8 included), so that distinct names stay distinct wherever a path is a key. What
/// names the file to Git or to the file system uses the bytes (repositoryPathBytes), and what shows
/// a name to a reader uses Text::readableName.
struct GitChangedFile {
    QString path;                   // relative to the opened folder; identity for display, sorting, comments
    QString repositoryPath;         // relative to the repository root, as Git prints it
    QString url;                    // repository root joined with repositoryPath, standardised
    std::optional<QString> oldPath; // former path relative to the opened folder (renames, copies)
    GitFileStatus status;
    /// Renames and copies: the former path relative to the repository root, also when it lies
    /// outside the opened folder.
    std::optional<QString> oldRepositoryPath{};
    /// Where its changes lie, from the change set's own records: its commits' part (a branch's
    /// review only: a commit's review is all committed) and the work tree's status.
    GitChangeMarks marks{};

    /// The repository path exactly as Git knows it.
    QByteArray repositoryPathBytes() const { return Text::encodeName(repositoryPath); }
    /// The former repository path exactly as Git knows it.
    std::optional<QByteArray> oldRepositoryPathBytes() const
    {
        if (!oldRepositoryPath)
            return std::nullopt;
        return Text::encodeName(*oldRepositoryPath);
    }

    bool operator==(const GitChangedFile &) const = default;
};

inline size_t qHash(const GitChangedFile &file, size_t seed = 0)
{
    return qHashMulti(seed, file.path, file.repositoryPath, file.url, file.oldPath.value_or(QString()),
                      file.oldPath.has_value(), file.status);
}
