/*
 * Converts the remembered review state to JSON and back, one key per field. Writing leaves out
 * what is unset or empty, except the collapsed paths, which reading insists on. Reading is strict
 * first and lenient later: a bad path list or anchor rejects the whole state, while bad
 * fingerprints or expansions cost only themselves. ContextExpansions handles both directions for
 * its own part.
 */
#include "changesetviewstate.h"

#include "storage/jsonfields.h"
#include "storage/sortedjsonwriter.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {
const QString collapsedPathsKey = QStringLiteral("collapsedPaths");
const QString anchorPathKey = QStringLiteral("anchorPath");
const QString anchorLineOffsetKey = QStringLiteral("anchorLineOffset");
const QString reviewedFingerprintsKey = QStringLiteral("reviewedFingerprints");
const QString contextExpansionsKey = QStringLiteral("contextExpansions");
} // namespace

std::optional<QByteArray> ChangeSetViewState::toJson() const
{
    QJsonObject object;
    // Written even when the list is empty, because fromJson fails without this array.
    object.insert(collapsedPathsKey, QJsonArray::fromStringList(collapsedPaths));
    if (anchorPath)
        object.insert(anchorPathKey, *anchorPath);
    if (anchorLineOffset)
        object.insert(anchorLineOffsetKey, *anchorLineOffset);
    if (!reviewedFingerprints.isEmpty()) {
        QJsonObject fingerprints;
        for (auto it = reviewedFingerprints.cbegin(); it != reviewedFingerprints.cend(); ++it)
            fingerprints.insert(it.key(), it.value());
        object.insert(reviewedFingerprintsKey, fingerprints);
    }
    // The map may hold files whose expansions are empty, and toJson drops those, so the emptiness
    // test is made on its result and not on the map.
    const QJsonObject expansions = ContextExpansions::toJson(contextExpansions);
    if (!expansions.isEmpty())
        object.insert(contextExpansionsKey, expansions);
    return SortedJsonWriter::write(object);
}

std::optional<ChangeSetViewState> ChangeSetViewState::fromJson(const QByteArray &json)
{
    const std::optional<QJsonObject> parsed = JsonFields::parseObject(json);
    if (!parsed)
        return std::nullopt;
    const QJsonObject &object = *parsed;

    ChangeSetViewState state;
    const QJsonValue paths = object.value(collapsedPathsKey);
    if (!paths.isArray())
        return std::nullopt;
    for (const QJsonValue &path : paths.toArray()) {
        // One entry that isn't a string fails the whole state, where the fingerprints below would
        // just skip it.
        if (!path.isString())
            return std::nullopt;
        state.collapsedPaths.append(path.toString());
    }

    const QJsonValue anchorPathValue = object.value(anchorPathKey);
    if (!JsonFields::isAbsent(anchorPathValue)) {
        if (!anchorPathValue.isString())
            return std::nullopt;
        state.anchorPath = anchorPathValue.toString();
    }
    // Checked apart from the path, so a state may load with an offset and no path, or the reverse.
    const QJsonValue offsetValue = object.value(anchorLineOffsetKey);
    if (!JsonFields::isAbsent(offsetValue)) {
        const std::optional<qint64> offset = JsonFields::integer(offsetValue);
        if (!offset)
            return std::nullopt;
        state.anchorLineOffset = *offset;
    }
    const QJsonValue fingerprints = object.value(reviewedFingerprintsKey);
    // There is no failing branch: a missing key or another type leaves the map empty. With {"a":
    // "x", "b": 1} only the entry for a is kept.
    if (fingerprints.isObject()) {
        const QJsonObject entries = fingerprints.toObject();
        for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
            if (it.value().isString())
                state.reviewedFingerprints.insert(it.key(), it.value().toString());
        }
    }
    // Like the fingerprints, read as far as it is usable.
    state.contextExpansions = ContextExpansions::fromJson(object.value(contextExpansionsKey));
    return state;
}
