#pragma once

#include "reviewcomment.h"

#include <QList>
#include <QString>

/// The prompt that hands review comments to a coding agent.
namespace ReviewCommentFormatter {

/// Heading and one numbered block per comment, in list order, joined by blank lines; "" for none.
QString format(const QList<ReviewComment> &comments);

} // namespace ReviewCommentFormatter
