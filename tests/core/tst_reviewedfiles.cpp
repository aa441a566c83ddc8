// Reviewed files against new patches: which stay collapsed, which open again and are marked as
// changed, the progress and the fingerprints the patches are compared by.
#include "changesetfixtures.h"
#include "review/reviewedfiles.h"

#include <QTest>

namespace {

using ChangeSetFixtures::entry;
using ChangeSetFixtures::hashOf;
using Entry = ChangeSetDocument::Entry;

// Goes through hashOf so that stored and present fingerprints are read from the same shorthand;
// only the container differs, since the reviewed side is compared as an ordered map.
QMap<QString, QString> mapOf(const QString &pairs)
{
    QMap<QString, QString> result;
    const QHash<QString, QString> hash = hashOf(pairs);
    for (auto it = hash.cbegin(); it != hash.cend(); ++it)
        result.insert(it.key(), it.value());
    return result;
}

// Skipping empty parts makes "" an empty set. Without it the rows with nothing collapsed would
// hold one file with an empty path.
QSet<QString> setOf(const QString &paths)
{
    const QStringList list = paths.split(QLatin1Char(','), Qt::SkipEmptyParts);
    return QSet<QString>(list.cbegin(), list.cend());
}

} // namespace

// Lets the expected result travel through QVariant, which the data table and QFETCH rely on.
Q_DECLARE_METATYPE(ReviewedFiles::Reconciled)

class TestReviewedFiles : public QObject {
    Q_OBJECT

private slots:
    // An expected result lists, in order, the files that stay collapsed, the fingerprints that are
    // kept and the files marked as changed.
    void reconcile_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("collapsed");
        QTest::addColumn<QString>("reviewed");
        QTest::addColumn<ReviewedFiles::Reconciled>("expected");
        QTest::newRow("unchanged reviewed file stays collapsed")
            << "a=1,b=2"
            << "a"
            << "a=1" << ReviewedFiles::Reconciled{{"a"}, mapOf("a=1"), {}};
        // The kept fingerprint is the reviewed 1, not the present 9, so a later return to 1 can
        // still be recognised.
        QTest::newRow("changed patch opens the file and marks it")
            << "a=9"
            << "a"
            << "a=1" << ReviewedFiles::Reconciled{{}, mapOf("a=1"), {"a"}};
        QTest::newRow("stored before fingerprints: adopts the present patch")
            << "a=1"
            << "a"
            << "" << ReviewedFiles::Reconciled{{"a"}, mapOf("a=1"), {}};
        // Nothing is collapsed here, so the mark comes from the kept fingerprint alone: 7 still
        // differs from 1.
        QTest::newRow("open and still different stays marked")
            << "a=7"
            << ""
            << "a=1" << ReviewedFiles::Reconciled{{}, mapOf("a=1"), {"a"}};
        QTest::newRow("back to the reviewed patch is forgotten") << "a=1"
                                                                 << ""
                                                                 << "a=1" << ReviewedFiles::Reconciled{};
        // Both traces of a go, its collapsed state and its fingerprint, because only b is among
        // the current files.
        QTest::newRow("files no longer in the review are forgotten") << "b=2"
                                                                     << "a"
                                                                     << "a=1" << ReviewedFiles::Reconciled{};
    }

    void reconcile()
    {
        QFETCH(QString, current);
        QFETCH(QString, collapsed);
        QFETCH(QString, reviewed);
        QFETCH(ReviewedFiles::Reconciled, expected);
        QCOMPARE(ReviewedFiles::reconcile(hashOf(current), setOf(collapsed), mapOf(reviewed)), expected);
    }

    void progressCountsCollapsedFilesWithUnchangedPatches()
    {
        // Of the four files, a counts because 1 is still 1, b does not because 2 is not "changed",
        // and d does not because it is open. With c that makes 2 of 4.
        const ReviewedFiles::Progress progress =
            ReviewedFiles::progress(hashOf("a=1,b=2,c=3,d=4"), setOf("a,b,c"), mapOf("a=1,b=changed"));
        QCOMPARE(progress, (ReviewedFiles::Progress{2, 4})); // c has no fingerprint yet: reviewed
        QCOMPARE(ReviewedFiles::progressText({12, 40}), QStringLiteral("12 of 40 files reviewed"));
        // The noun follows the total, not the count: one file in all gives "file" even when none
        // is reviewed.
        QCOMPARE(ReviewedFiles::progressText({0, 1}), QStringLiteral("0 of 1 file reviewed"));
    }

    void fingerprintsFollowThePatchAndTheContentWhereThePatchCannotTell()
    {
        const Entry patch = entry("a", "@@ -1 +1 @@\n-x\n+y\n");
        QCOMPARE(ReviewedFiles::patchFingerprint(patch), ReviewedFiles::patchFingerprint(patch));
        QVERIFY(ReviewedFiles::patchFingerprint(patch)
                != ReviewedFiles::patchFingerprint(entry("a", "@@ -1 +1 @@\n-x\n+z\n")));
        // The content identity changes nothing for a patch that shows its lines…
        QCOMPARE(ReviewedFiles::patchFingerprint(patch, "one"),
                 ReviewedFiles::patchFingerprint(patch, "two"));
        // …and tells versions of a binary file or a placeholder apart.
        const Entry binary = entry("b", "Binary files a/b and b/b differ\n");
        QVERIFY(ReviewedFiles::patchFingerprint(binary, "one")
                != ReviewedFiles::patchFingerprint(binary, "two"));
        // Both entries have the same path and body and differ only in the last argument, so a
        // placeholder must not match a real patch that happens to have the same text.
        const Entry placeholder = entry("c", "Diff is too large to preview (6 MB).", true);
        QVERIFY(ReviewedFiles::patchFingerprint(placeholder)
                != ReviewedFiles::patchFingerprint(entry("c", placeholder.body)));
    }
};

QTEST_GUILESS_MAIN(TestReviewedFiles)
#include "tst_reviewedfiles.moc"
