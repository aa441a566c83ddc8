#pragma once

#include <QByteArrayView>
#include <QString>

/// Naming of the per-repository, per-branch JSON files. Stateless; safe on any thread.
namespace StorageKey {

/// 64-bit FNV-1a over the bytes; the empty input keeps the offset basis.
quint64 fnv1a64(QByteArrayView bytes);
/// Lower-case hexadecimal without leading zeros or prefix (1 to 16 digits).
QString hexString(quint64 value);
/// The text a folder and branch are known by: "{standardised resolved path}#{branch}".
QString keyText(const QString &rootUrl, const QString &branchName);
/// The key of a folder and branch: FNV-1a of its keyText in hex.
QString stableHexID(const QString &rootUrl, const QString &branchName);
/// The user's application-support folder (no trailing "/").
QString applicationSupportFolder();
/// The folder the stores own inside it, "{application support}/Vantrel": it and every folder in it
/// are written as real folders, never through links.
QString applicationFolder();
/// The file of `id` in the folder: "{folder}/{id}.json".
QString fileUrl(const QString &storageFolder, const QString &id);

} // namespace StorageKey
