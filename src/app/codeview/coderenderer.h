#pragma once

#include "codeview/styledtextapplier.h"
#include "highlighting/renderrequest.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <memory>
#include <optional>

class CodeRenderQueue;
class CodeTextArea;

/// The render pipeline of a code view. It owns the last accepted render request, the render
/// generation, the view's render queue and the styled rows: a new text goes into the text area
/// at once, in plain colours, and the styling pass on the render queue sends its rows back in
/// pieces, the rows in view first; pieces of a superseded render are dropped.
class CodeRenderer : public QObject {
    Q_OBJECT

public:
    struct Outcome {
        bool accepted = false;    // false: the request equals the last one, nothing happened
        bool textChanged = false; // a new text went into the text area
        bool textEdited = false;  // the new text replaced only the rows of the edit
    };

    explicit CodeRenderer(CodeTextArea *textArea, QObject *parent = nullptr);
    ~CodeRenderer() override;

    /// Accepts the request unless it equals the last accepted one. A new text that is the last
    /// one with the rows of `edit` replaced goes into the text area as that edit: the other rows
    /// keep their place and styling until the styling pass brings theirs.
    Outcome render(const RenderRequest &request, const std::optional<RowEdit> &edit = std::nullopt);
    /// Renders the last request again in the appearance (nothing when it is already in it).
    Outcome followAppearance(Palette::Appearance appearance);
    const std::optional<RenderRequest> &currentRequest() const { return m_request; }

    /// The rows in view (closed, 1-based), which the running styling pass styles first.
    void setVisibleRows(RowRange rows);

    // State, for tests and benchmarks.
    quint64 renderID() const { return m_renderID; }
    /// True once every row of the newest render is styled.
    bool isFullyStyled() const;
    /// True while the newest render's syntax colours wait for a highlighter worker to start
    /// again, or for the pass that runs again after one died or hung; its rows have their tints
    /// meanwhile.
    bool isHighlighterHeldUp() const { return m_highlighterHeldUp; }
    quint64 styledGeneration() const { return m_styledGeneration; }
    const StyledTextApplier &styledTextApplier() const { return m_applier; }
    CodeRenderQueue *renderQueue() const { return m_queue.get(); }
    /// How many texts were shown anew; an edit of rows does not count.
    int textShowCount() const { return m_textShowCount; }
    /// True while a styling pass that lost colours to a worker waits to run again.
    bool isRestyleScheduled() const { return m_restyleTimer.isActive(); }
    /// The first wait before such a pass runs again (it doubles up to a minute); for tests.
    void setFirstRestyleDelayForTesting(int ms) { m_firstRestyleDelayMs = ms; }

signals:
    /// A new text is in the text area (its first rows at least), not yet styled.
    void textReplaced();
    /// Every row of the newest render is styled.
    void styled();
    void highlighterHeldUpChanged(bool isHeldUp);

private:
    struct Pass;
    void submit(const RenderRequest &request, quint64 generation);
    void styleInsertedRows(const RowEdit &edit);
    void setHighlighterHeldUp(quint64 generation, bool isHeldUp);
    void restyle();
    void receive(quint64 generation, QList<StylingPass::Piece> pieces, bool isLast,
                 std::shared_ptr<StyledTextApplier::FreshRows> fresh);

    QPointer<CodeTextArea> m_textArea;
    std::unique_ptr<CodeRenderQueue> m_queue;
    std::optional<RenderRequest> m_request;
    quint64 m_renderID = 0;
    quint64 m_styledGeneration = 0;
    StyledTextApplier m_applier;
    // The rows in view, shared with the running styling pass.
    std::shared_ptr<std::atomic<quint64>> m_visibleRows = std::make_shared<std::atomic<quint64>>(1);
    int m_textShowCount = 0;
    bool m_highlighterHeldUp = false;
    // A pass that lost rows' colours to a dying or hung worker is run again after a delay that
    // grows while passes keep losing them.
    quint64 m_coloursLostGeneration = 0;
    int m_restyleDelayMs = 0;
    int m_firstRestyleDelayMs = 2'000;
    QTimer m_restyleTimer;
};
