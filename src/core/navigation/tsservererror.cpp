/*
 * Turns a failed lookup into a sentence for the user: two kinds carry their own text, the other
 * three have fixed wording here.
 */
#include "tsservererror.h"

QString TSServerError::userMessage() const
{
    switch (kind) {
    case Kind::toolchainNotFound:
    case Kind::failed:
        return message;
    case Kind::unsupportedFile:
        return QStringLiteral("Definitions are available for TypeScript/JavaScript files.");
    case Kind::notRunning:
        return QStringLiteral("TypeScript service stopped — try again.");
    case Kind::timedOut:
        return QStringLiteral("TypeScript service timed out.");
    }
    return message;
}
