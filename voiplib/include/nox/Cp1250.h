#pragma once

#include <string>
#include <string_view>

#include "nox/Export.h"

namespace nox {

/// Converts UTF-8 into code page 1250, the encoding of every text the library takes
/// and gives. A character that the code page lacks, and every malformed
/// UTF-8 sequence, becomes '?'.
NOX_EXPORT std::string utf8ToCp1250(std::string_view utf8);

/// Converts code page 1250 into UTF-8. The five byte values that the code page leaves
/// undefined become '?'.
NOX_EXPORT std::string cp1250ToUtf8(std::string_view cp1250);

}  // namespace nox
