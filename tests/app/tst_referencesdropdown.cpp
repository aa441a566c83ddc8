// The references dropdown: its header, its rows, the height limit of its list, and what it reports.
#include "navigation/referencerow.h"
#include "navigation/referencesdropdownview.h"
#include "theme/elidedlabel.h"

#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

// The third field is always 5 and the last always false, so references built here differ only in
// file, line and line text.
TSReference reference(const QString &file, int line, const QString &lineText = QStringLiteral("use(thing);"))
{
    return TSReference{file, line, 5, lineText, false};
}

SymbolReferencesPresentation presentation(const QString &symbol, int count)
{
    SymbolReferencesPresentation result{symbol, {}, QRectF(10, 20, 30, 16)};
    for (int i = 1; i <= count; ++i)
        result.references.append(reference(QStringLiteral("/work/project/src/file%1.ts").arg(i), i * 10));
    return result;
}

} // namespace

// Qt Test runs each private slot as a test and feeds a slot from the one with the same name plus
// _data. Each test builds its own view or row, so nothing carries over from one to the next.
class TestReferencesDropdown : public QObject {
    Q_OBJECT

private slots:
    void countText_data();
    void countText();
    void headerAndRows();
    void lineTextIsTrimmed_data();
    void lineTextIsTrimmed();
    void listHeightIsLimited();
    void longSymbolIsTruncatedInTheMiddle();
    void shortSymbolIsShownWhole_data();
    void shortSymbolIsShownWhole();
    void rowClickOpensThatRowOnly();
    void escapeAndCloseDismiss();
    void hoverFollowsThePointer();
    void rowsNameTheFolder_data();
    void rowsNameTheFolder();
    void sameNamesInNarrowRowsKeepTheirNearestFolders();
};

// Only 1 takes the singular. Zero is plural too, and eleven shows that a number merely ending in 1
// is not treated as one.
void TestReferencesDropdown::countText_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << 0 << "0 places";
    QTest::newRow("one") << 1 << "1 place";
    QTest::newRow("three") << 3 << "3 places";
    QTest::newRow("eleven") << 11 << "11 places";
}

void TestReferencesDropdown::countText()
{
    QFETCH(int, count);
    QFETCH(QString, text);
    QCOMPARE(ReferencesDropdownView::countText(count), text);
}

void TestReferencesDropdown::headerAndRows()
{
    ReferencesDropdownView view;
    view.setFontSize(13);
    view.setPresentation(presentation(QStringLiteral("loadChangeSet"), 3));
    view.show();
    QCOMPARE(view.objectName(), QStringLiteral("references-dropdown"));
    QCOMPARE(view.width(), 460);
    QCOMPARE(view.symbolLabel()->text(), QStringLiteral("loadChangeSet"));
    QCOMPARE(view.countLabel()->text(), QStringLiteral("3 places"));
    QCOMPARE(view.closeButton()->toolTip(), QStringLiteral("Close"));
    QCOMPARE(view.rows().size(), 3);
    QCOMPARE(view.rows()[1]->fileLabel()->text(), QStringLiteral("file2.ts"));
    QCOMPARE(view.rows()[1]->lineLabel()->text(), QStringLiteral("line 20"));
    QCOMPARE(view.rows()[1]->textLabel()->text(), QStringLiteral("use(thing);"));

    // A new presentation replaces the rows; the same one keeps them.
    const QList<ReferenceRow *> rows = view.rows();
    // Only the symbol differs from the first presentation; the three references are equal.
    // Comparing the lists of pointers therefore shows that the same row widgets stay in place
    // while the header text changes.
    view.setPresentation(presentation(QStringLiteral("other"), 3));
    QCOMPARE(view.rows(), rows);
    QCOMPARE(view.symbolLabel()->text(), QStringLiteral("other"));
    // Now the references differ as well, one instead of three, so the row list has to shrink and
    // the count label has to switch to the singular.
    view.setPresentation(presentation(QStringLiteral("other"), 1));
    QCOMPARE(view.rows().size(), 1);
    QCOMPARE(view.countLabel()->text(), QStringLiteral("1 place"));
}

