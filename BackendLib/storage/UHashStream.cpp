#include "storage/UHashStream.h"

#include "StringConvert.h"

#include <cmath>
#include <cstring>
#include <numeric>
#include <stdexcept>

namespace DudizezAzevoz {

std::string THash128::ToHex() const { return IntToHex(FFirst, 16) + IntToHex(FSecond, 16); }

int32_t CoprimeStep(int32_t n) {
  if (n == 0) return 1;
  if (n < 0) return 1;  // no table has a negative size; 1 is a valid step for any
  int64_t i = static_cast<int64_t>(std::round(std::sqrt(static_cast<double>(n)))) + 1;
  do {
    // The test is on n and n mod i, which passes over some coprime i; tables rely on the steps it gives.
    const int64_t r = n % i;
    if (r != 0 && std::gcd<int64_t>(n, r) == 1) return static_cast<int32_t>(i);
    ++i;
  } while (i < n);
  return 1;
}

}  // namespace DudizezAzevoz
