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

    /// Many texts highlighted as one stream. The highlighter asks for the next request whenever
    /// it can take one, so the stream decides at that moment what matters most, and hands every
    /// result back as soon as it has it.
    class Stream {
    public:
        virtual ~Stream() = default;
        /// The next text to highlight; nothing while there is none (more may follow a result).
        virtual std::optional<Request> next() = 0;
        /// The result of the request handed out as number `index` (counting from 0).
        virtual void take(qsizetype index, std::optional<StyledText> result) = 0;
        /// False ends the stream early; results still on their way are dropped.
        virtual bool isWanted() const { return true; }
        /// The characters the stream expects to hand out in all: a hint for spreading the work.
        virtual qsizetype expectedCharacters() const { return 0; }
        /// Called while requests are with the highlighter and it waits for them: the stream may
        /// do work of its own meanwhile.
        virtual void whileWaiting() {}
        /// True when the stream would rather wait for a worker to come back than have its
        /// requests fail: workers that die or cannot start are then started again, with a
        /// growing delay, for as long as the stream is wanted.
        virtual bool waitsForWorkers() const { return false; }
        /// Highlighting is held up (no worker runs; the next start follows a delay), or goes on
        /// again (a worker answered).
        virtual void heldUp(bool isHeldUp) { Q_UNUSED(isHeldUp); }
        /// The request's result was nothing because its worker died or hung over it, not
        /// because the highlighter refused it: asking again later may colour it.
        virtual void lostToWorker(qsizetype index) { Q_UNUSED(index); }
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
    /// Runs the stream to its end. The default highlights one request after another.
    virtual void highlightStream(Stream &stream);
    /// Several texts at once, results in request order.
    QList<std::optional<StyledText>> highlightAll(const QList<Request> &requests);

    /// The node-backed highlighter, or null without `node` or its worker script. Its first
    /// worker may have failed to start: streams that wait for workers start them later.
    static std::unique_ptr<SyntaxHighlighter> create();
};
