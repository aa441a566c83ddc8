/*
 * Grows, resets and stores the record of unchanged lines a reader has opened. The two editing
 * functions return a changed copy and leave their argument alone, so the caller has to keep the
 * result. A count that is stepped or read from JSON ends up between 0 and the largest int. Both
 * JSON directions test isEmpty on gaps and files, so empty ones don't survive a round trip.
 */
#include "contextexpansions.h"

#include <QJsonValue>
#include <limits>

namespace ContextExpansions {

namespace {

const QString wholeFileKey = QStringLiteral("wholeFile");
const QString gapsKey = QStringLiteral("gaps");
const QString topKey = QStringLiteral("top");
const QString bottomKey = QStringLiteral("bottom");
const QString wholeKey = QStringLiteral("whole");

// A stored count: a whole non-negative number, at most a line count can be.
int countOf(const QJsonValue &value)
{
    // A value that isn't a number arrives as 0, and the negated test also turns away a NaN. The
    // upper limit is compared as a double before the cast, since casting a double outside int's
    // range is undefined. So 20.7 becomes 20, and 1e12 becomes the largest int.
    const double number = value.toDouble(0);
    if (!(number > 0))
        return 0;
    return number >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(number);
}

int plusStep(int lines)
{
    // Compares before adding, as the sum itself could overflow a signed int.
    return lines > std::numeric_limits<int>::max() - step ? std::numeric_limits<int>::max() : lines + step;
}

} // namespace

Map opened(const Map &expansions, const QString &path, int firstOldLine, Direction direction)
{
    Map result = expansions;
    // Both lookups create what is missing, so the first step on a new path or gap starts from zero
    // counts. The reference points into result, so nothing may be inserted there while it is in
    // use.
    Gap &gap = result[path].gaps[firstOldLine];
    switch (direction) {
    case Direction::fromTop:
        // A negative count is treated as 0: -5 becomes 20, while 20 becomes 40.
        gap.fromTop = plusStep(std::max(gap.fromTop, 0));
        break;
    case Direction::fromBottom:
        gap.fromBottom = plusStep(std::max(gap.fromBottom, 0));
        break;
    case Direction::whole:
        gap.whole = true;
        break;
    }
    return result;
}

Map withWholeFile(const Map &expansions, const QString &path, bool wholeFile)
{
    Map result = expansions;
    if (wholeFile) {
        result[path].wholeFile = true;
        return result;
    }
    // Back to the patch: the gaps opened one by one go too, as the reader asked for less.
    result.remove(path);
    return result;
}

QJsonObject toJson(const Map &expansions)
{
    QJsonObject files;
    for (auto file = expansions.cbegin(); file != expansions.cend(); ++file) {
        if (file->isEmpty())
            continue;
        QJsonObject object;
        if (file->wholeFile)
            object.insert(wholeFileKey, true);
        QJsonObject gaps;
        for (auto gap = file->gaps.cbegin(); gap != file->gaps.cend(); ++gap) {
            if (gap->isEmpty())
                continue;
            QJsonObject entry{{topKey, gap->fromTop}, {bottomKey, gap->fromBottom}};
            if (gap->whole)
                entry.insert(wholeKey, true);
            // JSON keys are strings, so the line number is written in decimal; fromJson parses it
            // back and skips a key such as "0" or "x".
            gaps.insert(QString::number(gap.key()), entry);
        }
        if (!gaps.isEmpty())
            object.insert(gapsKey, gaps);
        files.insert(file.key(), object);
    }
    return files;
}

Map fromJson(const QJsonValue &value)
{
    Map expansions;
    const QJsonObject files = value.toObject();
    for (auto file = files.constBegin(); file != files.constEnd(); ++file) {
        // A value of the wrong type converts to an empty object here, and to false or 0 further
        // down, so bad data needs no checks of its own and is stopped by the isEmpty tests.
        const QJsonObject object = file.value().toObject();
        File expansion;
        expansion.wholeFile = object.value(wholeFileKey).toBool(false);
        const QJsonObject gaps = object.value(gapsKey).toObject();
        for (auto gap = gaps.constBegin(); gap != gaps.constEnd(); ++gap) {
            bool ok = false;
            const int firstOldLine = gap.key().toInt(&ok);
            if (!ok || firstOldLine < 1)
                continue;
            const QJsonObject entry = gap.value().toObject();
            const Gap opened{countOf(entry.value(topKey)), countOf(entry.value(bottomKey)),
                             entry.value(wholeKey).toBool(false)};
            if (!opened.isEmpty())
                expansion.gaps.insert(firstOldLine, opened);
        }
        if (!expansion.isEmpty())
            expansions.insert(file.key(), expansion);
    }
    return expansions;
}

} // namespace ContextExpansions
