/*
 * Connects jump requests to the document view: it computes a jump from the current state,
 * remembers the anchor, requests the scroll and shows a status. Between jumps, reports of the top
 * row and document refreshes decide whether the anchor survives.
 */
#include "review/changes/changenavigator.h"

#include "review/loading/documentcontroller.h"
#include "review/panestate.h"

ChangeNavigator::ChangeNavigator(DocumentController &documents, PaneState &state, QObject *parent)
    : QObject(parent)
    , m_documents(documents)
    , m_state(state)
{
    connect(&documents, &DocumentController::topLineReported, this,
            [this](int row) { m_anchor = ChangeJumping::anchorAfterTopLineChange(m_anchor, row); });
    connect(&documents, &DocumentController::documentReplaced, this,
            [this](const auto &, const auto &, DocumentController::Replacement replacement) {
                // Other replacements keep the anchor, which the next jump still checks against the
                // new targets.
                if (replacement == DocumentController::Replacement::refreshed)
                    m_anchor.reset(); // its targets have moved
            });
}

void ChangeNavigator::jump(bool forward)
{
    const SideBySideDocument *document = m_state.document();
    if (!document) {
        m_documents.transientStatus().show(ChangeJumping::stillLoadingStatus());
        return;
    }
    const ChangeJumping::Outcome outcome =
        ChangeJumping::jump(document->changeJumpTargets(), m_anchor, m_state.topDocumentLine(), forward);
    // Stored before the scroll is requested, so a top row reported because of it parks the new
    // anchor. A jump that finds no target leaves the old one in place.
    if (outcome.anchor)
        m_anchor = outcome.anchor;
    if (outcome.scrollRow)
        m_state.requestScroll(*outcome.scrollRow);
    m_documents.transientStatus().show(outcome.status);
}

void ChangeNavigator::handleRequest(const ChangeJumpRequest &request)
{
    // The same request delivered twice jumps once; a new press has its own id.
    if (m_lastRequest == request.id)
        return;
    m_lastRequest = request.id;
    jump(request.forward);
}
