// Runs the built cendry-cli on scratch repositories, the way scripts and agents call it.
#include "clirun.h"
#include "documents/documententries.h"
#include "documents/sidebysidedocument.h"
#include "git/gitchangeset.h"
#include "scratchrepository.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

// Fixes the subcommand to document. The work is done by the three-argument runCli; the overloads
// differ in parameter count, so the call below cannot recurse.
CliRun runCli(const QStringList &arguments, const QString &workingDirectory = QString())
{
    return runCli(QStringLiteral("document"), arguments, workingDirectory);
}

// Gives a line number as text, with "-" for JSON null. A missing key is undefined, not null, so it
// comes out as "0" and fails against an expected "-".
QString jsonLine(const QJsonValue &value)
{
    return value.isNull() ? QStringLiteral("-") : QString::number(value.toInt());
}

// "leftKind rightKind leftLine rightLine left|right" per row.
QStringList rowSummaries(const QJsonObject &document)
{
    QStringList rows;
    for (const QJsonValue &value : document.value(QStringLiteral("rows")).toArray()) {
        const QJsonObject row = value.toObject();
        // One arg() call with all six strings replaces the markers in a single pass, so a %
        // sequence in a file's text stays as it is. Row 10 of the split layout becomes "deletion
        // addition 3 3 int c;|long c;".
        rows << QStringLiteral("%1 %2 %3 %4 %5|%6")
                    .arg(row.value(QStringLiteral("leftKind")).toString(),
                         row.value(QStringLiteral("rightKind")).toString(),
                         jsonLine(row.value(QStringLiteral("leftLine"))),
                         jsonLine(row.value(QStringLiteral("rightLine"))),
                         row.value(QStringLiteral("left")).toString(),
                         row.value(QStringLiteral("right")).toString());
    }
    return rows;
}

// "row leftChanges rightChanges" for every row with changed words, the lists in compact JSON.
QStringList changedRows(const QJsonObject &document)
{
    QStringList rows;
    const QJsonArray array = document.value(QStringLiteral("rows")).toArray();
    for (qsizetype index = 0; index < array.size(); ++index) {
        const QJsonObject row = array.at(index).toObject();
        const QJsonValue left = row.value(QStringLiteral("leftChanges"));
        const QJsonValue right = row.value(QStringLiteral("rightChanges"));
        // Both keys must hold arrays in every row, even where nothing changed. A row that breaks
        // this adds a message no expected list contains, so the comparison fails and names the
        // row.
        if (!left.isArray() || !right.isArray()) {
            rows << QStringLiteral("%1 lacks its change lists").arg(index + 1);
        } else if (!left.toArray().isEmpty() || !right.toArray().isEmpty()) {
            // Rows count from 1, like headerLine and endLine. In the split layout, int becoming
            // long gives "10 [[0,3]] [[0,4]]".
            rows << QStringLiteral("%1 %2 %3")
                        .arg(index + 1)
                        .arg(
                            QString::fromUtf8(QJsonDocument(left.toArray()).toJson(QJsonDocument::Compact)),
                            QString::fromUtf8(QJsonDocument(right.toArray()).toJson(QJsonDocument::Compact)));
        }
    }
    return rows;
}

QList<int> intList(const QJsonValue &value)
{
    QList<int> result;
    for (const QJsonValue &element : value.toArray())
        result << element.toInt();
    return result;
}

} // namespace

// json, collapseAndScope, plainText and badInput share m_repository and must not write to it,
// since a changed file would shift the rows the others expect. Tests that need other content build
// a repository of their own.
class TestDocumentCommand : public QObject {
    Q_OBJECT

private:
    // Created in makeRepository() rather than with the test object, so that
    // isolateGitConfiguration() can run first.
    std::unique_ptr<ScratchRepository> m_repository;

