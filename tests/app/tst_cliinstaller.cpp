// The installer of the cendry command: what it finds at the destination, both ways of installing,
// and the quoting that carries any path through the shell and the administrator script.
#include "shell/cliinstaller.h"

#include "hostilefiles.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

using State = CLIInstaller::State;
using ProcessOutcome = CLIInstaller::ProcessOutcome;

namespace {

// Stands in for the administrator prompt: records the command line and answers as told. When it is
// to succeed, it runs the shell command itself (as the current user), after making the destination's
// folder writable, as an administrator could.
struct FakePrivilegedRunner {
    // With runCommand the shell command really runs and can change the test's folders. With answer
    // nothing runs and the prepared outcome is returned, which suits failures and a success that
    // did nothing.
    enum class Mode { runCommand, answer };
    Mode mode = Mode::runCommand;
    ProcessOutcome answer;
    // The folder that gets its write permission back before the command runs; empty when no
    // permissions are to change.
    QString writableFolder;

    // Guards calls, so that the installer may use the runner on another thread while the test
    // reads the count.
    QMutex mutex;
    QList<QStringList> calls;

    // The returned function keeps a pointer to this object, so the fake has to outlive the
    // installer. The tests declare it first for that reason.
    CLIInstaller::ProcessRunner runner()
    {
        return [this](const QString &program, const QStringList &arguments) {
            {
                // The lock covers the recording only and is released before the shell starts, so
                // callCount does not have to wait for a running command.
                QMutexLocker lock(&mutex);
                calls.append(QStringList{program} + arguments);
            }
            if (mode == Mode::answer)
                return answer;
            if (!writableFolder.isEmpty())
                QFile::setPermissions(writableFolder, QFile::permissions(writableFolder) | QFile::WriteOwner);
            ProcessOutcome outcome;
            QProcess shell;
            shell.start(arguments.value(0), arguments.mid(1));
            // There is no time limit. The result also serves as the started flag, because the wait
            // returns false for a program that could not be started.
            outcome.started = shell.waitForFinished(-1);
            outcome.exitStatus = shell.exitCode();
            outcome.standardError = shell.readAllStandardError();
            return outcome;
        };
    }
    qsizetype callCount()
    {
        QMutexLocker lock(&mutex);
        return calls.size();
    }
};

// Reads the text of the link itself, one level deep and without resolving it, so a relative link
// would differ from the expected absolute path. Anything that is not a link, or is missing, gives
// an empty string. readlink adds no final zero, hence the explicit length.
QString linkTarget(const QString &path)
{
    char buffer[4096];
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    return length < 0 ? QString() : QFile::decodeName(QByteArray(buffer, int(length)));
}

} // namespace

// Readable failures: the state's kind and payload.
char *toString(const State &state)
{
    // Indexed by the number of the kind, so the names must stay in the order of the State::Kind
    // enumerators. The function is outside the unnamed namespace so that QCOMPARE finds it through
    // its argument's type.
    static const char *const kinds[] = {"available", "unavailable", "failed", "installed", "installing"};
    QByteArray text = kinds[int(state.kind)];
    if (state.kind == State::Kind::available)
        text += state.existingCommand ? "(existingCommand)" : "(nothing there)";
    if (!state.message.isEmpty())
        text += "(" + state.message.toUtf8() + ")";
    // Qt Test releases the text with delete[], so it must be a copy made by qstrdup and not a
    // pointer into the local byte array.
    return qstrdup(text.constData());
}

// Every test works in a temporary tree that holds an application and a usr/local/bin. The state of
// that folder decides the way of installing: if it can be written the link is made directly, and
// if it is missing or read-only the privileged runner is called.
class TestCLIInstaller : public QObject {
    Q_OBJECT

private slots:
    void init();

    void refreshReadsTheDestination_data();
    void refreshReadsTheDestination();
    void missingOrPlainToolIsUnavailable();
    void refreshOverwritesFailure();

    void installReplacesTheDestination_data();
    void installReplacesTheDestination();
    void installRefusesWhatIsNotALink_data();
    void installRefusesWhatIsNotALink();
    void installActsOnlyWhenAvailable();

