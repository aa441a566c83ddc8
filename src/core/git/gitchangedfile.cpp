/*
 * Maps a status kind to its fixed English label; the return after the switch covers a value
 * outside the enumerators, and the raw code kept for an unknown status does not appear in the
 * label.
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
    return QStringLiteral("unknown");
}
