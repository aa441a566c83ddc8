// The explorer model: history, loading states, scroll requests, the transient status line, and
// the shown file changing on disk.
#include "navigation/explorercontroller.h"

#include "hostilefiles.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

using State = ExplorerController::State;

// Each test builds its own ExplorerController, so no history, status or scroll request carries
// over between tests. Opening a file puts the controller into the loading state at once, while the
// text or a message arrives later through the event loop. Tests therefore either poll with the
// QTRY macros when they expect a result, or call waitForLoads() when they must show that nothing
// more arrives.
class TestExplorerController : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void openLoadsAndFocuses();
    // Qt Test runs a slot once for each row that the slot of the same name ending in _data adds,
    // so the two names must stay paired.
    void sameFileIsRefocused_data();
    void sameFileIsRefocused();
    void goBackRestoresSavedTopLine();
    void messageStates_data();
    void messageStates();
    void supersededLoadIsDropped();
    void resetForgetsEverything();
    void statusAutoClears();
    void panelTitle_data();
    void panelTitle();
    void fileChangesOnDisk_data();
    void fileChangesOnDisk();
    void fileSavedUnchangedChangesNothing();

private:
    QString path(const QString &name) const { return m_folder.filePath(name); }
    static void waitForLoads();
    static QString numberedLines(int count);

    // Filled once by initTestCase() and then only read, so the tests can run in any order. Tests
    // that alter files on disk make their own temporary folder instead.
    QTemporaryDir m_folder;
};

QString TestExplorerController::numberedLines(int count)
{
    QString text;
    for (int line = 1; line <= count; ++line)
        text += QStringLiteral("line %1\n").arg(line);
    return text;
}

void TestExplorerController::initTestCase()
{
    QVERIFY(m_folder.isValid());
    const auto write = [this](const QString &name, const QByteArray &content) {
        QFile file(path(name));
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    };
    QVERIFY(write("a.ts", numberedLines(40).toUtf8()));
    QVERIFY(write("b.ts", "export const b = 1;\n"));
    // The length is passed explicitly because the data ends in three zero bytes; without it
    // QByteArray would stop at the first of them and the file would hold 8 bytes instead of 11.
    QVERIFY(write("binary.dat", QByteArray("\x89PNG\r\n\x1a\n\0\0\0", 11)));
    QFile large(path("large.js"));
    // Resizing gives the file its length without building the content in memory. The expected text
    // in messageStates_data() is computed from the same 6'000'000, so the two must change
    // together.
    QVERIFY(large.open(QIODevice::WriteOnly) && large.resize(6'000'000));
    QVERIFY(QDir().mkpath(path("folder")));
}