    void privilegedInstall_data();
    void privilegedInstall();
    void privilegedFailures_data();
    void privilegedFailures();
    void privilegedSuccessThatDidNotLinkIsUnverified();

    void processRunnerReportsTheOutcome();
    void pathsSurviveTheShell_data();
    void pathsSurviveTheShell();
    void shellQuoting_data();
    void shellQuoting();
    void administratorScript();

private:
    QString path(const QString &name) const { return m_root->filePath(name); }
    QString makeTool(const QString &relativePath);
    CLIInstaller::Options options(FakePrivilegedRunner *fake = nullptr) const;
    static void waitWhileInstalling(CLIInstaller &installer);

    std::unique_ptr<QTemporaryDir> m_root;
    QString m_tool;
    QString m_destination;
};

// Qt Test calls this before every test function and data row. Replacing m_root deletes the
// previous tree, so no link or file carries over. The folder of the destination is made, but
// nothing at the destination itself.
void TestCLIInstaller::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    m_tool = makeTool(QStringLiteral("Cendry/bin/cendry-cli"));
    QVERIFY(!m_tool.isEmpty());
    m_destination = path(QStringLiteral("usr/local/bin/cendry"));
    QVERIFY(QDir().mkpath(path(QStringLiteral("usr/local/bin"))));
}

// Returns an empty string when the file cannot be written, which callers have to check. The parent
// folders do not exist yet, so writeFile has to make them.
QString TestCLIInstaller::makeTool(const QString &relativePath)
{
    const QString tool = path(relativePath);
    if (!writeFile(tool, "#!/bin/sh\n"))
        return {};
    // Without the execute permissions refresh would report the tool as unavailable, as
    // missingOrPlainToolIsUnavailable shows.
    QFile::setPermissions(tool,
                          QFile::permissions(tool) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    return tool;
}

// Takes both paths as they are at the time of the call, so a test that changes m_tool or
// m_destination must do so before it.
CLIInstaller::Options TestCLIInstaller::options(FakePrivilegedRunner *fake) const
{
    CLIInstaller::Options options;
    options.destination = m_destination;
    options.toolPath = m_tool;
    // No test may ever reach the real administrator prompt.
    options.privilegedRunner = fake ? fake->runner() : [](const QString &, const QStringList &) {
        // Reports that the program did not start. A test that gets here unexpectedly thus ends in
        // the failed state with this text, which names the cause.
        return ProcessOutcome{false, QStringLiteral("no privileged runner in this test"), -1, {}};
    };
    return options;
}

// Returns at once when no installation is running. On a timeout the macro leaves only this helper
// and the test goes on, so every caller compares the state afterwards.
void TestCLIInstaller::waitWhileInstalling(CLIInstaller &installer)
{
    QTRY_VERIFY_WITH_TIMEOUT(installer.state().kind != State::Kind::installing, 20000);
}

// A link counts as installed when it leads to this tool, however its target is written. Everything
// else at the destination gives available(true), including a file or folder that install() will
// refuse later; available(false) means that nothing is there.
void TestCLIInstaller::refreshReadsTheDestination_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<State>("expected");
    QTest::newRow("nothing there") << "none" << State::available(false);
    QTest::newRow("link to this tool") << "absolute" << State::installed();
    QTest::newRow("relative link to this tool") << "relative" << State::installed();
    QTest::newRow("link through a linked folder") << "through-folder-link" << State::installed();
    QTest::newRow("link with dot segments") << "dot-segments" << State::installed();
    QTest::newRow("dangling link") << "dangling" << State::available(true);
    QTest::newRow("regular file") << "file" << State::available(true);
    QTest::newRow("folder") << "folder" << State::available(true);
    QTest::newRow("link into another copy") << "other-copy" << State::available(true);
}

