// Pictures of image files: decoded from their bytes with their pixel sizes, fitted to their room,
// a broken one said in its place, and each layout's columns given their versions.
#include "changesetfixtures.h"
#include "codeview/codetextarea.h"
#include "codeview/codetextview.h"
#include "codeview/overlays/codeoverlaylayout.h"
#include "codeview/overlays/imagepreviewview.h"
#include "documents/sectionrebuild.h"
#include "review/panepresentation.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QScrollBar>
#include <QtTest>

namespace {

// Makes a picture of one translucent red in the given format. The result of save() is not checked,
// so a format must be known to be writable before it is asked for.
QByteArray encoded(const QSize &size, const char *format)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(QColor(200, 40, 40, 180));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Declares its size as 40 × 20, which is what the captions report however large it is drawn.
const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\">"
                       "<rect width=\"40\" height=\"20\" fill=\"teal\"/></svg>";

} // namespace

class TestImagePreview : public QObject {
    Q_OBJECT

private slots:
    void decoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("box");
        QTest::addColumn<QSize>("shown");
        QTest::addColumn<QString>("caption");
        QTest::newRow("png that fits")
            << encoded({64, 48}, "png") << QSize(300, 200) << QSize(64, 48) << "New · 64 × 48 px";
        // The smaller ratio decides: 300/800 = 0.375 against 200/400 = 0.5, so the picture is
        // shown at 300 × 150. The caption keeps the size of the file, not the size shown.
        QTest::newRow("png scaled down to fit")
            << encoded({800, 400}, "png") << QSize(300, 200) << QSize(300, 150) << "New · 800 × 400 px";
        // Here the height is the limit: 15/30 = 0.5 turns 10 × 30 into 5 × 15.
        QTest::newRow("bmp") << encoded({10, 30}, "bmp") << QSize(300, 15) << QSize(5, 15)
                             << "New · 10 × 30 px";
        QTest::newRow("svg drawn at its size")
            << svg << QSize(300, 200) << QSize(40, 20) << "New · 40 × 20 px";
        // Limited by the width: 20/40 = 0.5 gives 20 × 10.
        QTest::newRow("svg fitted") << svg << QSize(20, 200) << QSize(20, 10) << "New · 40 × 20 px";
        // A correct PNG signature of 8 bytes followed by 10 bytes of text, so the type can be
        // recognised but nothing can be decoded. The length is given explicitly to match these 18
        // bytes.
        QTest::newRow("broken bytes") << QByteArray("\x89PNG\r\n\x1a\nnot really", 18) << QSize(300, 200)
                                      << QSize() << "New · Can’t show this image";
        // The first 60 bytes still contain the header with the pixel size, but not the whole
        // picture. The caption must report the failure and not 64 × 48.
        QTest::newRow("a truncated png") << encoded({64, 48}, "png").left(60) << QSize(300, 200) << QSize()
                                         << "New · Can’t show this image";
        QTest::newRow("nothing") << QByteArray() << QSize(300, 200) << QSize()
                                 << "New · Can’t show this image";
        // Writing this format depends on an image plugin, so the row is added only where there is
        // one.
        if (QImageWriter::supportedImageFormats().contains("webp"))
            QTest::newRow("webp") << encoded({30, 20}, "webp") << QSize(300, 200) << QSize(30, 20)
                                  << "New · 30 × 20 px";
    }
    void decoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, box);
        QFETCH(QSize, shown);
        QFETCH(QString, caption);
        const ImagePreviewView::Picture picture = ImagePreviewView::decode(bytes, box);
        // A default QSize is invalid, -1 × -1, while a null QImage reports 0 × 0, so the expected
        // value is translated before comparing.
        QCOMPARE(picture.image.size(), shown.isValid() ? shown : QSize(0, 0));
        // With false as first argument the caption begins with "New", as in all the rows.
        QCOMPARE(ImagePreviewView::caption(false, picture), caption);
    }

    // A broken picture beside a good one is drawn as its message, and the view keeps working.
    void aBrokenPictureIsSaidInItsPlace()
    {
        ImagePreviewView view;
        view.setModel(ImagePreviewModel{.path = QStringLiteral("a.png"),
                                        .rows = {3, 14},
                                        .oldImage = QByteArray("broken"),
                                        .newImage = encoded({20, 20}, "png")});
        // The view needs a size before it is rendered; the pixel read further down is chosen for
        // 400 × 300.
        view.resize(400, 300);
        QImage target(view.size(), QImage::Format_ARGB32);
        view.render(&target);
        // Decoded in the background, then drawn.
        QVERIFY(view.isDecoding());
        // Runs the event loop until the background work has reported back; a plain loop on
        // isDecoding() would not let the result arrive.
        QTRY_VERIFY(!view.isDecoding());
        view.render(&target);
        const QColor inPicture = target.pixelColor(200, 150 + 6 + 10);
        // At alpha 180 the fill (200, 40, 40) keeps a red lead of 160 × 180/255, about 113, over
        // any neutral background. The margin of 60 therefore holds without knowing the background
        // colour.
        QVERIFY2(inPicture.red() > inPicture.green() + 60, qPrintable(inPicture.name()));
        // The second model has no new picture and is rendered without waiting, so the view is
        // drawn while its decoding may still be going on.
        view.setModel(ImagePreviewModel{.path = QStringLiteral("a.png"), .rows = {3, 14}, .oldImage = svg});
        view.render(&target);
        QCOMPARE(view.model().newImage, std::nullopt);
    }

    // The pictures stay over their rows when rows above them are rebuilt and when the text scrolls.
    void picturesFollowTheirRows()
    {
        // This file comes first, so collapsing or expanding it moves the rows of the picture below
        // it.
        ChangeSetDocument::Entry text =
            ChangeSetFixtures::entry(QStringLiteral("a.c"), QStringLiteral("@@ -1 +1 @@\n-a\n+b\n"));
        ChangeSetDocument::Entry image = ChangeSetFixtures::entry(
            QStringLiteral("i.png"), QStringLiteral("Binary files a/i.png and b/i.png differ\n"));
        image.facts = FileFacts{.isBinary = true, .isImage = true};
        image.oldImage = encoded({20, 20}, "png");
        image.newImage = encoded({30, 30}, "png");
        const QList<ChangeSetDocument::Entry> entries{text, image};
        CodeTextView view;
        view.resize(700, 500);
        view.show();
        // Kept between the calls of the lambda: the first call builds the document whole, later
        // ones start from what is shown.
        std::optional<SideBySideDocument> shown;
        const auto showDocument = [&](const QSet<QString> &collapsed) {
            // A collapse or an expansion replaces the rows of its file only, as the pane does it.
            std::optional<SectionRebuild::Result> edit;
            if (shown)
                edit = SectionRebuild::rebuilt(*shown, entries, collapsed);
            // Falls back to a whole build on the first call, and whenever no partial rebuild is
            // returned.
            shown = edit ? edit->document
                         : SideBySideDocument::build(entries, collapsed, DiffLayoutMode::unified);
            CodeTextView::Inputs inputs;
            inputs.render.fontSize = 13;
            PanePresentation::showDocument(inputs, *shown, entries, Side::right);
            // The row edit is passed on only when rows were replaced, so that the view learns
            // which ones changed.
            if (edit)
                inputs.rowEdit = edit->rows;
            // The pictures are expected where a document built from scratch has them, which also
            // checks the partial rebuild. The picture's file is the last entry, hence the last
            // section.
            view.setInputs(inputs);
            // Where a whole build puts the pictures.
            return *SideBySideDocument::build(entries, collapsed, DiffLayoutMode::unified)
                        .sections.last()
                        .imageRows;
        };
        const auto placed = [&](RowRange rows) {
            // Looked up afresh on each call, as the view may have replaced the preview in between.
            ImagePreviewView *preview = view.overlays()->imagePreviews().value(QStringLiteral("i.png"));
            QVERIFY(preview);
            // Row positions are fractional and widget geometry is whole pixels, so both are
            // compared rounded.
            QCOMPARE(preview->geometry().top(), qRound(view.textArea()->rowTop(rows.first)));
            QCOMPARE(preview->geometry().height(), qRound(view.textArea()->rowHeight() * rows.count()));
        };
        RowRange rows = showDocument({QStringLiteral("a.c")});
        // The preview need not exist as soon as the inputs are set, so the first time it is waited
        // for.
        QTRY_VERIFY(view.overlays()->imagePreviews().contains(QStringLiteral("i.png")));
        placed(rows);
        // Expanding the first file puts rows above the picture, and its preview must already have
        // moved when the call returns.
        rows = showDocument({});
        placed(rows);
        // The rows stay the same and only their place in the view changes, so the same range is
        // checked again.
        view.textArea()->verticalScrollBar()->setValue(3);
        placed(rows);
    }

    void columnsGetTheirVersions_data()
    {
        QTest::addColumn<DiffLayoutMode>("layout");
        QTest::addColumn<Side>("side");
        QTest::addColumn<bool>("hasOld");
        QTest::addColumn<bool>("added");
        QTest::addColumn<int>("previews");
        QTest::addColumn<bool>("showsOld");
        QTest::addColumn<bool>("showsNew");
        QTest::newRow("split, old column")
            << DiffLayoutMode::split << Side::left << true << false << 1 << true << false;
        QTest::newRow("split, new column")
            << DiffLayoutMode::split << Side::right << true << false << 1 << false << true;
        QTest::newRow("unified: both")
            << DiffLayoutMode::unified << Side::right << true << false << 1 << true << true;
        // The old column of an added file has no version to show, so there is no preview at all,
        // not an empty one.
        QTest::newRow("split, added: nothing old")
            << DiffLayoutMode::split << Side::left << false << true << 0 << false << false;
        QTest::newRow("unified, added")
            << DiffLayoutMode::unified << Side::right << false << true << 1 << false << true;
    }
    void columnsGetTheirVersions()
    {
        QFETCH(DiffLayoutMode, layout);
        QFETCH(Side, side);
        QFETCH(bool, hasOld);
        QFETCH(bool, added);
        QFETCH(int, previews);
        QFETCH(bool, showsOld);
        QFETCH(bool, showsNew);
        // The status decides between an added and a modified file; the patch text is the same for
        // both.
        ChangeSetDocument::Entry entry = ChangeSetFixtures::entry(
            QStringLiteral("art/logo.png"),
            QStringLiteral("Binary files a/art/logo.png and b/art/logo.png differ\n"), false,
            added ? GitFileStatus::added() : GitFileStatus::modified());
        entry.facts.isBinary = true;
        entry.facts.isImage = true;
        if (hasOld)
            entry.oldImage = QByteArray("old");
        // These bytes are not a picture. It does not matter here, because only the presence of
        // each version is checked and nothing is decoded.
        entry.newImage = QByteArray("new");
        const QList<ChangeSetDocument::Entry> entries{entry};
        const SideBySideDocument document = SideBySideDocument::build(entries, {}, layout);
        const QList<ImagePreviewModel> models = PanePresentation::imagePreviews(document, entries, side);
        QCOMPARE(models.size(), previews);
        // With no previews expected the list is empty, and first() must not be called on it.
        if (!previews)
            return;
        QCOMPARE(models.first().rows, *document.sections.first().imageRows);
        QCOMPARE(models.first().oldImage.has_value(), showsOld);
        QCOMPARE(models.first().newImage.has_value(), showsNew);
        // Collapsed, the file has no pictures to show.
        const SideBySideDocument collapsed =
            SideBySideDocument::build(entries, {QStringLiteral("art/logo.png")}, layout);
        // The path in the set of collapsed files is what hides the pictures; the entry still has
        // its bytes.
        QVERIFY(PanePresentation::imagePreviews(collapsed, entries, side).isEmpty());
    }
};

QTEST_MAIN(TestImagePreview)
#include "tst_imagepreview.moc"
