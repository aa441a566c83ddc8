// Finding node and tsserver.js in temporary folder trees.
#include "navigation/tsserver.h"
#include "process/nodelocator.h"
#include "scopedenvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Nested folder names that put a project on either side of the search depth: from d11 the folder
// above d1 is still reached, from d12 it no longer is.
const QString twelveFolders = QStringLiteral("d1/d2/d3/d4/d5/d6/d7/d8/d9/d10/d11/d12");
const QString tsserverPath = QStringLiteral("node_modules/typescript/lib/tsserver.js");

// Makes missing parent folders first, so a row can name a deep file without listing its folders. A
// false return stops the calling test through QVERIFY.
bool createFile(const QString &path, bool executable)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("#!/bin/sh\n");
    file.close();
    // The execute bits are added to the permissions the file already has. Without them the file
    // serves as a plain file named node, which a search has to skip.
    if (executable)
        return file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    return true;
}

// Rows name paths relative to the temporary root; "" means none.
QString relativeResult(const QTemporaryDir &root, const std::optional<QString> &path)
{
    // A null QString compares equal to the "" in a row's expected column, so a missing result
    // needs no special case.
    if (!path)
        return QString();
    // Results are compared with the resolved root, since the temporary folder itself may lie
    // behind a symbolic link. The closing slash keeps a sibling folder whose name merely starts
    // the same from matching.
    const QString base = QDir(root.path()).canonicalPath() + "/";
    // A result elsewhere keeps its full path behind "outside: ", so a failed comparison shows
    // which file was really found.
    return path->startsWith(base) ? path->mid(base.size()) : "outside: " + *path;
}

// Tests that depend on the home folder, or on node being absent, skip when this is true: a real
// installation could be returned instead of the prepared one.
bool systemNodeOutsidePath()
{
    return QFileInfo("/opt/homebrew/bin/node").isExecutable()
           || QFileInfo("/usr/local/bin/node").isExecutable();
}

} // namespace

// Qt Test runs the private slots in declared order and feeds each one from its _data partner. The
// last test expects the process-wide lookup to start empty and leaves it holding a path to a
// removed file, so no earlier test may use that lookup.
class TestTSToolchain : public QObject {
    Q_OBJECT

private slots:
    void findNode_data();
    void findNode();
    void findTSServer_data();
    void findTSServer();
    void discoverWithHomebrewNode();
    void lookupKeepsWhatItFound_data();
    void lookupKeepsWhatItFound();
    void applicationNodeIsLookedUpAgainAfterAFailure();
};

void TestTSToolchain::findNode_data()
{
    QTest::addColumn<QStringList>("executables");
    QTest::addColumn<QStringList>("plainFiles");
    QTest::addColumn<QString>("path"); // {root} is replaced; "<unset>" leaves PATH out
    QTest::addColumn<QString>("expected");

    // b/node wins although a/node exists too, because b comes first in PATH. The empty entries and
    // the missing folder before it yield nothing.
    QTest::newRow("PATH in order, empty entries dropped")
        << QStringList{"a/node", "b/node"} << QStringList{} << "::{root}/missing::{root}/b:{root}/a"
        << "b/node";
    // b/node/readme makes b/node a folder. Folders normally carry execute bits, so a check of
    // permissions alone would accept it.
    QTest::newRow("non-executable file and folder named node are skipped")
        << QStringList{"c/node"} << QStringList{"a/node", "b/node/readme"} << "{root}/a:{root}/b:{root}/c"
        << "c/node";
    QTest::newRow("PATH before the home installations")
        << QStringList{"p/node", "home/.volta/bin/node"} << QStringList{} << "{root}/p"
        << "p/node";
    QTest::newRow("volta before nvm")
        << QStringList{"home/.volta/bin/node", "home/.nvm/versions/node/v22.1.0/bin/node"} << QStringList{}
        << "<unset>"
        << "home/.volta/bin/node";
    // Plain string order puts "9.0.0" above "22.1.0" because '9' sorts after '2'. Sorting by
    // version number would make this row fail.
    QTest::newRow("nvm versions in descending plain string order")
        << QStringList{"home/.nvm/versions/node/20.11.1/bin/node", "home/.nvm/versions/node/22.1.0/bin/node",
                       "home/.nvm/versions/node/9.0.0/bin/node"}
        << QStringList{} << ""
        << "home/.nvm/versions/node/9.0.0/bin/node";
    // Both higher names are tried first: v23.0.0 is a plain file and v22.1.0 has only npm in its
    // bin folder.
    QTest::newRow("a later version without node falls through to the next")
        << QStringList{"home/.nvm/versions/node/v20.11.1/bin/node"}
        << QStringList{"home/.nvm/versions/node/v22.1.0/bin/npm", "home/.nvm/versions/node/v23.0.0"} << ""
        << "home/.nvm/versions/node/v20.11.1/bin/node";
    // "zz" sorts after "v1.0.0", yet nvm wins: the places are searched one after the other, not
    // merged and sorted by name.
    QTest::newRow("nvm before .local")
        << QStringList{"home/.local/zz/bin/node", "home/.nvm/versions/node/v1.0.0/bin/node"} << QStringList{}
        << ""
        << "home/.nvm/versions/node/v1.0.0/bin/node";
    QTest::newRow(".local items, hidden ones too")
        << QStringList{"home/.local/.node/bin/node"} << QStringList{"home/.local/share/x"} << ""
        << "home/.local/.node/bin/node";
    // Here the folder that should list the nvm versions is itself a plain file, which must give no
    // result.
    QTest::newRow("nowhere") << QStringList{} << QStringList{"home/.nvm/versions/node"} << ""
                             << "";
}

