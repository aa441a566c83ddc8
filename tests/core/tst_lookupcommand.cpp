// cendry-cli lookup, run as a program against a project whose TypeScript is the fake service.
#include "clirun.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The macro must expand to a string literal, because it is joined to the rest of the path at
// compile time.
const QString fakeService = QStringLiteral(CENDRY_TEST_DATA_DIR "/tsfake/fakeservice.js");

} // namespace

// Runs the built program once for each row and compares its output, standard error and exit code.
// The rows share the folders and files that initTestCase() makes once, so no row may depend on
// changing them.
class TestLookupCommand : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void lookup_data();
    void lookup();

private:
    // Removes the folder and all that was made in it when the test object is destroyed.
    QTemporaryDir m_folder;
    QString m_project; // has the fake service as its TypeScript
    QString m_bare;    // has no TypeScript
};

void TestLookupCommand::initTestCase()
{
    // A skip in initTestCase() skips all the rows too, so a build without the program does not
    // fail here.
    if (!QFileInfo(cliPath()).isExecutable())
        QSKIP("cendry-cli is not built");
    QVERIFY(m_folder.isValid());
    // Resolves links in the path of the temporary folder, since expected output is built from it
    // and compared as text; on macOS, for one, that folder is commonly reached through a link.
    const QString root = QDir(m_folder.path()).canonicalPath();
    m_project = root + "/project";
    m_bare = root + "/bare";
    // QFile::link() makes only the link, so its folder must be there first.
    QVERIFY(QDir().mkpath(m_project + "/node_modules/typescript/lib"));
    QVERIFY(QFile::link(fakeService, m_project + "/node_modules/typescript/lib/tsserver.js"));
    QVERIFY(QDir().mkpath(m_bare));
    // A repository inside the project's folder: the package above its root is not its own.
    QVERIFY(QDir().mkpath(m_project + "/repo/.git"));
    for (const QString &file : {m_project + "/notes.txt", m_bare + "/b.ts", m_project + "/repo/c.ts"}) {
        QFile created(file);
        QVERIFY(created.open(QIODevice::WriteOnly));
    }
    // Long enough for every position asked about; its second line is what the fake service
    // gives as a reference's line text when it has none.
    for (const QString &file : {m_project + "/a.ts", m_project + "/we\nird.ts"}) {
        // Goes out of scope at the end of each turn, which closes the file and writes out its
        // bytes before any row runs.
        QFile created(file);
        QVERIFY(created.open(QIODevice::WriteOnly));
        created.write("function fake() {}\n\tfake();\nfake();\n");
    }
    // Lines broken as the service breaks them, and characters that take two UTF-16 units.
    QFile breaks(m_project + "/breaks.ts");
    QVERIFY(breaks.open(QIODevice::WriteOnly));
    // Four lines: "a" ended by CR LF, "b" by a lone CR, "c" by U+2028, and two emoji with no line
    // break after them. The emoji take four UTF-16 units, so the last line ends at column 5.
    breaks.write("a\r\nb\rc\xe2\x80\xa8\xf0\x9f\x98\x80\xf0\x9f\x98\x80");
    // A line that would colour the terminal, ring its bell and rewrite itself, if printed raw.
    QFile hostile(m_project + "/hostile.ts");
    QVERIFY(hostile.open(QIODevice::WriteOnly));
    // The bytes c2 9b are U+009B, a control character beyond ASCII. The doubled backslash puts a
    // backslash and an "n" in the file, which are plain code and not a line break.
    hostile.write("const a = 1;\n\tsay(\"\x1b[31mred\x07\rover\x7f\xc2\x9b\\n\");\n");
}