void TestReferencesDropdown::lineTextIsTrimmed_data()
{
    QTest::addColumn<QString>("lineText");
    QTest::addColumn<QString>("shown");
    QTest::newRow("indented with spaces") << "    return value;"
                                          << "return value;";
    QTest::newRow("indented with tabs") << "\t\tconst a = b;  \t"
                                        << "const a = b;";
    QTest::newRow("inner spaces kept") << "  a  =  b  "
                                       << "a  =  b";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("only blanks") << " \t "
                                 << "";
}

// Checks the static helper and then the label of a real row, so the test also fails if a row stops
// passing its text through the helper.
void TestReferencesDropdown::lineTextIsTrimmed()
{
    QFETCH(QString, lineText);
    QFETCH(QString, shown);
    QCOMPARE(ReferenceRow::shownLineText(lineText), shown);
    ReferenceRow row(reference("/a/b.ts", 1, lineText), 13);
    QCOMPARE(row.textLabel()->text(), shown);
}

// Uses one list on each side of the limit: 2 rows must stay below the maximum height without
// scrolling, and 40 rows must stop exactly at it and scroll.
void TestReferencesDropdown::listHeightIsLimited()
{
    ReferencesDropdownView view;
    view.setPresentation(presentation(QStringLiteral("few"), 2));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(view.list()->height() < ReferencesDropdownView::maximumListHeight);
    QCOMPARE(view.list()->verticalScrollBar()->maximum(), 0); // every row fits

    view.setPresentation(presentation(QStringLiteral("many"), 40));
    // Qt delivers layout requests as posted events, so they are processed here before the new
    // height and scroll range are read.
    QCoreApplication::processEvents();
    QCOMPARE(view.list()->height(), ReferencesDropdownView::maximumListHeight);
    QVERIFY(view.list()->verticalScrollBar()->maximum() > 0);

    // Scrolling moves the rows, not the header.
    const QPoint header = view.symbolLabel()->mapTo(&view, QPoint());
    // Positions are mapped into the view's coordinates. A row's own position inside the scrolled
    // content would not change with the scroll bar.
    const QPoint firstRow = view.rows().first()->mapTo(&view, QPoint());
    view.list()->verticalScrollBar()->setValue(view.list()->verticalScrollBar()->maximum());
    QCOMPARE(view.symbolLabel()->mapTo(&view, QPoint()), header);
    QVERIFY(view.rows().first()->mapTo(&view, QPoint()).y() < firstRow.y());
}

void TestReferencesDropdown::longSymbolIsTruncatedInTheMiddle()
{
    ReferencesDropdownView view;
    // The symbol has 5 + 200 + 3 = 208 characters, too many for the header's width. Its two ends
    // are distinct words, so the shown text reveals which part was cut.
    const QString symbol = QStringLiteral("start") + QString(200, QLatin1Char('x')) + QStringLiteral("end");
    view.setPresentation(presentation(symbol, 1));
    view.show();
    const QString shown = view.symbolLabel()->shownText();
    // U+2026 is the ellipsis. The check uses the shown text, since only that reflects the cut.
    QVERIFY2(shown.startsWith("start") && shown.endsWith("end") && shown.contains(QChar(0x2026)),
             qPrintable(shown));
    // A long symbol must give way to the close button rather than push it past the right edge.
    QVERIFY(view.closeButton()->geometry().right() <= view.width());
}