// A setup without a branch here, such as "none", leaves the destination empty. A failed QVERIFY
// ends only this function or the lambda in it, not the calling test.
static void prepareDestination(const QString &setup, const QString &destination, const QString &tool,
                               const QString &root)
{
    const auto link = [&](const QString &target) { QVERIFY(QFile::link(target, destination)); };
    if (setup == "absolute") {
        link(tool);
    } else if (setup == "relative") {
        // From usr/local/bin up to the root, then into the application.
        link(QStringLiteral("../../../Cendry/bin/cendry-cli"));
    } else if (setup == "through-folder-link") {
        // The target's text names Applications-link and not Cendry, so comparing the strings would
        // not be enough to recognise the tool.
        QVERIFY(QFile::link(root + "/Cendry", root + "/Applications-link"));
        link(root + "/Applications-link/bin/cendry-cli");
    } else if (setup == "dot-segments") {
        link(root + "/Cendry/bin/../bin/./cendry-cli");
    } else if (setup == "dangling") {
        link(root + "/gone/cendry-cli");
    } else if (setup == "file") {
        QVERIFY(writeFile(destination, "#!/bin/sh\necho other\n"));
    } else if (setup == "folder") {
        QVERIFY(QDir().mkpath(destination));
    } else if (setup == "other-copy") {
        // The other copy has the same content as the tool made by makeTool. Only its place tells
        // the two apart, so a check by content would wrongly report it as installed.
        QVERIFY(writeFile(root + "/Other Cendry/bin/cendry-cli", "#!/bin/sh\n"));
        link(root + "/Other Cendry/bin/cendry-cli");
    } else if (setup == "link to a file") {
        // The content is there to be compared later: an installation that wrote through the old
        // link would change it.
        QVERIFY(writeFile(root + "/elsewhere/victim", "precious"));
        link(root + "/elsewhere/victim");
    } else if (setup == "link to a folder") {
        // A link to a folder is a special case, as a plain ln would follow it and put the new link
        // inside that folder. The file in it lets the test see whether anything was added.
        QVERIFY(writeFile(root + "/elsewhere/inside", "kept"));
        link(root + "/elsewhere");
    }
}

void TestCLIInstaller::refreshReadsTheDestination()
{
    QFETCH(QString, setup);
    QFETCH(State, expected);
    prepareDestination(setup, m_destination, m_tool, m_root->path());

    CLIInstaller installer(options());
    QCOMPARE(installer.state(), State::available(false)); // until the first refresh
    installer.refresh();
    QCOMPARE(installer.state(), expected);
}

void TestCLIInstaller::missingOrPlainToolIsUnavailable()
{
    const State unavailable =
        State::unavailable("The command line tool is not included in this build of Cendry.");
    // The tool exists but may not be executed by anyone.
    QFile::setPermissions(m_tool, QFile::ReadOwner | QFile::WriteOwner);
    CLIInstaller installer(options());
    installer.refresh();
    QCOMPARE(installer.state(), unavailable);

    // The same installer is used again, so each refresh has to look at the disk anew and not rely
    // on what it found before.
    QVERIFY(QFile::remove(m_tool));
    installer.refresh();
    QCOMPARE(installer.state(), unavailable);

    // A folder of that name is no tool either.
    QVERIFY(QDir().mkpath(m_tool));
    installer.refresh();
    QCOMPARE(installer.state(), unavailable);

    // Watched only from here on, so the count covers install() alone. Called while the tool is
    // unavailable, it must neither change the state nor send a signal.
    QSignalSpy changes(&installer, &CLIInstaller::stateChanged);
    installer.install();
    QCOMPARE(installer.state(), unavailable);
    QCOMPARE(changes.count(), 0);
}

void TestCLIInstaller::refreshOverwritesFailure()
{
    // A folder with something in it makes refresh report available(true), so install() starts and
    // then fails. That is how the test gets to a failed state without a privileged runner.
    QVERIFY(QDir().mkpath(m_destination + "/kept"));
    CLIInstaller installer(options());
    installer.refresh();
    installer.install();
    waitWhileInstalling(installer);
    QCOMPARE(installer.state().kind, State::Kind::failed);

    // The retry of the welcome view and the menu: refresh, then install.
    QVERIFY(QDir(m_destination).removeRecursively());
    installer.refresh();
    QCOMPARE(installer.state(), State::available(false));
    installer.install();
    waitWhileInstalling(installer);
    QCOMPARE(installer.state(), State::installed());
}

