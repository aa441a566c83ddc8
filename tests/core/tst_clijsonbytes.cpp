// The JSON of cendry-cli byte for byte, on a repository of hostile names and texts: scripts
// compare and parse it, so its keys, their order, the indentation and every escape stay as they
// are. The expected files in tests/data/cli are rewritten by tests/data/cli/regenerate.sh.
#include "clirun.h"
#include "hostilefiles.h"
#include "scratchrepository.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTest>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

constexpr const char *rootPlaceholder = "{ROOT}";

bool regenerating()
{
    return qEnvironmentVariableIsSet("CENDRY_REGENERATE_CLI_REFS");
}

QString referencePath(const QString &name)
{
    return QStringLiteral(CENDRY_TEST_DATA_DIR "/cli/%1.json").arg(name);
}

// Qt's indented form of what the bytes parse to, U+FEFF escaped as the tool escapes it: what the
// tool wrote when it printed a QJsonDocument, whatever the content.
QByteArray qtForm(const QByteArray &bytes)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    return document.toJson(QJsonDocument::Indented).replace("\xEF\xBB\xBF", "\\ufeff");
}

// Writes a file whose name is bytes: ScratchRepository's helpers take names as text.
bool writeRaw(const QString &root, const QByteArray &name, const QByteArray &content)
{
    const QByteArray path = QFile::encodeName(root) + '/' + name;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    return ::close(fd) == 0 && written;
}

} // namespace

class TestCliJsonBytes : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void output_data();
    void output();

private:
    std::unique_ptr<ScratchRepository> m_hostile;
    std::unique_ptr<ScratchRepository> m_clean;
};

void TestCliJsonBytes::initTestCase()
{
    ScratchRepository::isolateGitConfiguration();
    m_hostile = std::make_unique<ScratchRepository>();
    m_clean = std::make_unique<ScratchRepository>();
    QVERIFY(m_hostile->isValid() && m_clean->isValid());

    const QString root = m_hostile->path();
    QVERIFY(m_hostile->writeFile("plain.txt", "one\ntwo \"quoted\" back\\slash\nthree\nfour\n"));
    QVERIFY(m_hostile->writeFile("tab\tname.txt", "tabbed\n"));
    QVERIFY(m_hostile->writeFile("deleted.txt", "gone soon\n"));
    QVERIFY(m_hostile->writeFile("keep.txt", "kept\nas it was\n"));
    QVERIFY(writeRaw(root, "caf\xe9 old.txt", "moved moved moved moved\nmoved moved moved\nstays\n"));
    QVERIFY(m_hostile->writeFile("becomes a link.txt", "a file first\n"));
    QVERIFY(m_hostile->writeFile("run.sh", "echo run\n"));
    m_hostile->commitAll("base");
    m_hostile->switchBranch("feature");

    QVERIFY(m_hostile->writeFile("plain.txt",
                                 "one\ntwo \"quoted\" back\\\\slash\tTAB\nthree \x01\x1b[31m\x7f ctrl\n"
                                 "\xe2\x80\xa8 sep \xef\xbb\xbf bom \xf0\x9f\x98\x80 emoji\nfour\r\n"
                                 "no newline at the end"));
    QVERIFY(m_hostile->writeFile("tab\tname.txt", "tabbed \"again\"\n"));
    QVERIFY(m_hostile->writeFile("quote\"back\\slash.txt", "\\\"\n"));
    QVERIFY(m_hostile->writeFile("line\nbreak.txt", "broken\n"));
    QVERIFY(m_hostile->writeFile("binary.bin", QByteArray("\x00\x01\x02zero", 7)));
    QVERIFY(m_hostile->writeFile("latin1.txt", "caf\xe9\n"));
    QVERIFY(m_hostile->removeFile("deleted.txt"));
    QVERIFY(m_hostile->removeFile("becomes a link.txt"));
    QVERIFY(HostileFiles::makeLink("plain.txt", m_hostile->filePath("becomes a link.txt")));
    QVERIFY(QFile::setPermissions(m_hostile->filePath("run.sh"),
                                  QFile::permissions(m_hostile->filePath("run.sh")) | QFile::ExeOwner));
    QVERIFY(m_hostile->writeFile("old mac.txt", "carriage\rreturns\ronly\r"));
    QVERIFY(m_hostile->writeFile("long.txt", QByteArray(5000, 'x') + "\n"));
    QVERIFY(::rename((QFile::encodeName(root) + "/caf\xe9 old.txt").constData(),
                     (QFile::encodeName(root) + "/caf\xe9 new.txt").constData())
            == 0);
    QVERIFY(writeRaw(root, "caf\xe9 new.txt", "moved moved moved moved\nmoved moved moved\nstays too\n"));
    m_hostile->commitAll("hostile \"names\"\tand texts");

    // Not committed: a modification and untracked names that are not UTF-8 or begin with U+FEFF.
    QVERIFY(m_hostile->writeFile("keep.txt", "kept\nbut changed\n"));
    QVERIFY(writeRaw(root, "\xff new.txt", "not utf-8 name\n"));
    QVERIFY(writeRaw(root,
                     "\xef\xbb\xbf"
                     "bom.txt",
                     "\xef\xbb\xbf"
                     "starts with a mark\n"));
    QVERIFY(writeRaw(root, "esc\x1b[31mred.txt", "red\n"));
    QVERIFY(writeRaw(root, "\xee\xbe\x80 escape block.txt", "private use\n"));
    // Never opened: a reader would wait for a writer that never comes.
    QVERIFY(HostileFiles::makeFifo(m_hostile->filePath("pipe")));

    QVERIFY(m_clean->writeFile("a.txt", "a\n"));
    m_clean->commitAll("base");
}

