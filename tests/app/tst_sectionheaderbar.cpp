// The sticky file header bar at the widths a narrow pane gives it: the directory gives way first,
// then the middle of the file name, and the "Reviewed" box and the controls beside it stay whole.
#include "codeview/overlays/diffsectionheaderbar.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

namespace {

const QString fileName = QStringLiteral("report_generator_quarterly_summary.py");
const QString directory = QStringLiteral("src/reporting/generators/quarterly");

DiffSectionHeaderModel model(bool collapsed, std::optional<QString> status, std::optional<QString> attention)
{
    DiffSectionHeaderModel header;
    header.path = directory + QLatin1Char('/') + fileName;
    header.fileName = fileName;
    header.directory = directory;
    header.statusLabel = std::move(status);
    header.additions = 12;
    header.deletions = 3;
    header.isCollapsed = collapsed;
    header.hiddenLineCount = 340;
    header.attentionLabel = std::move(attention);
    return header;
}

// The room the bar's controls and padding take beside the title at a width where all of it fits.
int controlsWidth(const DiffSectionHeaderModel &header)
{
    DiffSectionHeaderBar bar;
    bar.setModel(header);
    bar.resize(2000, 26);
    bar.show();
    bar.layout()->activate();
    return 2000 - bar.findChild<QWidget *>(QStringLiteral("section-title"))->width();
}

} // namespace

class TestSectionHeaderBar : public QObject {
    Q_OBJECT

private slots:
    void narrowBarsGiveWayInOrder_data();
    void narrowBarsGiveWayInOrder();
    void renamesShowBothPaths_data();
    void renamesShowBothPaths();
    void theBoxOfAFoldedFileMarksItReviewed_data();
    void theBoxOfAFoldedFileMarksItReviewed();
    void badgesSayWhatTheFileIs();
};

void TestSectionHeaderBar::narrowBarsGiveWayInOrder_data()
{
    QTest::addColumn<bool>("collapsed");
    QTest::addColumn<std::optional<QString>>("status");
    QTest::addColumn<std::optional<QString>>("attention");
    // The room left for the title, in characters of the name beyond the whole of it (negative:
    // short of it); or, with `absoluteWidth`, the bar's width itself.
    QTest::addColumn<int>("spare");
    QTest::addColumn<int>("absoluteWidth");
    // "whole", "directory elided", "no directory", "name elided", "no title"
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("showsOpenButton");

    const std::optional<QString> none;
    const std::optional<QString> added = QStringLiteral("Added");
    const std::optional<QString> changed = QStringLiteral("Changed since reviewed");
    QTest::newRow("wide") << false << added << none << 60 << 0 << "whole" << true;
    QTest::newRow("the directory loses its middle")
        << false << added << none << 20 << 0 << "directory elided" << true;
    QTest::newRow("then goes") << false << added << none << 2 << 0 << "no directory" << true;
    QTest::newRow("then the name loses its middle")
        << false << added << none << -12 << 0 << "name elided" << true;
    QTest::newRow("collapsed, the name loses its middle")
        << true << none << none << -20 << 0 << "name elided" << true;
    QTest::newRow("with an attention badge") << false << added << changed << -8 << 0 << "name elided" << true;
    // Narrower than the controls: the counts, the hidden-line count and the badges give way
    // before the box, then the open button, then the title, whatever the width.
    for (const int width : {300, 260, 230, 200, 175, 150}) {
        QTest::addRow("expanded, %d wide", width) << false << added << changed << 0 << width << "any" << true;
        QTest::addRow("collapsed, %d wide", width) << true << added << none << 0 << width << "any" << true;
    }
}

