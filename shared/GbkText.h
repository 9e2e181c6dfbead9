#pragma once

#include <QByteArray>
#include <QString>

// Texts on disk and inside the cipher are in the GBK code page, as the shops' Windows
// workstations wrote them. Text that GBK cannot hold is an error, never a silent "?".
namespace Gbk {

// Throws AppError when a character of the text has no GBK form.
QByteArray encode(const QString& text);

// Bytes that are not valid GBK become replacement characters; this never fails.
QString decode(const QByteArray& bytes);

// True when every character of the text has a GBK form.
bool canEncode(const QString& text);

} // namespace Gbk