// These are the cases install() may replace: nothing at all, or a link of whatever target. Files,
// folders and special files are in installRefusesWhatIsNotALink.
void TestCLIInstaller::installReplacesTheDestination_data()
{
    QTest::addColumn<QString>("setup");
    QTest::newRow("nothing there") << "none";
    QTest::newRow("dangling link") << "dangling";
    QTest::newRow("link into another copy") << "other-copy";
    QTest::newRow("link to another file") << "link to a file";
    QTest::newRow("link to a folder") << "link to a folder";
}

void TestCLIInstaller::installReplacesTheDestination()
{
    QFETCH(QString, setup);
    prepareDestination(setup, m_destination, m_tool, m_root->path());
    FakePrivilegedRunner fake;
    CLIInstaller installer(options(&fake));
    installer.refresh();
    // Only the kind is compared, because existingCommand is false for the first row and true for
    // the others.
    QCOMPARE(installer.state().kind, State::Kind::available);

    QSignalSpy changes(&installer, &CLIInstaller::stateChanged);
    installer.install();
    // install() returns while the work is still to be finished, so the state must already read
    // installing here. The wait below then runs the event loop until the result arrives.
    QCOMPARE(installer.state(), State::installing());
    waitWhileInstalling(installer);
    QCOMPARE(installer.state(), State::installed());
    QCOMPARE(linkTarget(m_destination), m_tool); // an absolute link, made without asking
    // The folder can be written, so the privileged runner must not be called.
    QCOMPARE(fake.callCount(), 0);
    // One signal for installing and one for installed; a repeated signal for the same state would
    // raise the count.
    QCOMPARE(changes.count(), 2);

    // Only the link goes: other copies and whatever an old link pointed at are left alone.
    if (setup == "other-copy")
        QVERIFY(QFileInfo(path("Other Cendry/bin/cendry-cli")).isFile());
    if (setup == "link to a file")
        QCOMPARE(readFile(path("elsewhere/victim")), QByteArray("precious"));
    if (setup == "link to a folder")
        QCOMPARE(QDir(path("elsewhere")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"inside"});
    // Hidden and system entries are listed too, so a temporary file or a broken link left over
    // from replacing the old link would show up next to cendry.
    QCOMPARE(QDir(path("usr/local/bin"))
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{"cendry"});
}

// The column holds the word expected in the message. Two rows share "folder" and two share
// "special file", so the test picks what to create by the name of the row and not by this value.
void TestCLIInstaller::installRefusesWhatIsNotALink_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("regular file") << "file";
    QTest::newRow("empty folder") << "folder";
    QTest::newRow("folder that holds something") << "folder";
    QTest::newRow("FIFO") << "special file";
    QTest::newRow("device") << "special file";
}

// Something of the command's name that is not a link is someone else's: it is never replaced or
// emptied, on either path, and the reason says what to do.
void TestCLIInstaller::installRefusesWhatIsNotALink()
{
    QFETCH(QString, kind);
    const QString row = QTest::currentDataTag();
    if (row == "regular file")
        QVERIFY(writeFile(m_destination, "#!/bin/sh\necho other\n"));
    else if (row == "empty folder")
        QVERIFY(QDir().mkpath(m_destination));
    else if (row == "folder that holds something")
        QVERIFY(writeFile(m_destination + "/notes.txt", "keep me"));
    else if (row == "FIFO")
        QVERIFY(HostileFiles::makeFifo(m_destination));
    else if (!HostileFiles::makeZeroDevice(m_destination))
        QSKIP("this process may not make device files");
    // The description is taken of the whole usr tree, so the comparison after install() notices an
    // entry that was added or emptied as well as a change at the destination.
    const QString before = HostileFiles::describeTree(path("usr"));
    FakePrivilegedRunner fake;
    CLIInstaller installer(options(&fake));
    installer.refresh();
    // refresh does not tell these from a replaceable link: it reports only that something is
    // there. The refusal comes from install().
    QCOMPARE(installer.state(), State::available(true));

    installer.install();
    waitWhileInstalling(installer);

    QCOMPARE(installer.state(),
             State::failed(
                 m_destination + " is a " + kind
                 + ", not a link: Cendry replaces only a link there. Move it away to install the command."));
    QCOMPARE(HostileFiles::describeTree(path("usr")), before);
    // The message calls both a FIFO and a device a "special file", so this check goes by the row
    // name to make sure that the entry is still of exactly the kind that was made.
    QCOMPARE(HostileFiles::kindOf(m_destination), row == "regular file" ? QStringLiteral("file")
                                                  : kind == "folder"    ? QStringLiteral("folder")
                                                  : row == "FIFO"       ? QStringLiteral("fifo")
                                                                        : QStringLiteral("device"));
    // The refusal comes before any request for administrator rights; otherwise the user would
    // authorise a command that is not going to run.
    QCOMPARE(fake.callCount(), 0);
}

