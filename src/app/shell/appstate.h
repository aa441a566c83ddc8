#pragma once

#include "git/gitchangecontext.h"
#include "settings/appconfiguration.h"
#include "settings/userdefaultsconfigurationstore.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

/// The state of one opened project folder: the reviewed scope, the branch's commits, the loaded
/// change set (or why there is none) and the configuration. Lives on the main thread; Git runs on
/// background threads and only the latest change-tree load is published.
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

    /// The Git operations the state runs in the background; tests may replace them.
    struct GitOperations {
        std::function<GitChangeLoadResult(const QString &folder, const GitDiffScope &scope)> loadChangeSet;
        std::function<QList<GitCommitSummary>(const QString &folder)> listCommits;

        /// GitChangeSet::load and GitChangeSet::listCommits.
        static GitOperations standard();
    };

    /// Reads the configuration from the store; loads nothing from Git yet.
    AppState(QString rootUrl, ConfigurationStore configurationStore, QObject *parent = nullptr);
    AppState(QString rootUrl, ConfigurationStore configurationStore, GitOperations git,
             QObject *parent = nullptr);

    const QString &rootUrl() const { return m_rootUrl; }
    const GitDiffScope &scope() const { return m_scope; }
    const QList<GitCommitSummary> &commits() const { return m_commits; }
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

    /// The title of the review window for the current scope.
    QString navigationTitle() const;
    /// The title for a scope, the change tree and the commit list.
    static QString navigationTitle(const GitDiffScope &scope, const ChangeTreeState &changeTree,
                                   const QList<GitCommitSummary> &commits);

    /// Starts the first load of the change tree and of the commit list; later calls do nothing.
    void loadChangeTreeIfNeeded();
    /// Switches to another scope and reloads the change tree; the current scope changes nothing.
    void select(const GitDiffScope &scope);
    /// Publishes a change tree that a refresh of the review loaded for the current scope, without
    /// passing through `loading`; when it differs, the commit list is read again too (the branch
    /// may have new commits). Ignored while a load of the project's own runs (its result is the
    /// one to show) and for a tree of another scope. True when it was published.
    bool adoptRefreshedChangeTree(const GitChangeLoadResult &result);

signals:
    void scopeChanged();
    void commitsChanged();
    void changeTreeStateChanged();
    void configurationChanged();
    /// Emitted whenever what navigationTitle() depends on has changed.
    void navigationTitleChanged();

private:
    void reloadChangeTree();
    void apply(const GitChangeLoadResult &result);
    void setChangeTreeState(ChangeTreeState state);
    void setCommits(QList<GitCommitSummary> commits);
    void loadCommits();

    const QString m_rootUrl;
    GitDiffScope m_scope = GitDiffScope::branch();
    QList<GitCommitSummary> m_commits;
    ChangeTreeState m_changeTreeState;
    AppConfiguration m_configuration;
    const ConfigurationStore m_configurationStore;
    bool m_hasLoadedChangeTree = false;
    qint64 m_loadGeneration = 0;
    qint64 m_commitsGeneration = 0;
    const GitOperations m_git;
};
