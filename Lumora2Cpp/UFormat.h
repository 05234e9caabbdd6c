#pragma once

// Text from a printf-like pattern and typed arguments, under a format record: the expression language's
// format function and the program's own messages (money amounts, codes with leading zeros).

#include "SysUtils.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Outside DudizezAzevoz so that Format::FormatError names the error beside the function Format.
namespace Format {

// "invalid format string" or "invalid variant type".
class FormatError : public std::runtime_error {
 public:
  explicit FormatError(const char* message) : std::runtime_error(message) {}
};

}  // namespace Format

namespace DudizezAzevoz {

// One argument of Format: the kind says which member of Value holds it; texts are in Text.
struct TFormatArg {
  enum : uint8_t {
    vtInteger = 0,
    vtBoolean = 1,
    vtChar = 2,
    vtExtended = 3,
    vtPointer = 5,
    vtString = 6,
    vtInt64 = 16,
    vtUInt64 = 17,
    // No value: an argument that Format refuses as being of the wrong kind.
    vtNone = 255,
  };
  union {
    int32_t VInteger;
    bool VBoolean;
    char VChar;
    double VExtended;
    const void* VPointer;
    int64_t VInt64;
    uint64_t VUInt64;
  } Value{};
  uint8_t Kind = vtInteger;
  std::string Text;

  static TFormatArg Int(int32_t v);
  static TFormatArg Boolean(bool v);
  static TFormatArg None();
  static TFormatArg Char(char v);
  static TFormatArg Double(double v);
  static TFormatArg Pointer(const void* v);
  static TFormatArg String(std::string v);
  static TFormatArg Int64(int64_t v);
  static TFormatArg UInt64(uint64_t v);
};
static_assert(sizeof(TFormatArg::Value) == 8);

// Specifiers of flags "-" and "+", digits, "*" (the next argument), "." and ":" in any order, ended by the
// type d, e, f, g, m, n, p, s, u, x or "%". Digits and "*" set the width, after a "." the precision; ":" makes
// the value so far the argument index. A width starting with "0" pads with zeros. A byte outside this
// alphabet, a width or precision above 4096, or too few arguments throw Format::FormatError "invalid format
// string", an argument of the wrong kind "invalid variant type". Precisions above 18 decimals write as 18,
// except for e, where they are a malformed pattern.
std::string Format(std::string_view F, const std::vector<TFormatArg>& args, const TFormatSettings& settings);

// Kinds 0, 16 and 17 only (17 reinterpreted as signed); others throw "invalid variant type".
int64_t VariantToInteger(const TFormatArg& arg);

}  // namespace DudizezAzevoz
