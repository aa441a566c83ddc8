#pragma once

#include "highlighting/styledtext.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

/// Colours source code by language. One instance belongs to one thread (a code view's render
/// queue): it is created and used there and needs no lock.
class SyntaxHighlighter {
public:
    struct Request {
        QString text;
        std::optional<QString> language; // none: detect the language
    };

    virtual ~SyntaxHighlighter() = default;

    /// Illegal syntax no longer aborts highlighting (the rest of the text is still coloured).
    virtual void setIgnoreIllegals(bool ignore) = 0;
    /// Selects the theme ("github" or "github-dark") of later results; false for an unknown name.
    virtual bool setTheme(const QString &themeName) = 0;
    /// The text coloured as the language, or with automatic detection when there is none.
    /// Nothing when the highlighter refuses (unknown language, no worker). A result is meant to
    /// have exactly the characters of the input; callers that depend on it check.
    virtual std::optional<StyledText> highlight(const QString &text,
                                                const std::optional<QString> &language) = 0;
    /// Several texts at once, results in request order; a highlighter may spread them over
    /// several processes. The default highlights one after another.
    virtual QList<std::optional<StyledText>> highlightAll(const QList<Request> &requests);

    /// The node-backed highlighter, or null when it cannot start (no node, no highlight.js,
    /// the worker died at once).
    static std::unique_ptr<SyntaxHighlighter> create();
};
