// cendry-cli comments: the review comments of a folder's current branch. Printing the prompt starts
// a round, as the window's copy button does; --json tells where each comment stands in the files as
// they are now; add, reply and done are how a coding agent answers.
#include "clicommon.h"

#include "comments/commentanchor.h"
#include "comments/commentslocation.h"
#include "comments/reviewcommentmerge.h"
#include "comments/reviewcommentstore.h"
#include "foundation/filereading.h"
#include "foundation/lineends.h"
#include "foundation/paths.h"
#include "foundation/sizelimits.h"
#include "foundation/text.h"
#include "git/gitchangeset.h"
#include "review/reviewprompt.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace Cli {

namespace {

// Reads and edits the review comments kept for a folder's current branch, and places them against
// the work tree. runComments is the way in: a first word of add, reply or done goes through
// runEdit to addComment or editComment, and all else is a listing by printComments. Both sides get
// their store from CommentsLocation for the folder, so an agent's answers land where the listing
// reads. Edits run as callbacks inside the store's update, while the --json and --preview listings
// only read. Exit codes are 0 for success, 1 for a refused or failed operation, and 2 where the
// arguments or the folder cannot be used.
QString commentsUsage()
{
    return QStringLiteral("usage: %1 comments [--json | --preview] [FOLDER]\n"
                          "       %1 comments add [--root FOLDER] FILE START END TEXT\n"
                          "       %1 comments reply [--root FOLDER] ID TEXT\n"
                          "       %1 comments done [--root FOLDER] ID [TEXT]")
        .arg(programName());
}

// What the comments are placed against: the changed files and the commented ones, as the work tree
// holds them now (the branch's review shows the work tree as its new version).
struct Files {
    // Stays empty when the folder gave no repository; the round functions receive it in that state
    // too.
    std::optional<QString> repositoryRoot;
    // Includes deleted files, which are listed here although currentFiles does not ask for their
    // text on that account.
    QStringList changedPaths;
    CommentPlacement::CurrentTexts texts;
    // Content identity of each changed path that has a text; a changed path without one has no
    // entry, so look it up with that in mind.
    QHash<QString, QString> changedIdentities;
};

// Collects two sets of paths, the changed files and the commented ones, and has both read in one
// go. Without a repository only the commented files are read, so comments can still be placed.
Files currentFiles(const QString &folder, const QList<ReviewComment> &comments)
{
    Files files;
    QStringList paths;
    GitChangeLoadResult loaded = GitChangeSet::load(folder, GitDiffScope::branch());
    if (loaded.repository) {
        files.repositoryRoot = loaded.repository->repositoryRootURL;
        // as_const keeps the loop from detaching, and so copying, the shared Qt list.
        for (const GitChangedFile &file : std::as_const(loaded.repository->files)) {
            files.changedPaths.append(file.path);
            // A deleted file has no work tree version to read. It still enters the list below if a
            // comment names it.
            if (file.status.kind != GitFileStatus::Kind::deleted)
                paths.append(file.path);
        }
    }
    // A commented file may have no change at all, so its path has to be added on its own. A path
    // that is both changed and commented appears twice in the list.
    for (const ReviewComment &comment : comments)
        paths.append(comment.filePath);
    files.texts = ReviewPrompt::workTreeTexts(folder, paths);
    for (const QString &path : std::as_const(files.changedPaths)) {
        // The texts hold no entry for a path that was not read, such as a deleted one, and such a
        // path gets no identity rather than that of an empty text.
        if (const auto text = files.texts.constFind(path); text != files.texts.cend())
            files.changedIdentities.insert(path, CommentAnchor::contentIdentity(*text));
    }
    return files;
}

// Shared by the current place and the candidates, so both have the same shape in the JSON. Both
// line numbers are inclusive.
QJsonObject lineRange(const QString &path, const RowRange &lines)
{
    QJsonObject object;
    insertName(object, QStringLiteral("filePath"), path);
    object.insert(QStringLiteral("startLine"), lines.first);
    object.insert(QStringLiteral("endLine"), lines.last);
    return object;
}

QJsonArray repliesJson(const QList<ReviewComment::Reply> &replies)
{
    QJsonArray array;
    for (const ReviewComment::Reply &reply : replies) {
        QJsonObject object;
        object.insert(QStringLiteral("author"), rawValue(reply.author));
        object.insert(QStringLiteral("text"), reply.text);
        // Written as a number of seconds from the reference date of the timestamp type, not as a
        // date string.
        object.insert(QStringLiteral("createdAt"), reply.createdAt.secondsSinceReferenceDate());
        object.insert(QStringLiteral("round"), reply.round);
        array.append(object);
    }
    return array;
}

// The stored object as stored (keys of other versions and the spelling of the id stay), with where
// the comment stands now.
QJsonObject commentJson(QJsonObject object, const ReviewComment &comment,
                        const CommentPlacement::Placement &placement, const QList<ReviewRound> &rounds)
{
    // Inserting replaces a key the stored object already has, so the values from here on win over
    // the stored ones, while keys not named here pass through untouched.
    object.insert(QStringLiteral("agentID"), comment.agentID());
    object.insert(QStringLiteral("number"), comment.number);
    object.insert(QStringLiteral("status"), rawValue(comment.status));
    object.insert(QStringLiteral("author"), rawValue(comment.author));
    object.insert(QStringLiteral("replies"), repliesJson(comment.replies));
    // A stored proposal is left exactly as it was written. Null stands in for a missing one, so
    // readers find the key on every comment.
    if (!object.contains(QStringLiteral("doneProposal")))
        object.insert(QStringLiteral("doneProposal"), QJsonValue::Null);
    object.insert(QStringLiteral("rounds"), roundsHandedOver(rounds, comment.id));
    object.insert(QStringLiteral("state"), CommentPlacement::rawValue(placement.state));
    // A removed comment has no lines of its own any more, so it gets null here. The first line of
    // its placement is given as nearLine instead, and that key exists only in this state.
    object.insert(QStringLiteral("current"),
                  placement.state == CommentPlacement::State::removed
                      ? QJsonValue(QJsonValue::Null)
                      : QJsonValue(lineRange(placement.current.filePath, placement.current.lines)));
    if (placement.state == CommentPlacement::State::removed)
        object.insert(QStringLiteral("nearLine"), placement.current.lines.first);
    // Written even when there are none, as an empty array, so readers need not test for the key.
    QJsonArray candidates;
    for (const CommentPlacement::Place &place : placement.candidates)
        candidates.append(lineRange(place.filePath, place.lines));
    object.insert(QStringLiteral("candidates"), candidates);
    object.insert(QStringLiteral("editedLines"), placement.editedLines);
    object.insert(QStringLiteral("totalLines"), placement.totalLines);
    object.insert(QStringLiteral("currentText"), placement.currentText);
    return object;
}

// Serves three outputs from one read of the store: the JSON, the preview of the prompt, and the
// prompt that starts a round. Only the last one hands the store to ReviewPrompt::start; the other
// two return before it.
int printComments(const QString &folder, const ReviewCommentStore &store, bool json, bool preview)
{
    const ReviewCommentStore::ReadResult result = store.read();
    switch (result.kind) {
    // No stored comments is an ordinary state and not an error: nothing is printed and the exit
    // code is 0. This holds with --json as well, where the output is then empty and not an empty
    // array.
    case ReviewCommentStore::ReadResult::Kind::missing:
        return 0;
    case ReviewCommentStore::ReadResult::Kind::unreadable:
        printErr(QStringLiteral("cendry: %1").arg(result.errorMessage));
        return 1;
    case ReviewCommentStore::ReadResult::Kind::loaded:
        break;
    }
    if (result.comments.isEmpty())
        return 0;

    // Numbered as the next write will number them, without writing: reading changes nothing.
    QList<ReviewComment> comments = result.comments;
    ReviewCommentMerge::assignNumbers(comments);
    // Taken once and used by every output below, so placements and prompt rest on the same reading
    // of the files.
    const Files files = currentFiles(folder, comments);

    if (json || preview) {
        const ReviewRoundStore::Contents rounds = ReviewRoundStore(store).load();
        const QList<CommentPlacement::Placement> placements = CommentPlacement::locateAll(
            comments, files.texts, ReviewPrompt::writtenOnTexts(comments, rounds, files.repositoryRoot));
        // An empty prompt prints nothing and still counts as success.
        if (preview) {
            const QString prompt = ReviewPrompt::prompt(comments, placements, rounds.rounds);
            if (!prompt.isEmpty())
                printOut(prompt);
            return 0;
        }
        // The stored bytes are parsed again to get at the raw objects, which are then paired with
        // the comments by index. The comments must therefore stay in the order of the stored
        // array; sorting or filtering them before this point would mix one comment's keys with
        // another's placement.
        const QJsonArray stored = QJsonDocument::fromJson(result.bytes).array();
        QJsonArray array;
        for (qsizetype i = 0; i < comments.size(); ++i)
            array.append(
                commentJson(stored.at(i).toObject(), comments.at(i), placements.at(i), rounds.rounds));
        printJson(array);
        return 0;
    }

    // Works from the store itself and not from the numbered copy above, because starting a round
    // is recorded there.
    const ReviewPrompt::Started started =
        ReviewPrompt::start(store, files.texts, files.changedIdentities, files.repositoryRoot);
    // Printed before the failure is looked at: when recording fails, the user still gets the
    // prompt on standard output, with the error and exit code 1 beside it.
    if (!started.prompt.isEmpty())
        printOut(started.prompt);
    if (!started.failure.isEmpty()) {
        printErr(QStringLiteral("cendry: the round could not be recorded — %1").arg(started.failure));
        return 1;
    }
    return 0;
}

// Options and words of add, reply and done: --root FOLDER anywhere before the words, "--" ends options.
struct EditArguments {
    // Empty when --root was not given; runEdit then uses the current folder.
    std::optional<QString> root;
    QStringList words;
};

// Splits the arguments without knowing which command they belong to; the number of words is
// checked by addComment and editComment. An empty result means the usage error has been printed
// already.
std::optional<EditArguments> editArguments(const QStringList &arguments)
{
    EditArguments parsed;
    bool optionsEnded = false;
    for (int index = 0; index < arguments.size(); ++index) {
        const QString &argument = arguments.at(index);
        if (!optionsEnded && argument == QLatin1String("--")) {
            // Only the first "--" is dropped. A later one is an ordinary word, as is everything
            // else after the first.
            optionsEnded = true;
        } else if (!optionsEnded && argument == QLatin1String("--root")) {
            if (parsed.root) {
                usageError(QStringLiteral("--root can be given only once"), commentsUsage());
                return std::nullopt;
            }
            if (index + 1 >= arguments.size()) {
                usageError(QStringLiteral("--root needs a folder"), commentsUsage());
                return std::nullopt;
            }
            // Takes the next argument as it is, even one that begins with a dash, and steps over
            // it so that it does not become a word.
            parsed.root = arguments.at(++index);
        } else if (!optionsEnded && argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            // This also catches a text that begins with a dash. To reply with "-1 is wrong",
            // write: reply C2 -- "-1 is wrong", which gives the words C2 and -1 is wrong. A lone
            // "-" is too short to be an option and counts as a word.
            usageError(QStringLiteral("unknown option %1").arg(argument), commentsUsage());
            return std::nullopt;
        } else {
            parsed.words.append(argument);
        }
    }
    return parsed;
}

// The line number of an argument: a positive decimal integer.
std::optional<qint64> lineNumber(const QString &text)
{
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    // The conversion accepts a leading plus sign, so that is refused separately. "12" gives 12,
    // while "0", "-3", "+3" and "4x" give nothing.
    if (!ok || number < 1 || text.startsWith(QLatin1Char('+')))
        return std::nullopt;
    return number;
}

// Lists the ids that would have worked, so an agent with a wrong id can correct itself from the
// message alone.
QString noSuchComment(const QString &id, const QList<ReviewComment> &comments)
{
    QStringList known;
    for (const ReviewComment &comment : comments)
        known.append(comment.agentID());
    if (known.isEmpty())
        return QStringLiteral("no comment %1: there are no comments").arg(id);
    // Both values go in with one call, so a percent sign and digit in the id the user typed are
    // not taken for a placeholder.
    return QStringLiteral("no comment %1; the comments are %2").arg(id, known.join(QStringLiteral(", ")));
}

// The number of the last round in the list, or 0 when no round has been started.
int currentRound(const ReviewCommentStore &store)
{
    const ReviewRoundStore::Contents rounds = ReviewRoundStore(store).load();
    return rounds.rounds.isEmpty() ? 0 : rounds.rounds.last().number;
}

// Checks the words first, then the file, then the range, and touches the store only when all of
// them hold. Wrong words end in a usage error; a file or range that does not fit ends in exit code
// 1. On success the new comment's id is the only thing printed to standard output.
int addComment(const QString &root, const ReviewCommentStore &store, const QStringList &words)
{
    if (words.size() != 4)
        return usageError(QStringLiteral("add takes FILE START END TEXT"), commentsUsage());
    const std::optional<qint64> start = lineNumber(words.at(1));
    const std::optional<qint64> end = lineNumber(words.at(2));
    if (!start || !end)
        return usageError(
            QStringLiteral("START and END must be line numbers from 1: %1 %2").arg(words.at(1), words.at(2)),
            commentsUsage());
    // An equal START and END is fine and means a single line.
    if (*end < *start)
        return usageError(QStringLiteral("END (%1) comes before START (%2)").arg(*end).arg(*start),
                          commentsUsage());
    const QString body = words.at(3).trimmed();
    if (body.isEmpty())
        return usageError(QStringLiteral("the comment text is empty"), commentsUsage());

    // FILE as the shell gave it (relative to here), named as the review names it: relative to the root.
    const QString url = QDir::cleanPath(QDir::current().absoluteFilePath(words.at(0)));
    const QString resolvedRoot = Paths::standardizedResolved(root);
    // Only the folder part is resolved, and the file name is put back as given. A link in the last
    // place therefore keeps its own name and is judged by the read below, not replaced by its
    // target here.
    QString resolvedFile = QFileInfo(url).absolutePath();
    resolvedFile = Paths::standardizedResolved(resolvedFile) + QLatin1Char('/') + QFileInfo(url).fileName();
    const QString prefix =
        resolvedRoot.endsWith(QLatin1Char('/')) ? resolvedRoot : resolvedRoot + QLatin1Char('/');
    // The prefix ends in a slash so that a sibling folder does not match. With the root /w/app,
    // /w/app/src/a.cpp passes and is stored as src/a.cpp, while /w/app2/a.cpp is refused.
    if (!resolvedFile.startsWith(prefix)) {
        printErr(QStringLiteral("cendry: %1 is outside the folder under review, %2")
                     .arg(quotedName(words.at(0)), quotedName(root)));
        return 1;
    }
    const QString path = resolvedFile.mid(prefix.size());
    const FileReading::Result read =
        FileReading::read(Text::encodeName(resolvedFile), SizeLimits::highlightableText, false);
    using Kind = FileReading::Result::Kind;
    switch (read.kind) {
    case Kind::bytes:
        break;
    case Kind::tooLarge:
        printErr(QStringLiteral("cendry: %1 is too large to comment on").arg(quotedName(words.at(0))));
        return 1;
    case Kind::directory:
        printErr(QStringLiteral("cendry: %1 is a folder, not a file").arg(quotedName(words.at(0))));
        return 1;
    case Kind::symbolicLink:
    case Kind::special:
        printErr(QStringLiteral("cendry: %1 is not a regular file").arg(quotedName(words.at(0))));
        return 1;
    case Kind::failed:
        // A failed read covers two cases, and the found flag tells a file that exists but cannot
        // be read from one that is not there.
        printErr(read.found ? QStringLiteral("cendry: can’t read %1").arg(quotedName(words.at(0)))
                            : QStringLiteral("cendry: no such file: %1").arg(quotedName(words.at(0))));
        return 1;
    }
    // Checked on the raw bytes, before decoding, since line numbers and quoted lines mean nothing
    // in binary data.
    if (Text::isProbablyBinary(read.bytes)) {
        printErr(QStringLiteral("cendry: %1 is not a text file").arg(quotedName(words.at(0))));
        return 1;
    }
    const QString text = Text::decode(read.bytes);
    // A text ending in a line end has no line after it.
    const qsizetype lineCount = LineEnds::rowCount(text) - (text.endsWith(QLatin1Char('\n')) ? 1 : 0);
    // Testing END is enough, because START was found above to be no greater.
    if (*end > lineCount) {
        printErr(QStringLiteral("cendry: %1 is not in %2, which has %3 %4")
                     .arg(reviewLineLabel(*start, *end), quotedName(path))
                     .arg(lineCount)
                     .arg(lineCount == 1 ? QStringLiteral("line") : QStringLiteral("lines")));
        return 1;
    }

    ReviewComment comment{QUuid::createUuid(),
                          path,
                          ReviewComment::Origin::diff,
                          *start,
                          *end,
                          CommentAnchor::quotedLines(text, *start, *end),
                          body,
                          Timestamp::now()};
    comment.author = ReviewComment::Author::agent;
    // The anchor and the quoted lines come from the same decoded text and range, so they agree
    // with each other. A change to how one is cut must reach the other.
    comment.anchor = CommentAnchor::capture(text, *start, *end);
    // Appending inside the callback adds to the list the store supplies, so this command never
    // writes back a list it read earlier.
    const ReviewCommentStore::MergeResult written = store.update([&](QList<ReviewComment> &comments) {
        comments.append(comment);
        return true;
    });
    if (!written) {
        printErr(QStringLiteral("cendry: couldn’t save comments — %1").arg(written.written.errorMessage));
        return 1;
    }
    // The text it was written on, for the diffs that find it again later; losing it only costs that.
    ReviewRoundStore(store).keepTexts({{comment.anchor.contentIdentity, text}});
    // The comment built above was given no number here, so its id for agents is taken from the
    // list the write returned, found again by its UUID.
    for (const ReviewComment &stored : written.comments) {
        if (stored.id == comment.id)
            printOut(stored.agentID());
    }
    return 0;
}

// Handles reply and done together, since they differ only in the words they take and in what they
// record. A refusal found inside the callback is carried out of it in a string and reported after
// the update.
int editComment(const QString &command, const ReviewCommentStore &store, const QStringList &words)
{
    const bool done = command == QLatin1String("done");
    // reply needs exactly an id and a text. done takes the id alone or with a text.
    if (done ? (words.isEmpty() || words.size() > 2) : words.size() != 2)
        return usageError(done ? QStringLiteral("done takes ID [TEXT]")
                               : QStringLiteral("reply takes ID TEXT"),
                          commentsUsage());
    const QString id = words.at(0);
    // A done without a text is recorded with an empty one; only a reply is refused for that.
    const QString text = words.size() > 1 ? words.at(1).trimmed() : QString();
    if (!done && text.isEmpty())
        return usageError(QStringLiteral("the reply text is empty"), commentsUsage());
    // Stored with the reply or proposal, so that it can be told which round it answers.
    const int round = currentRound(store);
    QString refusal;
    QString agentID;
    const ReviewCommentStore::MergeResult written = store.update([&](QList<ReviewComment> &comments) {
        ReviewCommentMerge::assignNumbers(comments); // so that C-numbers of an older file are found
        const qsizetype index = ReviewCommentMerge::indexOf(comments, id);
        if (index < 0) {
            refusal = noSuchComment(id, comments);
            return false;
        }
        ReviewComment &comment = comments[index];
        agentID = comment.agentID();
        // Only done is refused on a closed comment. A reply is still accepted whatever the status
        // is.
        if (done && comment.status != ReviewComment::Status::open) {
            refusal = QStringLiteral("%1 is closed already (%2)")
                          .arg(agentID, comment.status == ReviewComment::Status::resolved
                                            ? QStringLiteral("resolved")
                                            : QStringLiteral("won’t fix"));
            return false;
        }
        // done leaves the status open and records a proposal, replacing an earlier one. Replies
        // are appended and accumulate.
        if (done)
            comment.doneProposal = ReviewComment::DoneProposal{text, Timestamp::now(), round};
        else
            comment.replies.append({ReviewComment::Author::agent, text, Timestamp::now(), round});
        return true;
    });
    if (!written) {
        printErr(QStringLiteral("cendry: couldn’t save comments — %1").arg(written.written.errorMessage));
        return 1;
    }
    // Set only where the callback returned false, so a text here means that neither a reply nor a
    // proposal was recorded.
    if (!refusal.isEmpty()) {
        printErr(QStringLiteral("cendry: %1").arg(refusal));
        return 1;
    }
    return 0;
}

// The part add, reply and done share: parse the options, settle the folder, open its store. The
// resolved folder goes on to add alone, which needs it to name the file; the others find their
// comment by id.
int runEdit(const QString &command, const QStringList &arguments)
{
    const std::optional<EditArguments> parsed = editArguments(arguments);
    if (!parsed)
        return 2;
    const std::optional<QString> root = existingFolder(parsed->root.value_or(QStringLiteral(".")));
    if (!root)
        return 2;
    const ReviewCommentStore store = CommentsLocation::current(*root).store();
    if (command == QLatin1String("add"))
        return addComment(*root, store, parsed->words);
    // runComments lets only three commands through, so this is reply or done.
    return editComment(command, store, parsed->words);
}

} // namespace