void TestCLIInstaller::installActsOnlyWhenAvailable()
{
    FakePrivilegedRunner fake;
    CLIInstaller installer(options(&fake));
    installer.refresh();
    installer.install();
    QCOMPARE(installer.state(), State::installing());
    // Must be ignored, since the state is installing and no longer available. A second run could
    // otherwise get in the way of the first.
    installer.install(); // a second press while it runs
    waitWhileInstalling(installer);
    QCOMPARE(installer.state(), State::installed());

    QSignalSpy changes(&installer, &CLIInstaller::stateChanged);
    installer.install(); // installed
    QCOMPARE(installer.state(), State::installed());
    QCOMPARE(changes.count(), 0);

    // failed: stays failed until a refresh finds it installable again.
    QVERIFY(QFile::remove(m_destination));
    // The folder is in place of the link, so the next install() is refused and leaves the failed
    // state this part needs.
    QVERIFY(QDir().mkpath(m_destination + "/kept"));
    installer.refresh();
    installer.install();
    waitWhileInstalling(installer);
    QCOMPARE(installer.state().kind, State::Kind::failed);
    // Drops the signals of the refresh and the failed attempt, so the count at the end belongs to
    // the last press alone.
    changes.clear();
    installer.install();
    // An installation that started by mistake would report back through the event loop, so it gets
    // a moment to do so before the state is compared.
    QTest::qWait(50);
    QCOMPARE(installer.state().kind, State::Kind::failed);
    QCOMPARE(changes.count(), 0);
}

// Both rows rule out making the link directly, one because its folder does not exist and the other
// because nothing can be created in it.
void TestCLIInstaller::privilegedInstall_data()
{
    QTest::addColumn<bool>("folderExists");
    QTest::newRow("missing folder") << false;
    QTest::newRow("read-only folder") << true;
}

void TestCLIInstaller::privilegedInstall()
{
    QFETCH(bool, folderExists);
    const QString folder = path("usr/local/bin");
    FakePrivilegedRunner fake;
    if (folderExists) {
        // The dangling link makes refresh report an existing command in this row, which is why
        // available(folderExists) is expected below. It also means that the privileged command has
        // a link to replace.
        QVERIFY(QFile::link(path("gone/cendry-cli"), m_destination));
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        // A read-only folder does not stop root, so the direct way would succeed and the runner
        // would not be called. The write permission is put back before skipping, as the temporary
        // tree has to be removable.
        if (::access(QFile::encodeName(folder).constData(), W_OK) == 0) {
            QFile::setPermissions(folder, QFile::permissions(folder) | QFile::WriteOwner);
            QSKIP("this user may write into read-only folders (root)");
        }
        fake.writableFolder = folder;
    } else {
        // Removes all of usr and not just bin, so the command has to make several levels of
        // folders.
        QVERIFY(QDir(path("usr")).removeRecursively());
    }

    CLIInstaller installer(options(&fake));
    installer.refresh();
    QCOMPARE(installer.state(), State::available(folderExists));
    installer.install();
    waitWhileInstalling(installer);
    QCOMPARE(installer.state(), State::installed());
    QCOMPARE(linkTarget(m_destination), m_tool);

    QCOMPARE(fake.callCount(), 1);
    // The folder is made first, and the link only if that worked. With -f an existing link is
    // replaced, and with -n a link to a folder is treated as the link it is and not entered.
    const QString command =
        QStringLiteral("/bin/mkdir -p '%1' && /bin/ln -sfn '%2' '%3'").arg(folder, m_tool, m_destination);
#ifdef Q_OS_MACOS
    QCOMPARE(fake.calls.first(),
             (QStringList{"/usr/bin/osascript", "-e", CLIInstaller::administratorScript(command)}));
#else
    // pkexec takes a program and its arguments, so the command travels as one argument and needs
    // no quoting beyond that for the shell. For osascript the same command has to be wrapped in a
    // script.
    QCOMPARE(fake.calls.first(), (QStringList{"/usr/bin/pkexec", "/bin/sh", "-c", command}));
#endif
}

