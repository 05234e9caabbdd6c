#pragma once

// The console's editor of small server files.

#include <string>

namespace DudizezAzevoz {

// Whether the extension, with its dot and compared with case, is one the editor opens as text.
bool IsTextFileExtension(const std::string& extension);

}  // namespace DudizezAzevoz
