#pragma once

#include "documents/changesetdocument.h"
#include "git/gitchangecontext.h"

#include <QString>

/// A generated repository for benchmarks, shared by all of them.
///
/// Branch "feature" forks from "main" and changes 600 files of C++, Python, TypeScript, Go,
/// Markdown and JSON: committed modifications, additions, deletions and renames, plus
/// uncommitted modifications, a staged addition and untracked files — about 7 MB of
/// patches in all. The content is generated deterministically (fixed seed, author and
/// dates), built once into a fixed folder under the temporary directory and reused by
/// later runs. Benchmarks must treat it as read-only.
namespace BenchRepository {

/// Number of files the branch changes.
inline constexpr int changedFileCount = 600;

/// The repository's root folder, generated on first use; empty if generation failed.
QString folder();

/// Copies `folder()` into `target`, an empty folder, for a benchmark that changes the repository,
/// and refreshes the copy's index; false when there is no repository or the copy failed.
bool copyTo(const QString &target);

/// The path of the minified file in the minified-file repository.
inline constexpr const char *minifiedFilePath = "assets/bundle.min.js";
/// The branch of `folder()` with one more commit that adds `minifiedFilePath`: about 2 MB of
/// JavaScript on one line, as a bundler writes it. Generated on first use like `folder()`; empty
/// if generation failed.
QString minifiedFolder();

/// Number of untracked files in the untracked-files repository.
inline constexpr int untrackedFileCount = 3000;
/// A repository with one commit and `untrackedFileCount` untracked text files of 20 to 200 lines,
/// generated on first use like `folder()`; empty if generation failed.
QString untrackedFolder();
/// Number of untracked files in the large untracked-files repository.
inline constexpr int largeUntrackedFileCount = 20'000;
/// The same with `largeUntrackedFileCount` files, about 75 MB of patches: more than the review's
/// budget, so that most files wait for "Load All".
QString largeUntrackedFolder();

/// Number of files the refactor branch changes.
inline constexpr int refactorFileCount = 10'000;
/// A repository whose branch "feature" changes `refactorFileCount` TypeScript files of 20 to 120
/// lines, a few lines each, as a refactor that renames a function touches them (one commit, about
/// 25 MB of patches with 80 lines of context). Generated on first use like `folder()`; empty if
/// generation failed.
QString refactorFolder();

/// Number of files the wide repository's branch changes.
inline constexpr int wideChangedFileCount = 10'000;
/// A repository whose branch "feature" modifies `wideChangedFileCount` files of 30 to 160 lines in
/// one commit (a few edits each, about 40 MB of patches with 80 lines of context), for what grows
/// with the number of files; generated on first use like `folder()`; empty if generation failed.
QString wideFolder();

/// The branch's change set, loaded once so that benchmarks of other work do not measure Git;
/// without files when there is no repository.
const GitChangeContext &changeSet();
/// The document entries of the branch's change set, loaded once; empty when there is no repository.
const QList<ChangeSetDocument::Entry> &documentEntries();

/// Runs the benchmarks the command line selects, in the Qt application the caller has made.
int runBenchmarks(int argc, char **argv);

} // namespace BenchRepository