void TestLookupCommand::lookup_data()
{
    QTest::addColumn<QStringList>("arguments"); // {project} and {bare} are replaced
    QTest::addColumn<QString>("workingDirectory");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output"); // JSON is compared as JSON
    QTest::addColumn<QString>("error");  // a prefix of standard error

    QTest::newRow("definition as text, root from the working folder")
        << QStringList{"--definition", "a.ts", "3", "5"} << "{project}" << 0
        << "{project}/a.ts:3:5 (to line 4)\n"
        << "";
    // Started from "/", so the project can be found only through --root and the full path of the
    // file.
    QTest::newRow("definition as JSON")
        << QStringList{"--json", "--definition", "--root", "{project}", "{project}/a.ts", "3", "5"} << "/"
        << 0 << R"([{"file": "{project}/a.ts", "line": 3, "offset": 5, "endLine": 4}])"
        << "";
    QTest::newRow("references as text") << QStringList{"--references", "a.ts", "2", "9"} << "{project}" << 0
                                        << "fake — 1 place\n{project}/a.ts:2:9: fake();  [definition]\n"
                                        << "";
    // The tab before "fake();" in the file is not part of the line text given back.
    QTest::newRow("references as JSON") << QStringList{"--references", "--json", "a.ts", "2", "9"}
                                        << "{project}" << 0 << R"({"symbolName": "fake", "references": [
               {"file": "{project}/a.ts", "line": 2, "offset": 9, "lineText": "fake();", "isDefinition": true}]})"
                                        << "";
    // Its control characters escaped as in names; the tab, quotes and backslashes are code.
    QTest::newRow("line text escaped")
        << QStringList{"--references", "hostile.ts", "2", "2"} << "{project}" << 0
        << "fake — 1 place\n{project}/hostile.ts:2:2: "
           "say(\"\\033[31mred\\a\\rover\\177\\302\\233\\n\");  [definition]\n"
        << "";
    QTest::newRow("line text exact in JSON")
        << QStringList{"--references", "--json", "hostile.ts", "2", "2"} << "{project}" << 0
        << R"({"symbolName": "fake", "references": [{"file": "{project}/hostile.ts", "line": 2, "offset": 2,
               "lineText": "say(\"\u001b[31mred\u0007\rover\u007f\u009b\\n\");", "isDefinition": true}]})"
        << "";
    // Exit code 1 stands for a well-formed question that cannot be answered, because of the kind
    // of file or a missing service. The rows with 2 have arguments that cannot be used as given.
    QTest::newRow("file that is not TypeScript or JavaScript")
        << QStringList{"--definition", "notes.txt", "1", "1"} << "{project}" << 1 << ""
        << "Definitions are available for TypeScript/JavaScript files.\n";
    QTest::newRow("no TypeScript for the root")
        << QStringList{"--definition", "b.ts", "1", "1"} << "{bare}" << 1 << ""
        << "TypeScript service not found — needs node and typescript (npm i -D typescript).\n";
    QTest::newRow("no TypeScript above the repository root")
        << QStringList{"--definition", "c.ts", "1", "1"} << "{project}/repo" << 1 << ""
        << "TypeScript service not found — needs node and typescript (npm i -D typescript).\n";
    // A raw line feed in the name would split the result over two lines, so the name is put in
    // quotes with the line feed shown as \n.
    QTest::newRow("file name quoted in text")
        << QStringList{"--definition", "we\nird.ts", "3", "5"} << "{project}" << 0
        << "\"{project}/we\\nird.ts\":3:5 (to line 4)\n"
        << "";
    QTest::newRow("neither --definition nor --references")
        << QStringList{"a.ts", "1", "1"} << "{project}" << 2 << ""
        << "cendry: give --definition or --references";
    QTest::newRow("both kinds") << QStringList{"--definition", "--references", "a.ts", "1", "1"}
                                << "{project}" << 2 << ""
                                << "cendry: give one of";
    QTest::newRow("line zero") << QStringList{"--definition", "a.ts", "0", "1"} << "{project}" << 2 << ""
                               << "cendry: LINE and COLUMN must be positive numbers";
    QTest::newRow("line past the end")
        << QStringList{"--definition", "a.ts", "5", "1"} << "{project}" << 2 << ""
        << "cendry: line 5 is past the end of a.ts, which has 3 lines\n";
    // The tab counts as one column. With the seven characters of "fake();" it fills columns 1 to
    // 8, and column 9 is the place after the last character.
    QTest::newRow("column past the end of the line")
        << QStringList{"--references", "a.ts", "2", "10"} << "{project}" << 2 << ""
        << "cendry: column 10 is past the end of line 2 of a.ts, which ends at column 9\n";
    QTest::newRow("end of the last line") << QStringList{"--definition", "a.ts", "4", "1"} << "{project}" << 0
                                          << "{project}/a.ts:4:1 (to line 5)\n"
                                          << "";
    QTest::newRow("last column of a line") << QStringList{"--definition", "a.ts", "2", "9"} << "{project}"
                                           << 0 << "{project}/a.ts:2:9 (to line 3)\n"
                                           << "";
    QTest::newRow("carriage return and line separator break lines")
        << QStringList{"--definition", "breaks.ts", "4", "5"} << "{project}" << 0
        << "{project}/breaks.ts:4:5 (to line 5)\n"
        << "";
    // Counted in whole characters the line would end at column 3, and counted in UTF-8 bytes at
    // column 9.
    QTest::newRow("columns count UTF-16 units")
        << QStringList{"--definition", "breaks.ts", "4", "6"} << "{project}" << 2 << ""
        << "cendry: column 6 is past the end of line 4 of breaks.ts, which ends at column 5\n";
    // Without a final line break there is no empty line after the last one to ask about, unlike in
    // a.ts.
    QTest::newRow("line past the end of a file without a final line break")
        << QStringList{"--definition", "breaks.ts", "5", "1"} << "{project}" << 2 << ""
        << "cendry: line 5 is past the end of breaks.ts, which has 4 lines\n";
    QTest::newRow("missing file") << QStringList{"--definition", "gone.ts", "1", "1"} << "{project}" << 2
                                  << ""
                                  << "cendry: no such file: gone.ts";
    // The file a.ts does exist in the working folder, so what is refused here is the root.
    QTest::newRow("missing root") << QStringList{"--definition", "--root", "{project}/gone", "a.ts", "1", "1"}
                                  << "{project}" << 2 << ""
                                  << "cendry: no such folder:";
}

