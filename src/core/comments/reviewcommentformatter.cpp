#include "reviewcommentformatter.h"

#include "foundation/text.h"

#include <QStringList>

namespace ReviewCommentFormatter {

QString format(const QList<ReviewComment> &comments)
{
    if (comments.isEmpty())
        return {};
    const QString fence = QStringLiteral("```");
    QStringList parts;
    parts.reserve(comments.size() + 1);
    parts.append(comments.size() == 1
                     ? QStringLiteral("Apply the following code review comment:")
                     : QStringLiteral("Apply the following %1 code review comments:").arg(comments.size()));
    for (qsizetype i = 0; i < comments.size(); ++i) {
        const ReviewComment &comment = comments.at(i);
        const QString label = comment.origin == ReviewComment::Origin::diff
                                  ? QStringLiteral("diff ") + comment.lineLabel()
                                  : comment.lineLabel();
        // Code and body go in verbatim: the agent must see exactly what the user selected and wrote.
        // A name's bytes that are not UTF-8 are written as git writes them, which a shell can spell.
        parts.append(QStringLiteral("%1. %2 (%3)").arg(i + 1).arg(Text::readableName(comment.filePath), label)
                     + QLatin1Char('\n') + fence + QLatin1Char('\n') + comment.codeText + QLatin1Char('\n')
                     + fence + QLatin1Char('\n') + comment.body);
    }
    return parts.join(QStringLiteral("\n\n"));
}

} // namespace ReviewCommentFormatter
