#pragma once

#include "review/changejumprequest.h"
#include "review/reviewloader.h"
#include "review/transientstatus.h"
#include "review/viewstatesaver.h"
#include "settings/difflayoutmode.h"
#include "shell/appstate.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

class ReviewCommentsController;
class ReviewState;

/// Keeps the review state's document in step with the change tree, the layout and the collapsed
/// files, remembers where the reader is, and moves from change to change. Writes only the
/// review state; widgets observe that. Main thread only.
class ReviewDocumentController : public QObject {
    Q_OBJECT

public:
    explicit ReviewDocumentController(ReviewState &state, QObject *parent = nullptr);

    ReviewLoader &loader() { return m_loader; }
    ViewStateSaver &viewStateSaver() { return m_viewStateSaver; }
    TransientStatus &transientStatus() { return m_transientStatus; }

    /// The comments whose selected comment and draft keep their rows across a layout change.
    void setComments(ReviewCommentsController *comments) { m_comments = comments; }

    const QString &rootUrl() const { return m_rootUrl; }
    DiffLayoutMode layout() const { return m_layout; }
    /// The load key of the change tree last given; absent before the first.
    const std::optional<QString> &loadKey() const { return m_loadKey; }

    /// The project folder and its change tree. The first call, and every call that changes the
    /// load key, drops the running load and loads again; others change nothing.
    void setChangeTree(const QString &rootUrl, const AppState::ChangeTreeState &changeTree);
    /// The configured layout; a shown document is rebuilt for a new one, keeping the file at the
    /// top in view and the rows of the selected comment and the draft.
    void setLayout(DiffLayoutMode layout);

    /// The main code view's first visible row: remembered, saved after the debounce interval.
    void topLineDidChange(int row);
    /// Collapses an expanded file or expands a collapsed one, and saves at once.
    void toggleCollapse(const QString &path);
    /// toggleCollapse for a click on one of a file's two header rows; other rows do nothing.
    void toggleCollapseAtDocumentLine(int row);
    /// Moves to the next or previous change and says where it landed.
    void jumpToChange(bool forward);
    /// Jumps for a request that has not been handled yet; a request seen before does nothing.
    void handleChangeJumpRequest(const ChangeJumpRequest &request);
    /// Builds the document again from the loaded entries; scrolls to the file's header when given.
    void rebuildDocument(const std::optional<QString> &anchoredTo = std::nullopt);

private:
    void load();
    void apply(const ReviewSnapshot &snapshot);
    void showDocument(std::shared_ptr<const SideBySideDocument> document);
    std::shared_ptr<const SideBySideDocument> buildDocument() const;
    void replaceCommentFocus(const SideBySideDocument &document);

    ReviewState &m_state;
    ReviewLoader m_loader;
    ViewStateSaver m_viewStateSaver;
    TransientStatus m_transientStatus;
    QPointer<ReviewCommentsController> m_comments;

    QString m_rootUrl;
    AppState::ChangeTreeState m_changeTree;
    std::optional<QString> m_loadKey;
    DiffLayoutMode m_layout = DiffLayoutMode::unified;
    // The last document shown: a reload of the same change set shows it again after "loading".
    std::shared_ptr<const SideBySideDocument> m_document;
    std::optional<QUuid> m_lastJumpRequest;
};
