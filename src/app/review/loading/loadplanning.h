#pragma once

#include "settings/changesetviewstatestore.h"
#include "shell/appstate.h"

#include <QString>
#include <optional>

/// Deciding what the review pane does with a change tree: show a message, wait, keep the shown
/// document or load one (core's ReviewSnapshot::load). Pure functions.
namespace LoadPlanning {

/// Shown for a change set without files.
QString noChangedFilesMessage();
/// What the pane says of a change set without files: for a branch with nothing to compare it
/// with (no base found, or a base that has every commit of the branch) what was found and why;
/// otherwise noChangedFilesMessage().
QString emptyChangeSetMessage(const GitChangeContext &context);
/// True when choosing another base is the way on from what the pane shows: a branch with no
/// base or a base with every commit of it, and a base that names no commit.
bool offersBaseChoice(const AppState::ChangeTreeState &changeTree);
/// What the pane says of a folder it cannot review: for a folder in no repository, "No Git
/// repository found in {folder}." with the folder as a person reads it ("~/…"); any other reason
/// (a refusal, an unknown commit) as it is.
QString notRepositoryMessage(const QString &rootUrl, const QString &message);

/// "no-git", "waiting" or the document id of the loaded change set.
QString loadKey(const AppState::ChangeTreeState &changeTree);

/// What the pane does with a change tree.
struct Plan {
    enum class Kind {
        showMessage,  // show `message` instead of a document
        showLoading,  // show the loading indicator
        keepDocument, // the document on screen already shows this change set
        load          // load the change set in the background
    };

    Kind kind = Kind::showLoading;
    QString message;                                       // Kind::showMessage
    std::optional<ChangeSetViewStateStore> viewStateStore; // every loaded change tree names its store
    bool offersBaseChoice = false;                         // Kind::showMessage: with the base picker

    bool operator==(const Plan &) const = default;
};

/// The plan for the change tree, given the identity of the entries the pane holds.
Plan plan(const QString &rootUrl, const AppState::ChangeTreeState &changeTree,
          const std::optional<QString> &loadedDocumentID, bool hasLoadedEntries);

} // namespace LoadPlanning
