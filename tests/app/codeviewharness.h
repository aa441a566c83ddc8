#pragma once

// What the code view tests share: a view made from an input record, shown on screen and
// updated with the record the test edits.
#include "codeview/coderenderer.h"
#include "codeview/codetextarea.h"
#include "codeview/codetextview.h"

#include <QCoreApplication>
#include <QIcon>
#include <QImage>
#include <QPalette>
#include <QScrollBar>
#include <QStringList>
#include <QTest>
#include <memory>

/// "<prefix> 1" to "<prefix> count", one a row, with no terminator after the last.
inline QString numberedRows(int count, const QString &prefix = QStringLiteral("row"))
{
    QStringList rows;
    for (int i = 1; i <= count; ++i)
        rows << QStringLiteral("%1 %2").arg(prefix).arg(i);
    return rows.join(QLatin1Char('\n'));
}

/// The colour an icon is drawn in: that of its most opaque pixel (invalid for an empty icon).
inline QColor iconInk(const QIcon &icon, int size)
{
    const QImage image = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
    QColor ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() > 0 && (!ink.isValid() || pixel.alpha() > ink.alpha()))
                ink = pixel;
        }
    }
    return ink;
}

/// Runs every call queued on the main thread so far (viewport passes, find counts, styled
/// results already posted), so that a test can check that nothing followed without waiting.
inline void runQueuedCalls()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

/// A palette whose window colour makes a widget dark.
inline QPalette darkPalette(QPalette palette)
{
    palette.setColor(QPalette::Window, QColor(30, 30, 30));
    return palette;
}

/// One code view on screen; tests set their callbacks in `inputs` before make().
struct CodeViewHarness {
    CodeTextView::Inputs inputs;
    std::unique_ptr<CodeTextView> view;

    explicit CodeViewHarness(const QString &text, CodeContentKind kind = CodeContentKind::diff)
    {
        inputs.text = text;
        inputs.contentKind = kind;
    }
    // The callbacks of `inputs` capture the harness.
    CodeViewHarness(const CodeViewHarness &) = delete;
    CodeViewHarness &operator=(const CodeViewHarness &) = delete;

    void make(QSize size = QSize(800, 600))
    {
        view = std::make_unique<CodeTextView>(inputs);
        view->resize(size);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    }
    void update() { view->update(inputs); }
    CodeTextView::Coordinator *coordinator() const { return view->coordinator(); }
    ClickRoutingTextView *text() const { return view->textView(); }
    SelectionAskContainerView *container() const { return view->containerView(); }
    int top() const { return text()->verticalScrollBar()->value(); }
};
