#pragma once

#include <string>

namespace DudizezAzevoz {

// Option 0: standard alphabet with "=" padding; option 1: URL-safe alphabet
// without trailing "=". Any other option throws "Unsupported base64 option.".
std::string Base64Encode(const std::string& bytes, int option);
// Skips characters outside the alphabet and accepts missing padding.
std::string Base64Decode(const std::string& text, int option);

}  // namespace DudizezAzevoz
