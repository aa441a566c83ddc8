// Kept apart from the entry loading so that programs that never build the plain
// document do not link the document builder.
#include "gitchangeset.h"

namespace GitChangeSet {

ChangeSetDocument loadDocument(const GitChangeContext &context, const QSet<QString> &collapsedPaths)
{
    return ChangeSetDocument::build(loadDocumentEntries(context), collapsedPaths);
}

} // namespace GitChangeSet