// The message depends on the error text and not on the exit status: 1 and 126 both give the text
// about cancelling when there is nothing readable to show.
void TestCLIInstaller::privilegedFailures_data()
{
    QTest::addColumn<ProcessOutcome>("outcome");
    QTest::addColumn<QString>("message");
    const QString cancelled = QStringLiteral("Administrator authorization was cancelled.");
    QTest::newRow("could not start") << ProcessOutcome{false, "pkexec could not be started: gone", -1, {}}
                                     << "pkexec could not be started: gone";
    QTest::newRow("no error text") << ProcessOutcome{true, {}, 1, {}} << cancelled;
    QTest::newRow("only white space") << ProcessOutcome{true, {}, 126, " \n\t\n"} << cancelled;
    // The bytes end in a readable word, but text that is not valid UTF-8 counts as no text at all
    // and is not shown in part.
    QTest::newRow("not UTF-8") << ProcessOutcome{true, {}, 1, "\xff\xfe oops"} << cancelled;
    // The white space around the message is removed, so the user sees a single line.
    QTest::newRow("error text") << ProcessOutcome{true,
                                                  {},
                                                  127,
                                                  "\n  Error executing command: Not authorized\n"}
                                << "Error executing command: Not authorized";
}

void TestCLIInstaller::privilegedFailures()
{
    QFETCH(ProcessOutcome, outcome);
    QFETCH(QString, message);
    // Without the folder the installer has to take the privileged way, where the fake gives the
    // prepared outcome.
    QVERIFY(QDir(path("usr")).removeRecursively());
    FakePrivilegedRunner fake;
    fake.mode = FakePrivilegedRunner::Mode::answer;
    fake.answer = outcome;
    CLIInstaller installer(options(&fake));
    installer.refresh();
    installer.install();
    waitWhileInstalling(installer);
    QCOMPARE(installer.state(), State::failed(message));
}

void TestCLIInstaller::privilegedSuccessThatDidNotLinkIsUnverified()
{
    QVERIFY(QDir(path("usr")).removeRecursively());
    FakePrivilegedRunner fake;
    fake.mode = FakePrivilegedRunner::Mode::answer;
    // Exit status 0 although nothing was run, so no link exists. The installer must look at the
    // destination after the command and not go by the status alone.
    fake.answer = ProcessOutcome{true, {}, 0, {}};
    CLIInstaller installer(options(&fake));
    installer.refresh();
    installer.install();
    waitWhileInstalling(installer);
    QCOMPARE(installer.state(), State::failed("The command was installed, but Cendry could not verify it."));
}

void TestCLIInstaller::processRunnerReportsTheOutcome()
{
    // The shell's read waits until a line comes or the input ends. The test can finish only if
    // runProcess does not leave the program waiting for input, and the status 3 and the error text
    // show that the rest ran too.
    const ProcessOutcome failed =
        CLIInstaller::runProcess("/bin/sh", {"-c", "read line; echo out; echo 'no access' >&2; exit 3"});
    QVERIFY(failed.started);
    QCOMPARE(failed.exitStatus, 3);
    QCOMPARE(failed.standardError, QByteArray("no access\n")); // standard output is not kept

    // The part after the colon comes from the system and may vary, so only the beginning of the
    // message is compared.
    const ProcessOutcome missing = CLIInstaller::runProcess(path("no-such-program"), {});
    QVERIFY(!missing.started);
    QVERIFY2(missing.launchError.startsWith(path("no-such-program") + " could not be started: "),
             qPrintable(missing.launchError));
}