void TestSectionHeaderBar::narrowBarsGiveWayInOrder()
{
    QFETCH(bool, collapsed);
    QFETCH(std::optional<QString>, status);
    QFETCH(std::optional<QString>, attention);
    QFETCH(int, spare);
    QFETCH(int, absoluteWidth);
    QFETCH(QString, expected);
    QFETCH(bool, showsOpenButton);

    const DiffSectionHeaderModel header = model(collapsed, status, attention);
    DiffSectionHeaderBar bar;
    bar.setModel(header);
    bar.resize(2000, 26);
    bar.show();
    bar.layout()->activate();
    // The widths of a whole name and a whole title, from the bar that shows them whole.
    const int nameWidth = bar.fileNameRect().width();
    const int titleWidth = bar.directoryRect().right() - bar.fileNameRect().left() + 1;
    const int character = bar.fileNameRect().width() / int(fileName.size());
    QVERIFY(nameWidth > 0 && titleWidth > nameWidth);

    int width = absoluteWidth;
    if (!width) {
        const int controls = controlsWidth(header);
        const int title = expected == "whole" || expected == "directory elided" ? titleWidth : nameWidth;
        width = controls + (expected == "directory elided" ? titleWidth - 10 * character : title)
                + (expected == "directory elided" ? 0 : spare * character);
    }
    bar.resize(width, 26);
    bar.layout()->activate();

    const QString shownName = bar.shownFileName();
    const QString shownDirectory = bar.shownDirectory();
    if (expected == "whole") {
        QCOMPARE(shownName, fileName);
        QCOMPARE(shownDirectory, directory);
    } else if (expected == "directory elided") {
        QCOMPARE(shownName, fileName);
        QVERIFY2(shownDirectory.contains(QStringLiteral("…")), qPrintable(shownDirectory));
        QVERIFY(shownDirectory.startsWith(directory.left(2)));
        QVERIFY(shownDirectory.endsWith(directory.right(2)));
    } else if (expected == "no directory") {
        QCOMPARE(shownName, fileName);
        QVERIFY2(shownDirectory.isEmpty(), qPrintable(shownDirectory));
    } else if (expected == "any" && shownName.isEmpty()) {
        QVERIFY2(shownDirectory.isEmpty(), qPrintable(shownDirectory));
    } else if (expected == "any" && shownName == fileName) {
        QVERIFY(shownDirectory.isEmpty() || shownDirectory == directory || shownDirectory.contains("…"));
    } else {
        // The directory went first; the name keeps its start and its extension.
        QVERIFY2(shownDirectory.isEmpty(), qPrintable(shownDirectory));
        QVERIFY2(shownName.contains(QStringLiteral("…")), qPrintable(shownName));
        QVERIFY2(shownName.startsWith(fileName.left(1)), qPrintable(shownName));
        QVERIFY2(shownName.endsWith(fileName.right(1)), qPrintable(shownName));
        if (!absoluteWidth) // with room for more than a few characters, the extension shows whole
            QVERIFY2(shownName.endsWith(QStringLiteral(".py")), qPrintable(shownName));
    }

    // The box and the open button are whole and inside the bar; no text runs into a control.
    const QRect inside = bar.rect();
    QCheckBox *reviewed = bar.reviewedCheckBox();
    QVERIFY2(inside.contains(reviewed->geometry()),
             qPrintable(QStringLiteral("%1 in %2").arg(reviewed->geometry().right()).arg(width)));
    QVERIFY(reviewed->width() >= reviewed->sizeHint().width());
    if (expected != "any")
        QCOMPARE(bar.openButton()->isVisibleTo(&bar), showsOpenButton);
    if (bar.openButton()->isVisibleTo(&bar)) {
        QVERIFY(inside.contains(bar.openButton()->geometry()));
        QVERIFY(bar.openButton()->width() >= bar.openButton()->sizeHint().width());
    }
    const QRect texts = bar.fileNameRect().united(bar.directoryRect());
    QVERIFY(texts.isNull() || inside.contains(texts));
    for (QWidget *control : bar.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (!control->isVisibleTo(&bar) || control->objectName() == QStringLiteral("section-title"))
            continue;
        if (control->geometry().left() < texts.left())
            continue; // the chevron, before the name
        QVERIFY2(!control->geometry().intersects(texts), control->metaObject()->className());
        if (auto *label = qobject_cast<QLabel *>(control)) // a count or a badge is whole or absent
            QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
    }

    // What gives way goes in its order: nothing is left out while something before it still shows.
    const auto shown = [&](const QString &text) {
        for (QLabel *label : bar.findChildren<QLabel *>(Qt::FindDirectChildrenOnly)) {
            if (label->text() == text)
                return label->isVisibleTo(&bar);
        }
        return false;
    };
    QList<std::pair<const char *, bool>> order; // the parts the model asks for, in giving-way order
    if (!collapsed)
        order.append({"counts", shown(QStringLiteral("+12")) || shown(QStringLiteral("\u22123"))});
    else
        order.append({"hidden lines", shown(QStringLiteral("340 lines hidden"))});
    if (attention)
        order.append({"attention", shown(*attention)});
    if (status)
        order.append({"status", shown(*status)});
    order.append({"open button", bar.openButton()->isVisibleTo(&bar)});
    order.append({"title", !shownName.isEmpty()});
    for (qsizetype i = 1; i < order.size(); ++i) {
        if (!order.at(i).second)
            QVERIFY2(!order.at(i - 1).second, order.at(i).first);
    }
}

void TestSectionHeaderBar::renamesShowBothPaths_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("whole");
    QTest::newRow("wide") << 2400 << true;
    QTest::newRow("narrow") << 480 << false;
}