// Every load started so far has delivered (or dropped) its result.
void TestExplorerController::waitForLoads()
{
    // The order matters: a worker posts its result to this thread before it ends, so events are
    // processed only after the pool is idle. The other way round, a result posted during the wait
    // would stay undelivered.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

void TestExplorerController::openLoadsAndFocuses()
{
    ExplorerController explorer;
    QList<State> states;
    connect(&explorer, &ExplorerController::stateChanged, this, [&] { states << explorer.state(); });

    explorer.open(path("a.ts"), "src/a.ts", RowRange{10, 12});
    QCOMPARE(explorer.state(), State::loading());
    QCOMPARE(explorer.stack().size(), 1);
    QCOMPARE(explorer.stack().first().focusLineRange, std::optional<RowRange>(RowRange{10, 12}));
    QCOMPARE(explorer.scrollRequest(), std::nullopt); // only once the text is there
    QTRY_COMPARE(explorer.state(), State::makeText(numberedLines(40)));
    // Exactly two changes, so neither the loading state nor the text is announced twice.
    QCOMPARE(states, (QList<State>{State::loading(), State::makeText(numberedLines(40))}));
    // The request leaves three lines of context above the focus: 10 - 3 = 7.
    QCOMPARE(explorer.scrollRequest()->line, 7);
}

void TestExplorerController::sameFileIsRefocused_data()
{
    QTest::addColumn<std::optional<RowRange>>("focus");
    QTest::addColumn<int>("scrollLine"); // 0: no new request

    QTest::newRow("focus 10...12") << std::optional<RowRange>(RowRange{10, 12}) << 7;
    QTest::newRow("focus 2...2") << std::optional<RowRange>(RowRange{2, 2}) << 1;
    QTest::newRow("focus 1...1") << std::optional<RowRange>(RowRange{1, 1}) << 1;
    QTest::newRow("no focus") << std::optional<RowRange>() << 0;
}

void TestExplorerController::sameFileIsRefocused()
{
    QFETCH(std::optional<RowRange>, focus);
    QFETCH(int, scrollLine);

    ExplorerController explorer;
    explorer.open(path("a.ts"), "src/a.ts", RowRange{30, 30});
    QTRY_COMPARE(explorer.state().kind, State::Kind::text);
    const ExplorerController::FileEntry before = explorer.stack().last();
    const std::optional<CodeScrollRequest> previousRequest = explorer.scrollRequest();
    // A lasting status, so that its absence later can only come from the second open, not from a
    // timer.
    explorer.showStatus("Resolving…", false);
    // The spies start after the first load is complete, so they count only what the second open
    // causes.
    QSignalSpy stateSpy(&explorer, &ExplorerController::stateChanged);
    QSignalSpy scrollSpy(&explorer, &ExplorerController::scrollRequestChanged);

    // The same path, spelled differently, is the same file.
    explorer.open(m_folder.path() + "/./x/../a.ts", "other/a.ts", focus);
    // Gives a mistaken reload the time to show up in stateSpy before the count is compared with
    // zero.
    waitForLoads();
    QCOMPARE(explorer.stack().size(), 1);
    const ExplorerController::FileEntry after = explorer.stack().last();
    // The history keeps one entry, but that entry gets a new id, which tells a renewed visit from
    // the earlier one although the URL is equal.
    QVERIFY(after.id != before.id);
    QCOMPARE(after.url, before.url);
    // The display path of the first open stays; the "other/a.ts" given with the second is ignored.
    QCOMPARE(after.displayPath, before.displayPath);
    QCOMPARE(after.focusLineRange, focus);
    QCOMPARE(after.savedTopLine, std::nullopt);
    QCOMPARE(stateSpy.count(), 0); // not reloaded
    QCOMPARE(explorer.status(), std::nullopt);
    if (scrollLine == 0) {
        QCOMPARE(scrollSpy.count(), 0);
        // Without a focus the old request stays as it was, id included, so the view is not moved.
        QCOMPARE(explorer.scrollRequest(), previousRequest);
    } else {
        QCOMPARE(scrollSpy.count(), 1);
        QCOMPARE(explorer.scrollRequest()->line, scrollLine);
        QVERIFY(explorer.scrollRequest()->id != previousRequest->id);
    }
}

void TestExplorerController::goBackRestoresSavedTopLine()
{
    ExplorerController explorer;
    explorer.open(path("a.ts"), "src/a.ts", RowRange{10, 10});
    QTRY_COMPARE(explorer.state().kind, State::Kind::text);

    QSignalSpy stackSpy(&explorer, &ExplorerController::stackChanged);
    explorer.goBack(); // one entry: nothing happens
    QCOMPARE(stackSpy.count(), 0);
    QCOMPARE(explorer.stack().size(), 1);

    explorer.setCurrentTopLine(25);
    explorer.open(path("b.ts"), "src/b.ts");
    QCOMPARE(explorer.stack().size(), 2);
    QCOMPARE(explorer.stack().first().savedTopLine, std::optional<int>(25));
    QTRY_COMPARE(explorer.state(), State::makeText("export const b = 1;\n"));

    explorer.showStatus("Kept", false);
    // The dropdown and the status are both set to show that going back treats them differently: it
    // closes the dropdown but keeps the status, whereas open() clears the status.
    explorer.setReferencesDropdown(SymbolReferencesPresentation{"b", {}, QRectF(1, 2, 3, 4)});
    const QUuid lastRequest = explorer.scrollRequest()->id;
    explorer.goBack();
    QCOMPARE(explorer.stack().size(), 1);
    QCOMPARE(explorer.referencesDropdown(), std::nullopt);
    QCOMPARE(explorer.status(), std::optional<QString>("Kept"));
    // Going back reads the file again rather than showing a kept copy, so the scroll request too
    // must wait for the text.
    QCOMPARE(explorer.state(), State::loading());
    QTRY_COMPARE(explorer.state(), State::makeText(numberedLines(40)));
    // The saved line wins over the entry's own focus (which would scroll to 7).
    QCOMPARE(explorer.scrollRequest()->line, 25);
    QVERIFY(explorer.scrollRequest()->id != lastRequest);
    QCOMPARE(explorer.panelTitle(), QString("a.ts"));
}

void TestExplorerController::messageStates_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("message");

    // The size is formatted with the default locale here as well, so the row holds whatever
    // decimal sign and unit spelling the machine uses.
    QTest::newRow("too large") << "large.js"
                               << QStringLiteral("File is too large to preview (%1).")
                                      .arg(QLocale().formattedDataSize(6'000'000, 1,
                                                                       QLocale::DataSizeSIFormat));
    QTest::newRow("binary") << "binary.dat"
                            << "Binary file — not shown.";
    QTest::newRow("folder") << "folder"
                            << "That reference points at a folder.";
    // Only the beginning is compared, as the reason that follows is not fixed here. The length
    // check in messageStates() makes sure that some reason does follow.
    QTest::newRow("missing") << "missing.ts"
                             << "Can’t read file: ";
}