void TestReferencesDropdown::rowClickOpensThatRowOnly()
{
    ReferencesDropdownView view;
    SymbolReferencesPresentation shown = presentation(QStringLiteral("x"), 3);
    shown.references[2] = shown.references[0]; // equal places are still separate rows
    // The line text is now the one difference between the first and third references, so the
    // reported reference tells which of the two rows was clicked.
    shown.references[2].lineText = QStringLiteral("third");
    view.setPresentation(shown);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QSignalSpy open(&view, &ReferencesDropdownView::openRequested);
    QSignalSpy dismiss(&view, &ReferencesDropdownView::dismissRequested);

    ReferenceRow *second = view.rows()[1];
    QTest::mouseClick(second, Qt::LeftButton, {},
                      QPoint(second->width() - 8, second->height() / 2)); // empty area
    QCOMPARE(open.count(), 1);
    // takeFirst() reads the recorded signal and also removes it, so the next count starts from 0
    // again and the later checks for 1 and 0 stay independent.
    QCOMPARE(open.takeFirst().first().value<TSReference>(), shown.references[1]);

    ReferenceRow *third = view.rows()[2];
    // The click is sent to the label, a child of the row, so this passes only if the row still
    // learns of clicks that land on its text.
    QTest::mouseClick(third->textLabel(), Qt::LeftButton); // on its text
    QCOMPARE(open.count(), 1);
    QCOMPARE(open.takeFirst().first().value<TSReference>().lineText, QStringLiteral("third"));

    // A press that leaves the row before its release is no click.
    QTest::mousePress(second, Qt::LeftButton);
    // The release point is relative to the row, so (-5, -5) lies just outside its top left corner.
    QTest::mouseRelease(second, Qt::LeftButton, {}, QPoint(-5, -5));
    QCOMPARE(open.count(), 0);
    QCOMPARE(dismiss.count(), 0);
}

void TestReferencesDropdown::escapeAndCloseDismiss()
{
    ReferencesDropdownView view;
    view.setPresentation(presentation(QStringLiteral("x"), 2));
    view.show();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    QSignalSpy open(&view, &ReferencesDropdownView::openRequested);
    QSignalSpy dismiss(&view, &ReferencesDropdownView::dismissRequested);
    // Focus may arrive a little after the window becomes active, so this waits for it; the Escape
    // key below is meant for a view that has the focus.
    QTRY_VERIFY(view.hasFocus());
    QTest::keyClick(&view, Qt::Key_Escape);
    QCOMPARE(dismiss.count(), 1);
    QTest::mouseClick(view.closeButton(), Qt::LeftButton);
    // This spy is not emptied in between, so the count adds up: one from Escape and one from the
    // button.
    QCOMPARE(dismiss.count(), 2);
    QCOMPARE(open.count(), 0);
    QVERIFY(view.isVisible()); // it never closes itself
}

void TestReferencesDropdown::hoverFollowsThePointer()
{
    ReferenceRow row(reference("/a/b.ts", 4), 13);
    row.show();
    QVERIFY(!row.isHovering());
    // The three points are the local, scene and global positions. The event is sent by hand, so
    // the test does not depend on where the real pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&row, &enter);
    QVERIFY(row.isHovering());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&row, &leave);
    QVERIFY(!row.isHovering());
}

void TestReferencesDropdown::shortSymbolIsShownWhole_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<qreal>("fontSize");
    // Names whose widths fall a fraction of a pixel past a whole number in the usual fonts.
    for (const char *symbol : {"isShown", "setDisplay", "vShowCore", "remember", "x", "loadChangeSet"}) {
        // Six symbols at three sizes give 18 rows, with names such as "isShown at 11".
        for (const qreal size : {11.0, 13.0, 17.0})
            QTest::addRow("%s at %g", symbol, size) << QString::fromLatin1(symbol) << size;
    }
}

void TestReferencesDropdown::shortSymbolIsShownWhole()
{
    QFETCH(QString, symbol);
    QFETCH(qreal, fontSize);
    ReferencesDropdownView view;
    view.setFontSize(fontSize);
    view.setPresentation(presentation(symbol, 2));
    view.show();
    // The text is compared repeatedly until it matches or time runs out, as the label may get its
    // final width only after the view is shown. A label even a fraction too narrow would cut the
    // name.
    QTRY_COMPARE(view.symbolLabel()->shownText(), symbol);
}

