#pragma once
// Text between the programs' narrow strings and Qt's UTF-16. The programs hold bytes in
// the narrow encoding of the process's locale (QApplication makes its character type
// UTF-8 where the environment names another); the conversion happens only here.

#include <QString>

#include <string>
#include <string_view>

namespace host {

// Bytes that do not decode become U+FFFD, one for each byte.
QString ToQt(std::string_view bytes);
// Characters the encoding cannot hold become '?'.
std::string FromQt(const QString& text);

}  // namespace host