void TestExplorerController::messageStates()
{
    QFETCH(QString, file);
    QFETCH(QString, message);

    ExplorerController explorer;
    explorer.open(path(file), file, RowRange{5, 5});
    QTRY_COMPARE(explorer.state().kind, State::Kind::message);
    QVERIFY2(explorer.state().text.startsWith(message), qPrintable(explorer.state().text));
    QVERIFY(explorer.state().text.size() > QStringLiteral("Can’t read file: ").size());
    QCOMPARE(explorer.scrollRequest(), std::nullopt);
    QCOMPARE(explorer.stack().size(), 1); // the entry stays, so going back still works
}

void TestExplorerController::supersededLoadIsDropped()
{
    ExplorerController explorer;
    QList<State> states;
    connect(&explorer, &ExplorerController::stateChanged, this, [&] { states << explorer.state(); });

    explorer.open(path("a.ts"), "src/a.ts");
    explorer.open(path("b.ts"), "src/b.ts");
    waitForLoads();
    // Loading appears once although two files were opened: the second open finds the state already
    // loading, so nothing changes. The text of a.ts must not appear, even if its load finishes
    // last.
    QCOMPARE(states, (QList<State>{State::loading(), State::makeText("export const b = 1;\n")}));

    explorer.open(path("a.ts"), "src/a.ts");
    // Resetting must also disown the load in progress; otherwise the text of a.ts would replace
    // the empty state once the events are processed.
    explorer.reset();
    waitForLoads();
    QCOMPARE(explorer.state(), State::empty());
}

void TestExplorerController::resetForgetsEverything()
{
    ExplorerController explorer;
    explorer.open(path("a.ts"), "src/a.ts");
    explorer.open(path("b.ts"), "src/b.ts");
    QTRY_COMPARE(explorer.state().kind, State::Kind::text);
    explorer.setCurrentTopLine(9);
    explorer.showStatus("Resolving…", false);
    explorer.setReferencesDropdown(SymbolReferencesPresentation{"x", {}, QRectF()});

    explorer.reset();
    QCOMPARE(explorer.stack(), QList<ExplorerController::FileEntry>{});
    QCOMPARE(explorer.state(), State::empty());
    QCOMPARE(explorer.status(), std::nullopt);
    QCOMPARE(explorer.referencesDropdown(), std::nullopt);
    // The top line is the one value here that outlives a reset; the history, state, status and
    // dropdown all go.
    QCOMPARE(explorer.currentTopLine(), 9);
    QCOMPARE(explorer.currentFileEntry(), std::nullopt);
    QCOMPARE(explorer.panelTitle(), QString("Explorer"));
}

