#pragma once

#include "codeview/codescrollrequest.h"
#include "codeview/codeselectioncontext.h"
#include "codeview/overlays/diffsectionheadermodel.h"
#include "documents/sidebysidedocument.h"
#include "highlighting/codecontentkind.h"
#include "highlighting/codehighlightspan.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class ClickRoutingTextView;
class ScrollSyncGroup;
class SelectionAskContainerView;

/// The one widget that shows code: a review document or a whole source file. The owner
/// describes it with an input record and hands over a new record whenever an input changes;
/// the coordinator turns each record into the least work that shows it.
class CodeTextView : public QWidget {
public:
    using LineRange = std::pair<int, int>; // closed, 1-based rows

    struct Inputs {
        QString text;
        std::optional<QString> fileURL;
        CodeContentKind contentKind = CodeContentKind::source;
        qreal topInset = 0;
        qreal fontSize = 13;
        bool allowsCommenting = true;
        std::optional<LineRange> focusedLineRange;
        QList<LineRange> commentedLineRanges;
        QList<SideBySideDocument::RowKind> rowKinds;
        QList<CodeHighlightSpan> highlightSpans;
        QList<std::optional<int>> primaryLineMap;
        QList<std::optional<int>> secondaryLineMap;
        QPointer<ScrollSyncGroup> syncGroup;
        bool showsVerticalScroller = true;
        QList<DiffSectionHeaderModel> sectionHeaders;
        std::optional<LineRange> composerAnchorLines;
        std::optional<CodeScrollRequest> scrollRequest;
        std::optional<QString> findQuery;
        int findActiveIndex = 0;
        std::function<void(const std::optional<CodeSelectionContext> &)> onSelectionChange =
            [](const auto &) {};
        std::function<void(const std::optional<CodeSelectionContext> &)> onAddComment = [](const auto &) {};
        std::function<void(int row)> onFirstVisibleLineChange;
        std::function<void(int row, int column, const QRectF &rect)> onCommandClick;
        std::function<void(int row)> onHeaderLineToggle;
        std::function<void(const std::optional<QRectF> &rect)> onComposerAnchorChange;
        std::function<void(const QString &path)> onSectionToggle;
        std::function<void(const QString &path)> onSectionOpen;
        std::function<void(int count)> onFindResults;
        std::function<void(LineRange rows)> onCommentMarkerClick;
    };

    class Coordinator;

    /// Builds the view tree for the first input record.
    explicit CodeTextView(const Inputs &inputs, QWidget *parent = nullptr);
    ~CodeTextView() override;

    /// Applies a changed input record to the existing view tree.
    void update(const Inputs &inputs);
    using QWidget::update;

    Coordinator *coordinator() const { return m_coordinator.get(); }
    SelectionAskContainerView *containerView() const { return m_container; }
    ClickRoutingTextView *textView() const { return m_textView; }

private:
    std::unique_ptr<Coordinator> m_coordinator;
    SelectionAskContainerView *m_container = nullptr;
    ClickRoutingTextView *m_textView = nullptr;
};
