#pragma once

// Values as the texts users see: SI prefixes and display formatting under a format record.

#include <cstdint>
#include <string>

namespace DudizezAzevoz {

// The prefix of 10^PowerOfTen: "k", "M", ... "Z", "m", "µ" (U+00B5), ... "z"; beyond +-24 composed with the
// largest unit last (27 "kY", -27 "my"); 0 gives the empty text. Not a multiple of 3 is a broken invariant.
std::string SIPrefix(int32_t PowerOfTen);

}  // namespace DudizezAzevoz