// QTemporaryDir cannot remove names that are not UTF-8.
void TestCliJsonBytes::cleanupTestCase()
{
    if (!m_hostile)
        return;
    const QByteArray root = QFile::encodeName(m_hostile->path()) + '/';
    for (const QByteArray name : {"caf\xe9 new.txt", "\xff new.txt"})
        ::unlink((root + name).constData());
}

void TestCliJsonBytes::output_data()
{
    QTest::addColumn<bool>("hostile");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("changes") << true << "changes" << QStringList{"--json"};
    QTest::newRow("changes-entries") << true << "changes" << QStringList{"--entries", "--json"};
    QTest::newRow("changes-commit") << true << "changes" << QStringList{"--commit", "HEAD", "--json"};
    QTest::newRow("document-unified") << true << "document" << QStringList{"--json"};
    QTest::newRow("document-split") << true << "document"
                                    << QStringList{"--layout", "split", "--collapse", "keep.txt", "--json"};
    QTest::newRow("document-since") << true << "document"
                                    << QStringList{"--since", "main", "--layout", "split", "--json"};
    // Nothing changed: every list is empty, which Qt's form writes on two lines.
    QTest::newRow("clean-changes-entries") << false << "changes" << QStringList{"--entries", "--json"};
    QTest::newRow("clean-document") << false << "document" << QStringList{"--json"};
}

void TestCliJsonBytes::output()
{
    QFETCH(bool, hostile);
    QFETCH(QString, command);
    QFETCH(QStringList, arguments);
    const ScratchRepository &repository = hostile ? *m_hostile : *m_clean;

    const CliRun run = runCli(command, arguments + QStringList{repository.path()});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.errText(), QString());
    QByteArray bytes = run.out;
    // The one thing that differs between runs is where the repository is.
    bytes.replace(QFile::encodeName(repository.path()), rootPlaceholder);

    QFile reference(referencePath(QString::fromLatin1(QTest::currentDataTag())));
    if (regenerating()) {
        QDir().mkpath(QFileInfo(reference).absolutePath());
        QVERIFY(reference.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(reference.write(bytes), bytes.size());
        return;
    }
    QVERIFY2(reference.open(QIODevice::ReadOnly), qPrintable(reference.fileName()));
    const QByteArray expected = reference.readAll();
    if (bytes != expected) {
        qsizetype at = 0;
        while (at < bytes.size() && at < expected.size() && bytes.at(at) == expected.at(at))
            ++at;
        QFAIL(qPrintable(QStringLiteral("differs from %1 at byte %2: …%3… instead of …%4…")
                             .arg(reference.fileName())
                             .arg(at)
                             .arg(QString::fromUtf8(bytes.mid(std::max<qsizetype>(0, at - 40), 80)),
                                  QString::fromUtf8(expected.mid(std::max<qsizetype>(0, at - 40), 80)))));
    }
    // And it is exactly what Qt's own writer makes of the same values.
    QCOMPARE(run.out, qtForm(run.out));
}

QTEST_GUILESS_MAIN(TestCliJsonBytes)
#include "tst_clijsonbytes.moc"