    // main: src/app.c and README.md; feature: one changed line in app.c, plus an untracked file.
    void makeRepository()
    {
        m_repository = std::make_unique<ScratchRepository>();
        // A failing QVERIFY leaves only makeRepository(), but it marks initTestCase() as failed,
        // and Qt Test then runs none of the test functions.
        QVERIFY(m_repository->isValid());
        QVERIFY(m_repository->writeFile("src/app.c", "int a;\nint b;\nint c;\nint d;\nint e;\n"));
        QVERIFY(m_repository->writeFile("README.md", "# App\n"));
        m_repository->commitAll("Start");
        m_repository->switchBranch("feature");
        QVERIFY(m_repository->writeFile("src/app.c", "int a;\nint b;\nlong c;\nint d;\nint e;\n"));
        m_repository->commitAll("Widen c");
        // Written after the last commit and left untracked. The branch's document includes the
        // file as new, a single commit's does not.
        QVERIFY(m_repository->writeFile("notes.txt", "first\nsecond\n"));
    }

private slots:
    void initTestCase()
    {
        if (!QFileInfo(cliPath()).isExecutable())
            QSKIP("cendry-cli is not built");
        ScratchRepository::isolateGitConfiguration();
        makeRepository();
    }

    void json_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QList<int>>("jumpTargets");
        QTest::addColumn<int>("appEndLine");
        QTest::addColumn<QStringList>("changes");

