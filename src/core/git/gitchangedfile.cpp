/*
 * Turns a file's status and change marks into fixed English words, and derives the marks from the
 * two status characters git prints for a file. The committed mark stays false here, since a status
 * pair says nothing of commits; the loader's merge sets it afterwards.
 */
#include "gitchangedfile.h"

QString GitFileStatus::name() const
{
    switch (kind) {
    case Kind::unknown:
        return QStringLiteral("unknown");
    case Kind::added:
        return QStringLiteral("added");
    case Kind::modified:
        return QStringLiteral("modified");
    case Kind::deleted:
        return QStringLiteral("deleted");
    case Kind::renamed:
        return QStringLiteral("renamed");
    case Kind::copied:
        return QStringLiteral("copied");
    case Kind::untracked:
        return QStringLiteral("untracked");
    case Kind::typeChanged:
        return QStringLiteral("typeChanged");
    case Kind::conflicted:
        return QStringLiteral("conflicted");
    }
    // Reached only by a value outside the enumeration, as the switch returns for every named kind.
    return QStringLiteral("unknown");
}

GitChangeMarks GitChangeMarks::fromPorcelainPair(QStringView pair)
{
    GitChangeMarks marks;
    if (pair == u"??") {
        marks.untracked = true;
        return marks;
    }
    const auto changed = [](QChar c) { return c != u' ' && c != u'?' && c != u'!'; };
    // First character is the index, second the work tree: " M" gives unstaged only, "!!" gives no
    // mark. The size checks let a short or empty pair pass without reading beyond its end.
    marks.staged = pair.size() > 0 && changed(pair.at(0));
    marks.unstaged = pair.size() > 1 && changed(pair.at(1));
    return marks;
}

QStringList GitChangeMarks::names() const
{
    QStringList result;
    if (committed)
        result << QStringLiteral("committed");
    if (staged)
        result << QStringLiteral("staged");
    if (unstaged)
        result << QStringLiteral("unstaged");
    if (untracked)
        result << QStringLiteral("untracked");
    return result;
}