void TestLookupCommand::lookup()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, workingDirectory);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(QString, error);

    // Takes its text by value because replace() changes the string in place. The real paths are
    // known only once initTestCase() has run, so the rows carry placeholders for them.
    const auto place = [this](QString text) {
        return text.replace("{project}", m_project).replace("{bare}", m_bare);
    };
    for (QString &argument : arguments)
        argument = place(argument);
    // Only node's folder on PATH, and a home without node installations, so that nothing
    // outside the temporary folders can supply a TypeScript service.
    QProcessEnvironment environment;
    // findExecutable() searches the PATH of this test itself; the program is then given just the
    // folder that holds node.
    environment.insert("PATH", QFileInfo(QStandardPaths::findExecutable("node")).absolutePath());
    environment.insert("HOME", m_folder.path());
    const CliRun run = runCli(QStringLiteral("lookup"), arguments, place(workingDirectory), environment);
    const QString standardOutput = QString::fromUtf8(run.out);
    const QString standardError = run.errText();

    // A row without an expected error demands that standard error is empty. Otherwise the
    // beginning is enough, so a row need not repeat all that follows the message.
    if (error.isEmpty())
        QCOMPARE(standardError, QString());
    else
        QVERIFY2(standardError.startsWith(place(error)), qPrintable(standardError));
    if (output.startsWith('[') || output.startsWith('{'))
        QCOMPARE(QJsonDocument::fromJson(standardOutput.toUtf8()),
                 QJsonDocument::fromJson(place(output).toUtf8()));
    else
        QCOMPARE(standardOutput, place(output));
    // Compared last, because a failed check ends the row: a wrong message on standard error is
    // reported first and says more than a wrong number.
    QCOMPARE(run.exitCode, exitCode);
}

QTEST_GUILESS_MAIN(TestLookupCommand)
#include "tst_lookupcommand.moc"