void TestTSToolchain::findNode()
{
    QFETCH(QStringList, executables);
    QFETCH(QStringList, plainFiles);
    QFETCH(QString, path);
    QFETCH(QString, expected);

    // Rows with {root} in PATH find their node there, before other places matter. The others rely
    // on the home folder or on finding nothing.
    if (!path.contains("{root}") && systemNodeOutsidePath())
        QSKIP("node is installed in /opt/homebrew/bin or /usr/local/bin, which are always searched");
    QTemporaryDir root;
    QVERIFY(root.isValid());
    for (const QString &file : executables)
        QVERIFY(createFile(root.filePath(file), true));
    for (const QString &file : plainFiles)
        QVERIFY(createFile(root.filePath(file), false));
    // The folder has to exist even in rows that put nothing in it, because canonicalPath() returns
    // an empty string for a missing path.
    QVERIFY(QDir().mkpath(root.filePath("home")));

    QProcessEnvironment environment;
    // "<unset>" and "" are different inputs: the first leaves the variable out, the second sets it
    // to an empty value.
    if (path != "<unset>")
        environment.insert("PATH", QString(path).replace("{root}", QDir(root.path()).canonicalPath()));
    const auto node = TSServer::findNode(environment, QDir(root.filePath("home")).canonicalPath());
    QCOMPARE(relativeResult(root, node), expected);
}

void TestTSToolchain::findTSServer_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("link"); // "link=target", both relative
    QTest::addColumn<QString>("project");
    QTest::addColumn<QString>("expected");

    // section() includes both ends, so fields 0 to 10 are the eleven names d1 to d11.
    const QString eleven = twelveFolders.section('/', 0, 10);
    const QString global = "global/lib/" + tsserverPath;
    QTest::newRow("in the project") << QStringList{"w/" + tsserverPath, global} << ""
                                    << "w"
                                    << "w/" + tsserverPath;
    QTest::newRow("eleven levels below") << QStringList{"w/" + tsserverPath} << ""
                                         << "w/" + eleven << "w/" + tsserverPath;
    // One level deeper than the row above, the copy in w is out of reach and the one beside the
    // global node is taken.
    QTest::newRow("twelve levels below, only the global installation")
        << QStringList{"w/" + tsserverPath, global} << ""
        << "w/" + twelveFolders << global;
    QTest::newRow("twelve levels below, no global installation") << QStringList{"w/" + tsserverPath} << ""
                                                                 << "w/" + twelveFolders << "";
    QTest::newRow("nearest ancestor wins") << QStringList{"w/" + tsserverPath, "w/d1/" + tsserverPath} << ""
                                           << "w/d1/d2"
                                           << "w/d1/" + tsserverPath;
    // The parents of elsewhere/p hold no TypeScript. Only climbing from the link's target,
    // w/d1/d2, leads to the copy in w. The file x is there to create that target folder.
    QTest::newRow("symbolic link to the project is resolved first")
        << QStringList{"w/" + tsserverPath, "w/d1/d2/x"} << "elsewhere/p=w/d1/d2"
        << "elsewhere/p"
        << "w/" + tsserverPath;
}

void TestTSToolchain::findTSServer()
{
    QFETCH(QStringList, files);
    QFETCH(QString, link);
    QFETCH(QString, project);
    QFETCH(QString, expected);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    for (const QString &file : files)
        QVERIFY(createFile(root.filePath(file), false));
    // The link is made before the project folder below. In the other order mkpath would create a
    // real folder at elsewhere/p and the link could not take its name.
    if (!link.isEmpty()) {
        const QString linkPath = root.filePath(link.section('=', 0, 0));
        QVERIFY(QDir().mkpath(QFileInfo(linkPath).absolutePath()));
        QVERIFY(QFile::link(root.filePath(link.section('=', 1)), linkPath));
    }
    QVERIFY(QDir().mkpath(root.filePath(project)));
    // node exists in each row, so a row that expects no result lacks only the global TypeScript,
    // not the node whose prefix is searched.
    QVERIFY(createFile(root.filePath("global/bin/node"), true));

    const auto tsserver = TSServer::findTSServer(root.filePath(project), root.filePath("global/bin/node"));
    QCOMPARE(relativeResult(root, tsserver), expected);
}