void TestReferencesDropdown::rowsNameTheFolder_data()
{
    QTest::addColumn<QString>("file"); // {project} and {home} are replaced
    QTest::addColumn<QString>("root"); // empty: no project
    QTest::addColumn<QString>("folder");

    QTest::newRow("inside the project") << "{project}/packages/runtime-dom/src/directives/vShow.ts"
                                        << "{project}"
                                        << "packages/runtime-dom/src/directives";
    // A file directly in the root has no folder to name, so the label is empty rather than "." or
    // the root's path.
    QTest::newRow("at the project's top") << "{project}/vShow.ts"
                                          << "{project}"
                                          << "";
    QTest::newRow("elsewhere in the home folder") << "{home}/lib/vShow.ts"
                                                  << "{project}"
                                                  << "~/lib";
    QTest::newRow("elsewhere") << "/opt/types/vShow.ts"
                               << "{project}"
                               << "/opt/types";
    // The folder of "/vShow.ts" is the file system root itself, so a single slash is expected and
    // not an empty text.
    QTest::newRow("below the root") << "/vShow.ts"
                                    << "{project}"
                                    << "/";
    QTest::newRow("no project") << "{project}/packages/a/vShow.ts"
                                << ""
                                << "{project}/packages/a";
}

void TestReferencesDropdown::rowsNameTheFolder()
{
    QFETCH(QString, file);
    QFETCH(QString, root);
    QFETCH(QString, folder);
    QTemporaryDir project;
    QVERIFY(project.isValid());
    // Links in the temporary path are resolved first, so the root and the files below it are
    // written in the same form. No file is created there: the row has to name the folder from the
    // path alone.
    const QString projectPath = QDir(project.path()).canonicalPath();
    // Takes the text by value because replace() changes it in place. Texts without a placeholder,
    // such as "/opt/types", come back unchanged.
    const auto expand = [&](QString text) {
        return text.replace("{project}", projectPath).replace("{home}", QDir::homePath());
    };
    file = expand(file);
    root = expand(root);
    folder = expand(folder);

    ReferenceRow row(reference(file, 7), 13, root);
    row.resize(900, row.sizeHint().height());
    row.show();
    QCOMPARE(row.fileLabel()->text(), QStringLiteral("vShow.ts"));
    QCOMPARE(row.folderLabel()->text(), folder);
    QCOMPARE(row.folderLabel()->shownText(), folder); // room enough
    // The tool tip keeps the full path, whatever the folder label leaves out.
    QCOMPARE(row.toolTip(), file);
}

void TestReferencesDropdown::sameNamesInNarrowRowsKeepTheirNearestFolders()
{
    const QString root = QStringLiteral("/work/vue");
    SymbolReferencesPresentation twins{"vShow", {}, QRectF(10, 20, 30, 16)};
    const QStringList folders{QStringLiteral("packages/runtime-core/src/internal/helpers/components"),
                              QStringLiteral("packages/runtime-dom/src/internal/helpers/directives")};
    for (const QString &folder : folders)
        twins.references << reference(root + "/" + folder + "/vShow.ts", 3);
    ReferencesDropdownView view;
    view.setFontSize(20); // large letters: the folders do not fit
    view.setRootFolder(root);
    view.setPresentation(twins);
    view.show();
    QCOMPARE(view.rows().size(), 2);
    const QString first = view.rows()[0]->folderLabel()->shownText();
    const QString second = view.rows()[1]->folderLabel()->shownText();
    // Cut at the start, so the ends, nearest the files, show.
    QVERIFY2(first.startsWith(QStringLiteral("…")) && second.startsWith(QStringLiteral("…")),
             qPrintable(first + " | " + second));
    // mid(1) drops the leading ellipsis; what remains must be an unbroken tail of the real folder.
    // For example, "…helpers/components" leaves "helpers/components".
    QVERIFY(folders[0].endsWith(first.mid(1)));
    QVERIFY(folders[1].endsWith(second.mid(1)));
    // At least the last folder must survive whole, with its slash, because that is where the two
    // paths visibly differ.
    QVERIFY(first.endsWith(QStringLiteral("/components")));
    QVERIFY(second.endsWith(QStringLiteral("/directives")));
    // The folder never widens the list.
    QCOMPARE(view.width(), 460);
    QVERIFY(view.rows()[0]->width() <= 460);
}

// The macro writes main(). The test class is declared in a .cpp file, so its moc output has to be
// included below.
QTEST_MAIN(TestReferencesDropdown)
#include "tst_referencesdropdown.moc"