        // Each section begins with two such rows, without line numbers or text. The file's path is
        // therefore checked through sections, not through the rows.
        const QString header = QStringLiteral("fileHeader fileHeader - - |");
        const QString blank = QStringLiteral("blank blank - - |");
        // In the unified layout both cells of a row have the same kind and the text stands on the
        // right, so leftChanges is empty even for the deletion. Rows 1 to 5 are notes.txt with its
        // separator, 6 to 13 src/app.c. The jump targets 3 and 10 are the first rows of the two
        // runs of changes; row 11 belongs to the run begun at 10.
        QTest::newRow("default layout is unified")
            << QStringList{} << "unified"
            << QStringList{header,
                           header,
                           "addition addition - 1 |first",
                           "addition addition - 2 |second",
                           blank,
                           header,
                           header,
                           "context context 1 1 |int a;",
                           "context context 2 2 |int b;",
                           "deletion deletion 3 - |int c;",
                           "addition addition - 3 |long c;",
                           "context context 4 4 |int d;",
                           "context context 5 5 |int e;"}
            << QList<int>{3, 10} << 13 << QStringList{"10 [] [[0,3]]", "11 [] [[0,4]]"};
        // Here the deletion and the addition share row 10, so src/app.c ends one row earlier, at
        // 12, and that row has change lists on both sides. Added lines without a counterpart get a
        // filler cell on the left. Nothing above row 10 moves, so the jump targets stay the same.
        QTest::newRow("split") << QStringList{"--layout", "split"} << "split"
                               << QStringList{header,
                                              header,
                                              "filler addition - 1 |first",
                                              "filler addition - 2 |second",
                                              blank,
                                              header,
                                              header,
                                              "context context 1 1 int a;|int a;",
                                              "context context 2 2 int b;|int b;",
                                              "deletion addition 3 3 int c;|long c;",
                                              "context context 4 4 int d;|int d;",
                                              "context context 5 5 int e;|int e;"}
                               << QList<int>{3, 10} << 12 << QStringList{"10 [[0,3]] [[0,4]]"};
    }

    void json()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, layout);
        QFETCH(QStringList, rows);
        QFETCH(QList<int>, jumpTargets);
        QFETCH(int, appEndLine);
        QFETCH(QStringList, changes);

        const CliRun run = runCli(options + QStringList{"--json", m_repository->path()});
        QCOMPARE(run.exitCode, 0);
        QJsonParseError error;
        const QJsonObject document = QJsonDocument::fromJson(run.out, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);

        QCOMPARE(document.value("layout").toString(), layout);
        QCOMPARE(rowSummaries(document), rows);
        QCOMPARE(changedRows(document), changes);
        QCOMPARE(intList(document.value("changeJumpTargets")), jumpTargets);

        const QJsonArray sections = document.value("sections").toArray();
        QCOMPARE(sections.size(), 2);
        const QJsonObject notes = sections.at(0).toObject();
        QCOMPARE(notes.value("path").toString(), QStringLiteral("notes.txt"));
        QCOMPARE(notes.value("headerLine").toInt(), 1);
        // endLine is inclusive and counts the separator: two header rows, two added lines and the
        // blank row make 5. The last section has no separator and ends on its last line of text.
        QCOMPARE(notes.value("endLine").toInt(), 5);
        // The key has to be present with the value null; a missing key would be undefined, for
        // which isNull() is false.
        QVERIFY(notes.value("language").isNull());
        QCOMPARE(notes.value("additions").toInt(), 2);
        const QJsonObject app = sections.at(1).toObject();
        QCOMPARE(app.value("path").toString(), QStringLiteral("src/app.c"));
        QCOMPARE(app.value("headerLine").toInt(), 6);
        QCOMPARE(app.value("endLine").toInt(), appEndLine);
        QCOMPARE(app.value("isCollapsed").toBool(), false);
        QCOMPARE(app.value("isPlaceholder").toBool(), false);
        QCOMPARE(app.value("language").toString(), QStringLiteral("c"));
        QCOMPARE(app.value("additions").toInt(), 1);
        QCOMPARE(app.value("deletions").toInt(), 1);
        // The rows it shows below its header, not git's header lines above the hunk.
        QCOMPARE(app.value("hiddenLineCount").toInt(), appEndLine - 7);
        // The separator is not counted, so only rows 3 and 4 remain. For src/app.c, whose headers
        // take rows 6 and 7, the result is 13 - 7 = 6 unified and 12 - 7 = 5 split.
        QCOMPARE(notes.value("hiddenLineCount").toInt(), 2);

        const QJsonArray spans = document.value("highlightSpans").toArray();
        // notes.txt has no language and gets no span. The one of src/app.c starts at row 8, after
        // the two header rows, and runs to the end of its section.
        QCOMPARE(spans.size(), 1);
        QCOMPARE(spans.at(0).toObject().value("startLine").toInt(), 8);
        QCOMPARE(spans.at(0).toObject().value("endLine").toInt(), appEndLine);
        QCOMPARE(spans.at(0).toObject().value("language").toString(), QStringLiteral("c"));
    }

    void collapseAndScope()
    {
        const QString start = m_repository->revParse("main");
        // --collapse can be repeated, and a path that is not in the document, such as missing.c,
        // is no error. feature started at main's commit, so --since with that commit gives the
        // same two files as the default scope.
        const CliRun run = runCli({"--collapse", "src/app.c", "--collapse", "missing.c", "--since", start,
                                   "--json", m_repository->path()});
        QCOMPARE(run.exitCode, 0);
        const QJsonObject document = QJsonDocument::fromJson(run.out).object();
        const QJsonArray sections = document.value("sections").toArray();
        QCOMPARE(sections.size(), 2);
        const QJsonObject app = sections.at(1).toObject();
        QCOMPARE(app.value("isCollapsed").toBool(), true);
        QCOMPARE(app.value("headerLine").toInt(), 6);
        QCOMPARE(app.value("endLine").toInt(), 7);
        // Collapsing removes rows, not counts: the deletion is still reported. Five rows of
        // notes.txt and two header rows of src/app.c make 7, and without code rows no highlight
        // span is left.
        QCOMPARE(app.value("deletions").toInt(), 1);
        QCOMPARE(document.value("rows").toArray().size(), 7);
        QCOMPARE(document.value("highlightSpans").toArray().size(), 0);

        // One commit: only its own file, nothing untracked.
        const CliRun commit = runCli({"--commit", "HEAD", "--json"}, m_repository->path());
        // HEAD is the commit "Widen c", which touched only src/app.c. No folder is named here, so
        // the command has to find the repository from its working directory.
        QCOMPARE(commit.exitCode, 0);
        const QJsonArray commitSections =
            QJsonDocument::fromJson(commit.out).object().value("sections").toArray();
        QCOMPARE(commitSections.size(), 1);
        QCOMPARE(commitSections.at(0).toObject().value("path").toString(), QStringLiteral("src/app.c"));
    }

    // The JSON carries exactly the document the application builds from the same entries.
    void jsonMatchesTheBuiltDocument()
    {
        ScratchRepository repository;
        QVERIFY(repository.isValid());
        QVERIFY(repository.writeFile("src/app.c", "int a;\nint b;\nint c;\nint d;\nint e;\n"));
        QVERIFY(repository.writeFile("gone.txt", "x\n"));
        repository.commitAll("Start");
        // Covers an emptied line, a changed line and a removed last line. The expected rows come
        // from SideBySideDocument::build(), so none are written out here.
        QVERIFY(repository.writeFile("src/app.c", "int a;\n\nlong c;\nint d;\n"));
        // The length is passed because the data starts with a NUL byte, at which a plain C string
        // would end. That byte also makes Git treat the file as binary.
        QVERIFY(repository.writeFile("bin.dat", QByteArray("\0\1\2", 3)));
        QVERIFY(repository.removeFile("gone.txt"));

        const GitChangeLoadResult loaded = GitChangeSet::load(repository.path(), GitDiffScope::branch());
        QVERIFY(loaded.isRepository());
        const QList<ChangeSetDocument::Entry> entries = GitChangeSet::loadDocumentEntries(*loaded.repository);
        QCOMPARE(entries.size(), 3);
        for (DiffLayoutMode layout : {DiffLayoutMode::split, DiffLayoutMode::unified}) {
            const SideBySideDocument expected = SideBySideDocument::build(entries, {}, layout);
            const CliRun run = runCli({"--layout", rawValue(layout), "--json", repository.path()});
            QCOMPARE(run.exitCode, 0);
            const QJsonArray rows = QJsonDocument::fromJson(run.out).object().value("rows").toArray();
            QCOMPARE(rows.size(), expected.rowCount());
            // A column holds its text as one string with a line per row. split() keeps empty
            // parts, so blank and filler rows keep their place and left.at(i) belongs to row i.
            const QStringList left = expected.column(Side::left).text.split(u'\n');
            const QStringList right = expected.column(Side::right).text.split(u'\n');
            for (int i = 0; i < expected.rowCount(); ++i) {
                const QJsonObject row = rows.at(i).toObject();
                QCOMPARE(row.value("left").toString(), left.at(i));
                QCOMPARE(row.value("right").toString(), right.at(i));
                QCOMPARE(row.value("leftKind").toString(),
                         SideBySideDocument::kindName(expected.column(Side::left).kinds.at(i)));
                QCOMPARE(row.value("rightKind").toString(),
                         SideBySideDocument::kindName(expected.column(Side::right).kinds.at(i)));
                QCOMPARE(jsonLine(row.value("leftLine")),
                         expected.column(Side::left).fileLines.at(i)
                             ? QString::number(*expected.column(Side::left).fileLines.at(i))
                             : "-");
                QCOMPARE(jsonLine(row.value("rightLine")),
                         expected.column(Side::right).fileLines.at(i)
                             ? QString::number(*expected.column(Side::right).fileLines.at(i))
                             : "-");
            }
        }
    }

    void plainText_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("lines");

        // Plain text has no signs for added or deleted lines, so int c; and long c; simply follow
        // each other. The empty line after each file name is the second header row.
        QTest::newRow("unified") << QStringList{}
                                 << QStringList{"▾ notes.txt  ·  new",
                                                "",
                                                "first",
                                                "second",
                                                "",
                                                "▾ src/app.c",
                                                "",
                                                "int a;",
                                                "int b;",
                                                "int c;",
                                                "long c;",
                                                "int d;",
                                                "int e;"};
        // The collapsed file keeps its two header rows and the separator, hence two empty lines
        // before src/app.c. Header and separator rows are printed without the bar between the
        // sides.
        QTest::newRow("split, collapsed") << QStringList{"--layout", "split", "--collapse", "notes.txt"}
                                          << QStringList{"▸ notes.txt  ·  new  ·  2 hidden lines",
                                                         "",
                                                         "",
                                                         "▾ src/app.c",
                                                         "",
                                                         "int a; │ int a;",
                                                         "int b; │ int b;",
                                                         "int c; │ long c;",
                                                         "int d; │ int d;",
                                                         "int e; │ int e;"};
    }

    void plainText()
    {
        QFETCH(QStringList, options);
        QFETCH(QStringList, lines);
        const CliRun run = runCli(options + QStringList{m_repository->path()});
        QCOMPARE(run.exitCode, 0);
        // First what is compared: the branch, its base and where the branch left it.
        const QString mergeBase = m_repository->git({"rev-parse", "--short", "main"}).trimmed();
        // main has not moved since feature left it, so the merge base is main's own commit and its
        // short id can be taken from there.
        const QString compared = QStringLiteral("feature ← main · merge base %1").arg(mergeBase);
        // The output ends with a newline, so split() gives one last empty string, which the
        // expected list has to include.
        QCOMPARE(QString::fromUtf8(run.out).split(u'\n'),
                 QStringList{compared} + lines + QStringList{QString()});
    }

    void ignoringWhitespace_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("lines");
        // In mixed.c both old lines come before both new ones. With the option, the indented line
        // becomes context and appears once, with its new indentation, and only int c; and long c;
        // remain as a change.
        QTest::newRow("whitespace shown")
            << QStringList{}
            << QStringList{"▾ indent.c", "",       "int a;", "  int a;", "",       "▾ mixed.c",
                           "",           "int b;", "int c;", "  int b;", "long c;"};
        // The whitespace-only file is its header alone; the other shows its real change only.
        QTest::newRow("whitespace ignored")
            << QStringList{"--ignore-whitespace"}
            << QStringList{"▾ indent.c", "", "", "▾ mixed.c", "", "  int b;", "int c;", "long c;"};
    }

    void ignoringWhitespace()
    {
        QFETCH(QStringList, options);
        QFETCH(QStringList, lines);
        ScratchRepository repository;
        QVERIFY(repository.writeFile("indent.c", "int a;\n"));
        QVERIFY(repository.writeFile("mixed.c", "int b;\nint c;\n"));
        repository.commitAll("Start");
        QVERIFY(repository.writeFile("indent.c", "  int a;\n"));
        QVERIFY(repository.writeFile("mixed.c", "  int b;\nlong c;\n"));
        const CliRun run = runCli(options + QStringList{repository.path()});
        QCOMPARE(run.exitCode, 0);
        // After the line saying what is compared.
        QCOMPARE(QString::fromUtf8(run.out).split(u'\n').mid(1), lines + QStringList{QString()});
    }

    // Exit code 2 stands for arguments the command cannot use, including a folder that does not
    // exist; 1 is for well-formed calls that fail on the repository or its refs.
    void badInput_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("insideRepository");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");

        QTest::newRow("missing folder")
            << QStringList{"/nonexistent/cendry"} << false << 2 << "no such folder";
        QTest::newRow("unknown option") << QStringList{"--color"} << true << 2 << "unknown option: --color";
        QTest::newRow("unknown layout")
            << QStringList{"--layout", "columns"} << true << 2 << "unknown layout: columns";
        QTest::newRow("layout without value") << QStringList{"--layout"} << true << 2 << "usage:";
        QTest::newRow("collapse without path") << QStringList{"--collapse"} << true << 2 << "usage:";
        QTest::newRow("two folders") << QStringList{".", "."} << true << 2 << "unexpected argument";
        QTest::newRow("not a repository")
            << QStringList{"--json"} << false << 1 << "No Git repository found.";
        QTest::newRow("unknown commit")
            << QStringList{"--commit", "nope"} << true << 1 << "Unknown commit: nope";
        QTest::newRow("unknown base")
            << QStringList{"--since", "nope"} << true << 1 << "Unknown base ref: nope";
    }

    void badInput()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, insideRepository);
        QFETCH(int, exitCode);
        QFETCH(QString, message);

        QTemporaryDir outside;
        QVERIFY(outside.isValid());
        const CliRun run = runCli(arguments, insideRepository ? m_repository->path() : outside.path());
        QCOMPARE(run.exitCode, exitCode);
        // Standard output stays empty on failure, with --json too, so a script does not mistake an
        // error text for the document.
        QVERIFY(run.out.isEmpty());
        QVERIFY2(run.errText().contains(message), qPrintable(run.errText()));
    }
};

QTEST_GUILESS_MAIN(TestDocumentCommand)
#include "tst_documentcommand.moc"