// Each folder name becomes part of both the tool's path and the destination, so it appears in all
// three quoted arguments of the command. Without quoting, "My Apps" would become two words and
// $HOME would be replaced by the shell.
void TestCLIInstaller::pathsSurviveTheShell_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("spaces") << "My Apps/Cendry 2";
    QTest::newRow("single quotes") << "Bob's 'apps'";
    QTest::newRow("double quotes") << "the \"best\" apps";
    QTest::newRow("backslashes") << "back\\slash\\\\es";
    QTest::newRow("shell characters") << "$HOME `id` ; & | * ? ~ ! #";
}

void TestCLIInstaller::pathsSurviveTheShell()
{
    QFETCH(QString, folder);
    // Replaces the tool made by init(), and has to happen before options() reads the path.
    m_tool = makeTool(folder + "/cendry-cli");
    QVERIFY(!m_tool.isEmpty());
    m_destination = path(folder + "/usr/local/bin/cendry"); // missing: the privileged path runs
    FakePrivilegedRunner fake;
    CLIInstaller installer(options(&fake));
    installer.refresh();
    installer.install();
    waitWhileInstalling(installer);
    QCOMPARE(installer.state(), State::installed());
    QCOMPARE(linkTarget(m_destination), m_tool);
    // A count of 1 proves that the link was made through the shell; the direct way would give the
    // same link without testing the quoting.
    QCOMPARE(fake.callCount(), 1);
}

// Within single quotes the shell takes every character as it is, except the single quote itself.
// Bob's is therefore split: the quotes close after Bob, a single quote follows in double quotes,
// and they open again for the s. An empty path becomes '' so that it stays a word.
void TestCLIInstaller::shellQuoting_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("plain") << "/usr/local/bin"
                           << "'/usr/local/bin'";
    QTest::newRow("spaces") << "/Applications/My Cendry.app"
                            << "'/Applications/My Cendry.app'";
    QTest::newRow("single quote") << "/a/Bob's"
                                  << "'/a/Bob'\"'\"'s'";
    QTest::newRow("double quote") << "/a/\"x\""
                                  << "'/a/\"x\"'";
    QTest::newRow("backslash") << "/a/b\\c"
                               << "'/a/b\\c'";
    QTest::newRow("empty") << ""
                           << "''";
}

void TestCLIInstaller::shellQuoting()
{
    QFETCH(QString, path);
    QFETCH(QString, quoted);
    QCOMPARE(CLIInstaller::shellQuoted(path), quoted);

    // The shell reads it back as the one word it was.
    QProcess shell;
    // printf %s adds no line end, so the output equals the path exactly. A path that fell apart
    // into words would come back without its spaces and fail the comparison.
    shell.start("/bin/sh", {"-c", "printf %s " + quoted});
    QVERIFY(shell.waitForFinished());
    QCOMPARE(QString::fromUtf8(shell.readAllStandardOutput()), path);
}

void TestCLIInstaller::administratorScript()
{
    // The folder for mkdir is taken from the destination, here /usr/local/bin. The tool's path
    // holds a single quote, double quotes and a backslash, so both kinds of quoting are tried at
    // once. In the script \y becomes \\y and "x" becomes \"x\"; in the other order the backslashes
    // added for the quotes would be doubled too.
    const QString command =
        CLIInstaller::privilegedShellCommand("/Apps/Bob's \"x\"\\y/cendry-cli", "/usr/local/bin/cendry");
    QCOMPARE(command, QStringLiteral("/bin/mkdir -p '/usr/local/bin' && /bin/ln -sfn "
                                     "'/Apps/Bob'\"'\"'s \"x\"\\y/cendry-cli' '/usr/local/bin/cendry'"));
    // Backslashes are doubled first, then double quotes escaped, then the whole is one string literal.
    QCOMPARE(CLIInstaller::administratorScript(command),
             QStringLiteral("do shell script \"/bin/mkdir -p '/usr/local/bin' && /bin/ln -sfn "
                            "'/Apps/Bob'\\\"'\\\"'s \\\"x\\\"\\\\y/cendry-cli' '/usr/local/bin/cendry'\" "
                            "with administrator privileges"));
}

// No widget is used here, so a QCoreApplication is enough and the tests run without a display.
QTEST_GUILESS_MAIN(TestCLIInstaller)
#include "tst_cliinstaller.moc"