void TestExplorerController::statusAutoClears()
{
    // Short stand-ins for 2.8 s.
    const int interval = 600;
    ExplorerController explorer;
    explorer.setStatusClearInterval(interval);
    QSignalSpy statusSpy(&explorer, &ExplorerController::statusChanged);

    explorer.showStatus("First", true);
    // Time passes without events, so the first status cannot clear meanwhile however long the
    // machine takes; its clear would be due a third of the interval after the second is shown.
    QTest::qSleep(interval * 2 / 3);
    QElapsedTimer sinceSecond;
    sinceSecond.start();
    explorer.showStatus("Second", true); // restarts the clock
    QCOMPARE(explorer.status(), std::optional<QString>("Second"));
    QTRY_COMPARE_WITH_TIMEOUT(explorer.status(), std::nullopt, 20'000);
    // Only a lower bound, less the 5 % a coarse timer may fire early: a busy machine can clear it
    // later, never earlier.
    QVERIFY2(sinceSecond.elapsed() >= interval * 9 / 10, qPrintable(QString::number(sinceSecond.elapsed())));
    // One change each for "First", "Second" and the single clear; a clear left over from the first
    // status would make a fourth or come too early.
    QCOMPARE(statusSpy.count(), 3);

    explorer.showStatus("Cleared", true);
    explorer.showStatus("Lasting", false); // cancels the pending clear
    // Waits 900 ms, well past the 600 ms after which "Cleared" would have gone, so a timer still
    // running would have removed the lasting status by now.
    QTest::qWait(interval * 3 / 2);
    QCOMPARE(explorer.status(), std::optional<QString>("Lasting"));

    explorer.showStatus("Opening clears it", true);
    explorer.open(path("b.ts"), "b.ts");
    QCOMPARE(explorer.status(), std::nullopt);
    explorer.showStatus("Not cleared by the earlier timer", false);
    QTest::qWait(interval * 3 / 2);
    QCOMPARE(explorer.status(), std::optional<QString>("Not cleared by the earlier timer"));
}

void TestExplorerController::panelTitle_data()
{
    QTest::addColumn<QString>("displayPath");
    QTest::addColumn<QString>("title");

    QTest::newRow("folders") << "src/navigation/deep/file.ts"
                             << "file.ts";
    QTest::newRow("file name alone") << "file.ts"
                                     << "file.ts";
}

void TestExplorerController::panelTitle()
{
    QFETCH(QString, displayPath);
    QFETCH(QString, title);

    ExplorerController explorer;
    QCOMPARE(explorer.panelTitle(), QString("Explorer"));
    // The file opened is b.ts in both rows, which shows that the title comes from the display path
    // and not from the file's own name. It is right at once, before the text is loaded.
    explorer.open(path("b.ts"), displayPath);
    QCOMPARE(explorer.panelTitle(), title);
    waitForLoads();
}

namespace {

// Empties and rewrites the existing file, so its identity on disk stays the same, unlike with
// replaceFile(), and a reader may briefly see it empty or half written.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// As editors save: a new file renamed over the old one.
bool replaceFile(const QString &path, const QByteArray &content)
{
    // The temporary file lies beside the target because rename() cannot move a file from one file
    // system to another.
    const QString temporary = path + ".saving";
    return writeFile(temporary, content)
           && ::rename(QFile::encodeName(temporary), QFile::encodeName(path)) == 0;
}

QByteArray lines(int count, const QList<std::pair<int, QByteArray>> &replaced = {})
{
    QByteArray text;
    for (int line = 1; line <= count; ++line) {
        const auto it = std::find_if(replaced.cbegin(), replaced.cend(),
                                     [line](const auto &pair) { return pair.first == line; });
        text += it == replaced.cend() ? QByteArray("line ") + QByteArray::number(line) + "\n" : it->second;
    }
    return text;
}

} // namespace

void TestExplorerController::fileChangesOnDisk_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("shown"); // "text:" followed by the text, or the message
    // A RowEdit here reads as first line, number of old lines, number of new lines. Neither number
    // is zero in these rows: a pure insertion or removal also takes in the unchanged line before
    // it.
    QTest::addColumn<std::optional<RowEdit>>("edit");
    QTest::addColumn<RowRange>("focus");

    const QByteArray fifth = lines(30, {{5, "line five\n"}});
    QTest::newRow("changed in place")
        << "in place"
        << "text:" + QString(fifth) << std::optional(RowEdit{5, 1, 1}) << RowRange{20, 21};
    const QByteArray added = lines(30, {{4, "line 4\nnew a\nnew b\nnew c\n"}});
    QTest::newRow("lines added above the focus, saved by renaming")
        << "rename added"
        << "text:" + QString(added) << std::optional(RowEdit{4, 1, 4}) << RowRange{23, 24};
    const QByteArray around = lines(30, {{4, "line 4\nnew a\nnew b\nnew c\n"}, {28, "line 28 changed\n"}});
    QTest::newRow("lines added above the focus and one changed below it")
        << "in place around"
        << "text:" + QString(around) << std::optional(RowEdit{5, 24, 27}) << RowRange{23, 24};
    const QByteArray removed = lines(30, {{25, ""}, {26, ""}});
    QTest::newRow("lines taken away below the focus")
        << "in place removed"
        << "text:" + QString(removed) << std::optional(RowEdit{24, 3, 1}) << RowRange{20, 21};
    QTest::newRow("deleted") << "delete"
                             << "Can’t read file: The file doesn’t exist." << std::optional<RowEdit>()
                             << RowRange{20, 21};
    // The edit is relative to the text shown before the deletion, even though a message was shown
    // in between.
    QTest::newRow("deleted, then written again")
        << "delete, write"
        << "text:" + QString(fifth) << std::optional(RowEdit{5, 1, 1}) << RowRange{20, 21};
    // Opening a FIFO for reading blocks until something writes to it, so the load has to recognise
    // one without waiting on it.
    QTest::newRow("replaced by a FIFO")
        << "fifo"
        << "Can’t read file: This is not a regular file." << std::optional<RowEdit>() << RowRange{20, 21};
    QTest::newRow("replaced by a folder")
        << "folder"
        << "That reference points at a folder." << std::optional<RowEdit>() << RowRange{20, 21};
    // All 30 lines give way to one. The focused lines have no counterpart in the new text, and the
    // focus keeps its numbers even though they lie past the end.
    QTest::newRow("replaced by a link to another file")
        << "link"
        << "text:other\n"
        << std::optional(RowEdit{1, 30, 1}) << RowRange{20, 21};
}