void TestSectionHeaderBar::renamesShowBothPaths()
{
    QFETCH(int, width);
    QFETCH(bool, whole);
    DiffSectionHeaderModel header = model(false, QStringLiteral("Renamed"), std::nullopt);
    const QString oldPath = QStringLiteral("lib/legacy/reporting/generators/quarterly_report.py");
    header.renameText = oldPath + QStringLiteral(" → ") + header.path;
    DiffSectionHeaderBar bar;
    bar.setModel(header);
    bar.resize(width, 26);
    bar.show();
    bar.layout()->activate();
    // Both paths in the name's place, no directory after them; the middle gives way when narrow,
    // so that the old path's start and the new name's end stay readable.
    QVERIFY2(bar.shownDirectory().isEmpty(), qPrintable(bar.shownDirectory()));
    const QString shown = bar.shownFileName();
    if (whole) {
        QCOMPARE(shown, header.renameText);
    } else {
        QVERIFY2(shown.contains(QStringLiteral("…")), qPrintable(shown));
        QVERIFY2(shown.startsWith(QStringLiteral("lib/")), qPrintable(shown));
        QVERIFY2(shown.endsWith(QStringLiteral(".py")), qPrintable(shown));
        QCOMPARE(bar.findChild<QWidget *>(QStringLiteral("section-title"))->toolTip(), header.renameText);
    }
}

void TestSectionHeaderBar::theBoxOfAFoldedFileMarksItReviewed_data()
{
    QTest::addColumn<bool>("folded");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<int>("toggles");
    QTest::addColumn<int>("reviewToggles");
    QTest::newRow("collapsed as reviewed") << false << true << "Mark as not reviewed and expand" << 1 << 0;
    QTest::newRow("collapsed at first") << true << false << "Mark as reviewed" << 0 << 1;
}

void TestSectionHeaderBar::theBoxOfAFoldedFileMarksItReviewed()
{
    QFETCH(bool, folded);
    QFETCH(bool, checked);
    QFETCH(QString, toolTip);
    QFETCH(int, toggles);
    QFETCH(int, reviewToggles);
    DiffSectionHeaderModel header = model(true, std::nullopt, std::nullopt);
    header.isFolded = folded;
    DiffSectionHeaderBar bar;
    bar.setModel(header);
    bar.resize(900, 26);
    bar.show();
    QCOMPARE(bar.reviewedCheckBox()->isChecked(), checked);
    QCOMPARE(bar.reviewedCheckBox()->toolTip(), toolTip);
    QSignalSpy toggled(&bar, &DiffSectionHeaderBar::toggled);
    QSignalSpy reviewToggled(&bar, &DiffSectionHeaderBar::reviewToggled);
    bar.reviewedCheckBox()->click();
    QCOMPARE(toggled.count(), toggles);
    QCOMPARE(reviewToggled.count(), reviewToggles);
    // A click on the bar itself opens the file either way.
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(4, 13));
    QCOMPARE(toggled.count(), toggles + 1);
}

void TestSectionHeaderBar::badgesSayWhatTheFileIs()
{
    DiffSectionHeaderModel header = model(true, QStringLiteral("Added"), std::nullopt);
    header.skimLabel = QStringLiteral("Generated");
    header.binaryLabel = QStringLiteral("Binary");
    header.changeMarks = {QStringLiteral("committed"), QStringLiteral("unstaged")};
    DiffSectionHeaderBar bar;
    bar.setModel(header);
    bar.resize(1200, 26);
    bar.show();
    bar.layout()->activate();
    auto *skim = bar.findChild<QLabel *>(QStringLiteral("skim-badge"));
    auto *binary = bar.findChild<QLabel *>(QStringLiteral("binary-badge"));
    QVERIFY(skim && binary);
    QVERIFY(skim->isVisibleTo(&bar) && binary->isVisibleTo(&bar));
    QCOMPARE(skim->text(), QStringLiteral("Generated"));
    QCOMPARE(binary->text(), QStringLiteral("Binary"));
    auto *marks = bar.findChild<QLabel *>(QStringLiteral("change-marks"));
    QVERIFY(marks && marks->isVisibleTo(&bar));
    QCOMPARE(marks->text(), QStringLiteral("committed · unstaged"));
    header.skimLabel.reset();
    header.binaryLabel.reset();
    header.changeMarks.clear();
    bar.setModel(header);
    QVERIFY(!skim->isVisibleTo(&bar) && !binary->isVisibleTo(&bar) && !marks->isVisibleTo(&bar));
}

QTEST_MAIN(TestSectionHeaderBar)
#include "tst_sectionheaderbar.moc"
