#pragma once

#include "git/gitchangecontext.h"
#include "settings/appconfiguration.h"
#include "settings/basechoicestore.h"
#include "settings/userdefaultsconfigurationstore.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

/// The state of one opened project folder: the reviewed scope, the branch's commits, the refs its
/// base may be chosen from, the loaded change set (or why there is none) and the configuration.
/// Lives on the main thread; Git runs on background threads and only the latest change-tree load
/// is published. The base a branch is compared with is remembered per folder and branch in the
/// configuration's settings; every load of the branch scope asks for the one of the branch the
/// repository is on then.
class AppState : public QObject {
    Q_OBJECT

public:
    /// The loaded change set of the current scope, or why there is none.
    struct ChangeTreeState {
        enum class Kind { notRepository, loaded, loading };

        Kind kind = Kind::loading;
        QString message;                         // Kind::notRepository: shown as is
        std::optional<GitChangeContext> context; // Kind::loaded

        static ChangeTreeState notRepository(QString message) { return {Kind::notRepository, message, {}}; }
        static ChangeTreeState loaded(GitChangeContext context)
        {
            return {Kind::loaded, {}, std::move(context)};
        }
        static ChangeTreeState loading() { return {}; }

        bool operator==(const ChangeTreeState &) const = default;
    };

    using ConfigurationStore = UserDefaultsConfigurationStore<AppConfiguration>;

    /// The file navigation commands of the View menu, carried out by the project's review.
    enum class FileCommand { toggleNavigator, goToFile, nextFile, previousFile, nextUnreviewedFile };

    /// The Git operations the state runs in the background; tests may replace them.
    struct GitOperations {
        std::function<GitChangeLoadResult(const QString &folder, const GitDiffScope &scope)> loadChangeSet;
        std::function<QList<GitCommitSummary>(const QString &folder, const QString &chosenBase)> listCommits;
        std::function<QList<GitRefSummary>(const QString &folder)> listBaseRefs{}; // none: no refs listed

        /// GitChangeSet::load, GitChangeSet::listCommits and GitChangeSet::listBaseRefs.
        static GitOperations standard();
    };

    /// Reads the configuration from the store; loads nothing from Git yet.
    AppState(QString rootUrl, ConfigurationStore configurationStore, QObject *parent = nullptr);
    AppState(QString rootUrl, ConfigurationStore configurationStore, GitOperations git,
             QObject *parent = nullptr);

    const QString &rootUrl() const { return m_rootUrl; }
    const GitDiffScope &scope() const { return m_scope; }
    const QList<GitCommitSummary> &commits() const { return m_commits; }
    /// The refs the base picker offers, newest first; empty until listed.
    const QList<GitRefSummary> &baseRefs() const { return m_baseRefs; }
    /// The branch the last load found the repository on; absent before one did.
    const std::optional<QString> &branchName() const { return m_branchName; }
    /// The bases chosen in this folder.
    const BaseChoiceStore &baseChoices() const { return m_baseChoices; }
    const ChangeTreeState &changeTreeState() const { return m_changeTreeState; }
    const AppConfiguration &configuration() const { return m_configuration; }
    const ConfigurationStore &configurationStore() const { return m_configurationStore; }
    /// True once the first load has been started.
    bool hasLoadedChangeTree() const { return m_hasLoadedChangeTree; }
    /// How many change-tree loads have been started.
    qint64 loadGeneration() const { return m_loadGeneration; }

    /// Publishes the configuration and saves it at once; every writer goes through here. The change
    /// tree always carries the configuration's whitespace choice, so changing it publishes the
    /// tree again (and the review loads its patches again).
    void setConfiguration(const AppConfiguration &configuration);

    /// Whether the review shows its file navigator, as the review says (the View menu's tick).
    bool showsFileNavigator() const { return m_showsFileNavigator; }
    void setShowsFileNavigator(bool shown);
    /// Asks the review to carry out a file navigation command (fileCommandRequested).
    void requestFileCommand(FileCommand command) { emit fileCommandRequested(command); }

    /// The title of the review window for the current scope.
    QString navigationTitle() const;
    /// The title for a scope, the change tree and the commit list.
    static QString navigationTitle(const GitDiffScope &scope, const ChangeTreeState &changeTree,
                                   const QList<GitCommitSummary> &commits);
    /// The review window's title: the repository and the branch, then the navigation title
    /// ("cendry · feature — Branch Changes"); the opened folder alone until a load found more.
    QString windowTitle() const;
    static QString windowTitle(const QString &rootUrl, const ChangeTreeState &changeTree,
                               const QString &navigationTitle);

    /// Starts the first load of the change tree and of the commit list; later calls do nothing.
    void loadChangeTreeIfNeeded();
    /// Switches to another scope and reloads the change tree; the current scope changes nothing.
    /// The branch scope is always the branch against the base chosen for it (its `base` is
    /// ignored here: `chooseBase` sets it).
    void select(const GitDiffScope &scope);
    /// Compares the branch with `base` from now on (empty: the discovered base), remembers that for
    /// the folder and the branch, and reloads the branch scope and its commits.
    void chooseBase(const QString &base);
    /// Lists the refs for the base picker again (the picker asks as it opens).
    void loadBaseRefs();
    /// Publishes a change tree that a refresh of the review loaded for the current scope, without
    /// passing through `loading`; when it differs, the commit list is read again too (the branch
    /// may have new commits). Ignored while a load of the project's own runs (its result is the
    /// one to show) and for a tree of another scope. True when it was published.
    bool adoptRefreshedChangeTree(const GitChangeLoadResult &result);

signals:
    void scopeChanged();
    void commitsChanged();
    void baseRefsChanged();
    void changeTreeStateChanged();
    void configurationChanged();
    /// Emitted whenever what navigationTitle() depends on has changed.
    void navigationTitleChanged();
    void showsFileNavigatorChanged();
    void fileCommandRequested(AppState::FileCommand command);

private:
    void reloadChangeTree();
    void apply(const GitChangeLoadResult &result);
    /// What a load asked for and found: the scope with the base it used, and the branch.
    void adoptLoadedScope(const GitDiffScope &asked, const std::optional<QString> &branch);
    void setChangeTreeState(ChangeTreeState state);
    void setCommits(QList<GitCommitSummary> commits);
    void loadCommits();

    const QString m_rootUrl;
    GitDiffScope m_scope = GitDiffScope::branch();
    QList<GitCommitSummary> m_commits;
    QList<GitRefSummary> m_baseRefs;
    std::optional<QString> m_branchName;
    ChangeTreeState m_changeTreeState;
    AppConfiguration m_configuration;
    const ConfigurationStore m_configurationStore;
    bool m_hasLoadedChangeTree = false;
    bool m_showsFileNavigator = false;
    qint64 m_loadGeneration = 0;
    qint64 m_commitsGeneration = 0;
    qint64 m_baseRefsGeneration = 0;
    const GitOperations m_git;
    const BaseChoiceStore m_baseChoices;
};
