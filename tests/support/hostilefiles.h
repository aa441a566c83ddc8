#pragma once

#include <QString>

/// What hostile-store tests plant in a store's place, and how they tell that what lies outside the
/// store was left alone.
namespace HostileFiles {

/// Every entry under the folder, links not followed, one line each in name order: its relative
/// name, its kind and, for a regular file its bytes, for a link its target, for a device its
/// number. A FIFO or a device is never opened.
QString describeTree(const QString &folder);
/// A symbolic link at `path` holding `target`.
bool makeLink(const QString &target, const QString &path);
bool makeFifo(const QString &path);
/// A character device with /dev/zero's number; false where the process may not make devices.
bool makeZeroDevice(const QString &path);
/// The kind of the entry itself, links not followed: "file", "folder", "link", "fifo", "device",
/// "other" or "missing".
QString kindOf(const QString &path);

} // namespace HostileFiles
