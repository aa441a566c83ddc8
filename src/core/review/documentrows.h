#pragma once

#include <QList>
#include <QString>
#include <QStringView>

/// Reading rows out of a review document's column text (its rows joined by "\n").
namespace DocumentRows {

/// The texts of rows first…last (1-based, inclusive), viewing into `columnText`; rows past its end
/// read as empty.
QList<QStringView> texts(const QString &columnText, int firstRow, int lastRow);

} // namespace DocumentRows
