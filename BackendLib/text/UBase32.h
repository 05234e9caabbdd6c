#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace DudizezAzevoz {

// RFC 4648 Base32 without padding; the input length must be a multiple of 5 bytes
// (assertion otherwise), so padding is never needed. There is no decoder.
std::string Base32Encode(const std::vector<uint8_t>& input);

}  // namespace DudizezAzevoz
