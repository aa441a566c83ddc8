#pragma once

#include <QString>

/// Why a language-service lookup produced no answer.
struct TSServerError {
    enum class Kind { toolchainNotFound, failed, unsupportedFile, notRunning, timedOut };

    Kind kind = Kind::failed;
    QString message; // carried text of toolchainNotFound and failed

    static TSServerError toolchainNotFound(QString message)
    {
        return {Kind::toolchainNotFound, std::move(message)};
    }
    static TSServerError failed(QString message) { return {Kind::failed, std::move(message)}; }
    static TSServerError unsupportedFile() { return {Kind::unsupportedFile, {}}; }
    static TSServerError notRunning() { return {Kind::notRunning, {}}; }
    static TSServerError timedOut() { return {Kind::timedOut, {}}; }

    /// The sentence to show the user.
    QString userMessage() const;

    bool operator==(const TSServerError &other) const
    {
        const bool carriesText = kind == Kind::toolchainNotFound || kind == Kind::failed;
        return kind == other.kind && (!carriesText || message == other.message);
    }
};
