#include "highlighting/syntaxhighlighter.h"

#include "highlighting/nodesyntaxhighlighter.h"

QList<std::optional<StyledText>> SyntaxHighlighter::highlightAll(const QList<Request> &requests)
{
    QList<std::optional<StyledText>> results;
    results.reserve(requests.size());
    for (const Request &request : requests)
        results.append(highlight(request.text, request.language));
    return results;
}

std::unique_ptr<SyntaxHighlighter> SyntaxHighlighter::create()
{
    return NodeSyntaxHighlighter::create();
}
