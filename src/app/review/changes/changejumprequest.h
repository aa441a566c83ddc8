#pragma once

#include <QUuid>

/// A request from the toolbar to move to the next or previous change. Every press makes a new
/// request, so two presses in the same direction still differ.
struct ChangeJumpRequest {
    QUuid id;
    bool forward = true;

    /// A request with a fresh id.
    static ChangeJumpRequest make(bool forward) { return {QUuid::createUuid(), forward}; }

    bool operator==(const ChangeJumpRequest &) const = default;
};
