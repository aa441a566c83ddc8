/*
 * Turns the settings value into compact JSON and back, with the layout written as its raw string.
 * Reading starts from the defaults, replaces what the object holds and gives up at the first value
 * of the wrong type. It builds the result through the two-argument constructor, which is where a
 * stored size meets its limits; the whitespace flag is set afterwards, as that constructor doesn't
 * take it.
 */
#include "appconfiguration.h"

#include "fontsizes.h"
#include "storage/jsonfields.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace {
const QString fontSizeKey = QStringLiteral("fontSize");
const QString diffLayoutKey = QStringLiteral("diffLayout");
const QString ignoreWhitespaceKey = QStringLiteral("ignoreWhitespace");
} // namespace

AppConfiguration::AppConfiguration(double size, DiffLayoutMode layout)
    : fontSize(FontSizes::clamp(size))
    , diffLayout(layout)
{
}

std::optional<QByteArray> AppConfiguration::toJson() const
{
    // The field is public, so it can be given an infinity or a NaN without passing the
    // constructor's clamp, and JSON has no number for either.
    if (!std::isfinite(fontSize))
        return std::nullopt;
    QJsonObject object;
    object.insert(fontSizeKey, fontSize);
    object.insert(diffLayoutKey, rawValue(diffLayout));
    if (ignoresWhitespace)
        object.insert(ignoreWhitespaceKey, true);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<AppConfiguration> AppConfiguration::fromJson(const QByteArray &json)
{
    const std::optional<QJsonObject> parsed = JsonFields::parseObject(json);
    if (!parsed)
        return std::nullopt;
    const QJsonObject &object = *parsed;

    double size = FontSizes::defaultSize;
    const QJsonValue sizeValue = object.value(fontSizeKey);
    if (!JsonFields::isAbsent(sizeValue)) {
        if (!sizeValue.isDouble())
            return std::nullopt;
        size = sizeValue.toDouble();
    }

    DiffLayoutMode layout = DiffLayoutMode::unified;
    const QJsonValue layoutValue = object.value(diffLayoutKey);
    if (!JsonFields::isAbsent(layoutValue)) {
        if (!layoutValue.isString())
            return std::nullopt;
        const std::optional<DiffLayoutMode> parsed = diffLayoutModeFromRawValue(layoutValue.toString());
        if (!parsed)
            return std::nullopt;
        layout = *parsed;
    }
    // The size is limited here rather than refused: a stored 100 becomes 40, a stored 2 becomes 8,
    // and 13.5 stays 13.5.
    AppConfiguration configuration(size, layout);
    const QJsonValue whitespaceValue = object.value(ignoreWhitespaceKey);
    if (!JsonFields::isAbsent(whitespaceValue)) {
        if (!whitespaceValue.isBool())
            return std::nullopt;
        configuration.ignoresWhitespace = whitespaceValue.toBool();
    }
    return configuration;
}
