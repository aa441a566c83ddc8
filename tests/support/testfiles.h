#pragma once

#include <QByteArray>
#include <QString>

/// The file's bytes; empty when it cannot be read.
QByteArray readFile(const QString &path);
/// Writes the bytes as the whole file, creating its folders; false on failure.
bool writeFile(const QString &path, const QByteArray &bytes);