void TestExplorerController::fileChangesOnDisk()
{
    QFETCH(QString, change);
    QFETCH(QString, shown);
    QFETCH(std::optional<RowEdit>, edit);
    QFETCH(RowRange, focus);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString file = folder.filePath("shown.ts");
    QVERIFY(writeFile(file, lines(30)));
    QVERIFY(writeFile(folder.filePath("other.ts"), "other\n"));
    ExplorerController explorer;
    // Shortens the watcher's delays before the file is opened, so that each row finishes quickly.
    explorer.fileWatcher().setTimingForTesting(std::chrono::milliseconds(20), std::chrono::milliseconds(200));
    explorer.open(file, "shown.ts", RowRange{20, 21});
    QTRY_COMPARE(explorer.state(), State::makeText(lines(30)));
    QCOMPARE(explorer.textEdit(), std::nullopt);
    // The change must not happen before the file is watched, or it could go unnoticed and the test
    // would wait in vain.
    QTRY_VERIFY(!explorer.fileWatcher().watchedPaths().isEmpty());

    if (change == "in place")
        QVERIFY(writeFile(file, lines(30, {{5, "line five\n"}})));
    else if (change == "rename added")
        QVERIFY(replaceFile(file, lines(30, {{4, "line 4\nnew a\nnew b\nnew c\n"}})));
    else if (change == "in place around")
        QVERIFY(
            writeFile(file, lines(30, {{4, "line 4\nnew a\nnew b\nnew c\n"}, {28, "line 28 changed\n"}})));
    else if (change == "in place removed")
        QVERIFY(writeFile(file, lines(30, {{25, ""}, {26, ""}})));
    else if (change.startsWith("delete"))
        QVERIFY(QFile::remove(file));
    else if (change == "fifo")
        QVERIFY(QFile::remove(file) && HostileFiles::makeFifo(file));
    else if (change == "folder")
        QVERIFY(QFile::remove(file) && QDir().mkdir(file));
    else if (change == "link")
        QVERIFY(QFile::remove(file) && HostileFiles::makeLink(folder.filePath("other.ts"), file));
    // The deletion has to be seen on its own first. Writing the file straight away could merge
    // both steps into one change, and the message state would never be passed through.
    if (change == "delete, write") {
        QTRY_COMPARE(explorer.state().kind, State::Kind::message);
        QVERIFY(writeFile(file, lines(30, {{5, "line five\n"}})));
    }

    const State expected = shown.startsWith("text:") ? State::makeText(shown.mid(5)) : State::message(shown);
    QTRY_COMPARE(explorer.state(), expected);
    // Compared without waiting, so the edit and the moved focus must already be in place once the
    // new state can be seen. The reload also updates the current entry instead of adding one.
    QCOMPARE(explorer.textEdit(), edit);
    QCOMPARE(explorer.stack().size(), 1);
    QCOMPARE(explorer.currentFileEntry()->focusLineRange, std::optional(focus));
}

void TestExplorerController::fileSavedUnchangedChangesNothing()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString file = folder.filePath("shown.ts");
    QVERIFY(writeFile(file, lines(30)));
    ExplorerController explorer;
    explorer.fileWatcher().setTimingForTesting(std::chrono::milliseconds(20), std::chrono::milliseconds(200));
    explorer.open(file, "shown.ts");
    QTRY_COMPARE(explorer.state(), State::makeText(lines(30)));
    QSignalSpy states(&explorer, &ExplorerController::stateChanged);
    QSignalSpy stacks(&explorer, &ExplorerController::stackChanged);
    QSignalSpy seen(&explorer.fileWatcher(), &RepositoryWatcher::changed);
    QVERIFY(replaceFile(file, lines(30)));
    // Proves that the watcher noticed the save. Without this, the zero counts below would also
    // hold if the change had simply been missed.
    QTRY_VERIFY(seen.count() > 0);
    waitForLoads();
    QCOMPARE(states.count(), 0);
    QCOMPARE(stacks.count(), 0);
}

// Supplies the application object whose event loop delivers timers, file changes and load results.
// The moc file is included below because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_MAIN(TestExplorerController)
#include "tst_explorercontroller.moc"