// The editing commands are recognised only as the very first argument. A folder that is called add
// can still be listed as ./add, and after --json the word add is taken as a folder.
int runComments(const QStringList &arguments)
{
    if (!arguments.isEmpty()) {
        const QString &command = arguments.first();
        if (command == QLatin1String("add") || command == QLatin1String("reply")
            || command == QLatin1String("done"))
            return runEdit(command, arguments.mid(1));
    }
    bool json = false;
    bool preview = false;
    std::optional<QString> folderArgument;
    bool optionsEnded = false;
    for (const QString &argument : arguments) {
        if (!optionsEnded && argument == QLatin1String("--json")) {
            json = true;
            continue;
        }
        if (!optionsEnded && argument == QLatin1String("--preview")) {
            preview = true;
            continue;
        }
        // Sees every argument that is not one of the two flags, "--" included; the loop itself
        // never sets optionsEnded.
        if (!takeFolderArgument(argument, optionsEnded, folderArgument, commentsUsage()))
            return 2;
    }
    // Checked after the loop, so the order of the two flags does not matter.
    if (json && preview)
        return usageError(QStringLiteral("--json and --preview do not go together"), commentsUsage());

    const std::optional<QString> folder = existingFolder(folderArgument.value_or(QStringLiteral(".")));
    if (!folder)
        return 2;
    // The store the review window attaches for the folder on its current branch.
    return printComments(*folder, CommentsLocation::current(*folder).store(), json, preview);
}

} // namespace Cli
