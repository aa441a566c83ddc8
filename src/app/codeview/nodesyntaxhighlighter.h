#pragma once

#include "codeview/highlighttheme.h"
#include "codeview/syntaxhighlighter.h"

#include <QString>
#include <memory>
#include <vector>

class HighlightWorkerProcess;

/// The highlighter that runs highlight.js in long-lived `node` worker processes (the script
/// highlighter/highlight-worker.js beside the executable). The first worker starts with the
/// highlighter, more only when highlightAll spreads a batch; a worker that dies is replaced on the
/// next request, and a request it was answering yields nothing instead of hanging.
class NodeSyntaxHighlighter : public SyntaxHighlighter {
public:
    struct Options {
        QString nodePath;     // empty: find `node` on the search path
        QString scriptPath;   // empty: highlighter/highlight-worker.js beside the executable
        int maxWorkers = 2;   // processes highlightAll may spread a large batch over
    };

    /// Null when the worker cannot start.
    static std::unique_ptr<NodeSyntaxHighlighter> create(const Options &options);
    static std::unique_ptr<NodeSyntaxHighlighter> create() { return create(Options{}); }
    ~NodeSyntaxHighlighter() override;

    void setIgnoreIllegals(bool ignore) override;
    bool setTheme(const QString &themeName) override;
    std::optional<StyledText> highlight(const QString &text, const std::optional<QString> &language) override;
    QList<std::optional<StyledText>> highlightAll(const QList<Request> &requests) override;

    /// The script the application starts, beside the running executable.
    static QString defaultScriptPath();
    /// Process id of the first worker, 0 when it is not running (lets tests kill it).
    qint64 workerProcessId() const;

private:
    explicit NodeSyntaxHighlighter(const Options &options);
    bool startWorker();

    Options m_options;
    bool m_ignoreIllegals = true;
    HighlightTheme m_theme;
    std::vector<std::unique_ptr<HighlightWorkerProcess>> m_workers;
};
