#pragma once

// What the code view tests share: a view made from an input record, shown on screen and
// updated with the record the test edits.
#include "codeview/coderenderer.h"
#include "codeview/coderenderqueue.h"
#include "codeview/codeselectiontracker.h"
#include "codeview/codetextarea.h"
#include "codeview/codetextview.h"
#include "codeview/overlays/codeoverlaylayout.h"

#include <QCoreApplication>
#include <QIcon>
#include <QImage>
#include <QPalette>
#include <QScrollBar>
#include <QSemaphore>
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

/// Keeps a job running on a render queue until release(), so that later jobs queue up behind it.
class RenderQueueHold {
public:
    explicit RenderQueueHold(CodeRenderQueue *queue)
    {
        queue->submit([this](auto &) {
            m_running.release();
            m_released.acquire();
        });
        m_running.acquire();
    }
    ~RenderQueueHold() { release(); }
    void release()
    {
        if (!m_isReleased)
            m_released.release();
        m_isReleased = true;
    }

private:
    QSemaphore m_running;
    QSemaphore m_released;
    bool m_isReleased = false;
};

/// One code view on screen; tests connect to its signals between create() and make().
struct CodeViewHarness {
    CodeTextView::Inputs inputs;
    std::unique_ptr<CodeTextView> view;

    explicit CodeViewHarness(const QString &text, CodeContentKind kind = CodeContentKind::diff)
        : view(std::make_unique<CodeTextView>())
    {
        inputs.render.text = text;
        inputs.render.contentKind = kind;
    }
    CodeViewHarness(const CodeViewHarness &) = delete;
    CodeViewHarness &operator=(const CodeViewHarness &) = delete;

    void make(QSize size = QSize(800, 600))
    {
        view->resize(size);
        view->setInputs(inputs);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    }
    void update() { view->setInputs(inputs); }
    /// Waits until every row of the newest render is styled and the whole text is in the view.
    void waitStyled() { QTRY_VERIFY_WITH_TIMEOUT(renderer()->isFullyStyled(), 60'000); }

    CodeRenderer *renderer() const { return view->renderer(); }
    CodeTextArea *text() const { return view->textArea(); }
    CodeSelectionTracker *selection() const { return view->selectionTracker(); }
    CodeOverlayLayout *overlays() const { return view->overlays(); }
    int top() const { return text()->verticalScrollBar()->value(); }
    qsizetype rowStart(int row) const { return text()->lineIndex().start(row); }
};
