#pragma once

#include "review/changes/changejumping.h"
#include "review/changes/changejumprequest.h"

#include <QObject>
#include <QUuid>
#include <optional>

class DocumentController;
class PaneState;

/// Moves the reader from change to change of the shown document and says where it landed. It
/// keeps where the last jump landed, follows the rows the reader scrolls to, and forgets the
/// landing when a refresh moves the changes. Main thread only.
class ChangeNavigator : public QObject {
    Q_OBJECT

public:
    ChangeNavigator(DocumentController &documents, PaneState &state, QObject *parent = nullptr);

    /// Where the last jump landed; absent once the reader scrolled away.
    const std::optional<ChangeJumpAnchor> &anchor() const { return m_anchor; }
    /// Moves to the next or previous change and says where it landed.
    void jump(bool forward);
    /// Jumps for a request that has not been handled yet; a request seen before does nothing.
    void handleRequest(const ChangeJumpRequest &request);

private:
    DocumentController &m_documents;
    PaneState &m_state;
    std::optional<ChangeJumpAnchor> m_anchor;
    std::optional<QUuid> m_lastRequest;
};
