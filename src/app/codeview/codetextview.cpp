#include "codeview/codetextview.h"

#include "codeview/coderenderer.h"
#include "codeview/codetextarea.h"
#include "codeview/overlays/codeoverlaylayout.h"
#include "codeview/scrollsyncgroup.h"

#include <QVBoxLayout>

CodeTextView::CodeTextView(const Inputs &inputs, QWidget *parent)
    : QWidget(parent)
    , m_coordinator(std::make_unique<Coordinator>())
{
    // 1. The container; the text view is its own scroll view.
    m_container = new SelectionAskContainerView(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_container);

    // 2. The text view, its clicks routed through a weak reference to the coordinator.
    m_textView = new ClickRoutingTextView;
    QPointer<Coordinator> weak(m_coordinator.get());
    m_textView->onCommandClick = [weak](int position) {
        return weak && weak->handleCommandClick(weak->textOffset(position));
    };
    m_textView->onPlainClick = [weak](int position) {
        return weak && weak->handleHeaderClick(weak->textOffset(position));
    };

    // 3. Settings that do not follow the inputs.
    m_textView->setVerticalScrollBarPolicy(inputs.showsVerticalScroller ? Qt::ScrollBarAsNeeded
                                                                        : Qt::ScrollBarAlwaysOff);
    m_textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_textView->setContentInsets(0, int(inputs.topInset));
    m_textView->setFont(Coordinator::viewFont(inputs.fontSize));

    // 4. Into the container, the comment button calling the coordinator.
    m_container->install(m_textView, [weak] {
        if (weak)
            weak->addComment();
    });

    // 5. Weak references, scroll observation, the sync group.
    m_coordinator->attach(m_textView, m_container);
    m_coordinator->observeScrollView(m_textView);
    m_coordinator->setSyncGroup(inputs.syncGroup);

    // 6.–8.
    m_coordinator->applyConfiguration(inputs);
    m_coordinator->renderInputs(inputs, true);
    m_coordinator->handleScrollRequest(inputs.scrollRequest);
    m_coordinator->applyFind(inputs.findQuery, inputs.findActiveIndex);
}

CodeTextView::~CodeTextView() = default;

void CodeTextView::update(const Inputs &inputs)
{
    if (!m_textView)
        return;
    m_textView->setVerticalScrollBarPolicy(inputs.showsVerticalScroller ? Qt::ScrollBarAsNeeded
                                                                        : Qt::ScrollBarAlwaysOff);
    m_coordinator->applyConfiguration(inputs);
    m_coordinator->renderInputs(inputs, !m_coordinator->m_currentText
                                            || *m_coordinator->m_currentText != inputs.text);
    m_coordinator->handleScrollRequest(inputs.scrollRequest);
    m_coordinator->applyFind(inputs.findQuery, inputs.findActiveIndex);
}