void TestTSToolchain::discoverWithHomebrewNode()
{
    // node found on PATH in a Homebrew-style prefix: the global TypeScript is in that prefix.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QVERIFY(createFile(root.filePath("homebrew/bin/node"), true));
    QVERIFY(QDir().mkpath(root.filePath("project")));
    const QString base = QDir(root.path()).canonicalPath();
    QProcessEnvironment environment;
    environment.insert("PATH", base + "/homebrew/bin");

    // node alone is not enough: without a tsserver.js the whole toolchain is missing, not half
    // filled.
    QCOMPARE(TSServer::discoverToolchain(root.filePath("project"), environment), std::nullopt);

    // The same request succeeds once the file exists, so the failure above must not be remembered.
    // The parentheses around the expected value keep the macro from splitting it at the comma.
    QVERIFY(createFile(root.filePath("homebrew/lib/" + tsserverPath), false));
    QCOMPARE(TSServer::discoverToolchain(root.filePath("project"), environment),
             (TSServer::Toolchain{base + "/homebrew/bin/node", base + "/homebrew/lib/" + tsserverPath}));
}

void TestTSToolchain::lookupKeepsWhatItFound_data()
{
    QTest::addColumn<QString>("first");  // what the first search finds; "" none
    QTest::addColumn<QString>("second"); // what a search finds from then on
    QTest::addColumn<int>("laterMs");    // when the second request comes
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("searches");

    // An hour later a new search would find nothing, so getting /a/node with a count of 1 shows
    // that the first answer was kept.
    QTest::newRow("found is kept") << "/a/node"
                                   << "" << 3'600'000 << "/a/node" << 1;
    // 999 ms here and 1000 ms in the next row enclose the retry interval: a miss still stands just
    // before it ends, and a request exactly at its end searches again.
    QTest::newRow("not found stands for a moment") << ""
                                                   << "/b/node" << 999 << "" << 1;
    QTest::newRow("not found is searched again after the interval") << ""
                                                                    << "/b/node" << 1000 << "/b/node" << 2;
    QTest::newRow("still not found") << ""
                                     << "" << 5000 << "" << 2;
}

void TestTSToolchain::lookupKeepsWhatItFound()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(int, laterMs);
    QFETCH(QString, expected);
    QFETCH(int, searches);

    const auto start = std::chrono::steady_clock::now();
    // The lookup reads this variable as its clock, so an hour passes by assignment and the test
    // never sleeps.
    auto now = start;
    int searched = 0;
    const auto found = [](const QString &path) {
        return path.isEmpty() ? std::nullopt : std::optional(path);
    };
    // The first search gives one answer and later ones the other, while the counter records how
    // many ran. The lambdas hold references, so these variables are declared before the lookup and
    // outlive it.
    NodeLocator::Lookup lookup([&] { return found(searched++ == 0 ? first : second); },
                               NodeLocator::retryInterval, [&] { return now; });
    QCOMPARE(lookup.node(), found(first));
    QCOMPARE(lookup.node(), found(first)); // at once: no second search either way
    now = start + std::chrono::milliseconds(laterMs);
    QCOMPARE(lookup.node(), found(expected));
    // The count tells a kept miss from a repeated one: "still not found" gives the same empty
    // answer but needs two searches.
    QCOMPARE(searched, searches);
}

void TestTSToolchain::applicationNodeIsLookedUpAgainAfterAFailure()
{
    if (systemNodeOutsidePath())
        QSKIP("node is installed in /opt/homebrew/bin or /usr/local/bin, which are always searched");
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString base = QDir(root.path()).canonicalPath();
    QVERIFY(QDir().mkpath(base + "/bin"));
    QVERIFY(QDir().mkpath(base + "/home"));
    ScopedEnvironment environment;
    environment.set("PATH", QFile::encodeName(base + "/bin"));
    // The lookup below is given no home folder, so HOME points to an empty one to keep the user's
    // own installations out of the result.
    environment.set("HOME", QFile::encodeName(base + "/home"));
    const auto applicationNode = [] { return TSServer::findNode(QProcessEnvironment::systemEnvironment()); };

    // This process's first search: nothing there.
    QCOMPARE(applicationNode(), std::nullopt);
    // Installed while the application runs: found without a restart.
    QVERIFY(createFile(base + "/bin/node", true));
    // The miss above stands until the retry interval has passed, so the first polls may still
    // return nothing. The macro repeats the call until it matches or ten seconds are over.
    QTRY_COMPARE_WITH_TIMEOUT(applicationNode(), std::optional(base + "/bin/node"), 10'000);
    // Once found it is kept (a request does not search again).
    QVERIFY(QFile::remove(base + "/bin/node"));
    QCOMPARE(applicationNode(), std::optional(base + "/bin/node"));
}

QTEST_GUILESS_MAIN(TestTSToolchain)
#include "tst_tstoolchain.moc"
