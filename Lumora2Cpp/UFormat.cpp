#include "UFormat.h"

#include "StringConvert.h"

#include <boost/format.hpp>

#include <algorithm>
#include <limits>

namespace DudizezAzevoz {
namespace {

[[noreturn]] void InvalidFormat() { throw ::Format::FormatError("invalid format string"); }

[[noreturn]] void InvalidVariant() { throw ::Format::FormatError("invalid variant type"); }

// FloatToStrSep supports at most 18 decimals; user patterns may ask for more.
constexpr int64_t MaxDecimals = 18;

double VariantToDouble(const TFormatArg& arg) {
  if (arg.Kind == TFormatArg::vtExtended) return arg.Value.VExtended;
  return static_cast<double>(VariantToInteger(arg));
}

// Widths and precisions beyond this are refused: a few bytes of pattern must not ask for gigabytes of padding.
constexpr int64_t MaxWidth = 4096;

// One specifier read from the byte after "%": flags, digits, "*", "." and ":" in any order up to the type
// letter. Digits and "*" set the current target, the width until a "." makes it the precision; ":" turns the
// target into the argument index. The width is 0 and the precision -1 when absent.
struct TSpecifier {
  int64_t Width = 0;
  int64_t Precision = -1;
  bool ZeroPad = false;
  bool Left = false;
  bool Plus = false;
  char Type = 0;
};

// Reads one specifier and advances the pattern and argument positions; a byte outside the specifier's
// alphabet, or the end of the pattern, is "invalid format string".
class TSpecifierReader {
 public:
  TSpecifierReader(std::string_view f, std::size_t& i, const std::vector<TFormatArg>& args, std::size_t& argIndex)
      : F(f), I(i), Args(args), ArgIndex(argIndex) {}

  TSpecifier Read() {
    TSpecifier specifier;
    int64_t* target = &specifier.Width;
    for (;;) {
      if (I >= F.size()) InvalidFormat();
      const char c = F[I++];
      if (c >= '0' && c <= '9') {
        if (target == &specifier.Width && specifier.Width == 0 && c == '0') specifier.ZeroPad = true;
        // Saturating, so that a long run or a huge "*" value cannot overflow before the bound is checked.
        *target = std::min(Limit, std::clamp(*target, -Limit, Limit) * 10 + (c - '0'));
      } else if (c == '*') {
        *target = NextInteger();
      } else if (c == ':') {
        ArgIndex = static_cast<std::size_t>(std::max<int64_t>(0, *target));
        *target = 0;
        // An index never pads, also when it is written with a leading zero ("%0:3d").
        specifier.ZeroPad = false;
      } else if (c == '-') {
        specifier.Left = true;
      } else if (c == '+') {
        specifier.Plus = true;
      } else if (c == '.') {
        target = &specifier.Precision;
        specifier.Precision = 0;
      } else if (std::string_view("defgmnpsux%").find(c) != std::string_view::npos) {
        specifier.Type = c;
        break;
      } else {
        InvalidFormat();
      }
    }
    if (specifier.Width > MaxWidth || specifier.Precision > MaxWidth) InvalidFormat();
    return specifier;
  }

 private:
  static constexpr int64_t Limit = std::numeric_limits<int32_t>::max();

  // The value of "*": the next argument, which must be an integer.
  int64_t NextInteger() {
    if (ArgIndex >= Args.size()) InvalidFormat();
    const TFormatArg& a = Args[ArgIndex++];
    if (a.Kind != TFormatArg::vtInteger && a.Kind != TFormatArg::vtInt64 && a.Kind != TFormatArg::vtUInt64)
      InvalidVariant();
    return VariantToInteger(a);
  }

  std::string_view F;
  std::size_t& I;
  const std::vector<TFormatArg>& Args;
  std::size_t& ArgIndex;
};

std::string Convert(char type, const TFormatArg& arg, int64_t precision, bool plus, const TFormatSettings& s) {
  if (precision < 0) {
    switch (type) {
      case 'e':
        precision = 6;
        break;
      case 'f':
      case 'n':
        precision = 2;
        break;
      case 'g':
        precision = 8;
        break;
      case 'm':
        precision = s.CurrencyDecimals;
        break;
      default:
        precision = 0;
        break;
    }
  }
  const int decimals = static_cast<int>(std::min(precision, MaxDecimals));
  switch (type) {
    case 'd':
    case 'u':
      return IntToStr(VariantToInteger(arg));
    case 'e':
      return (boost::format("%." + std::to_string(precision) + "e") % VariantToDouble(arg)).str();
    case 'f':
      return FloatToStrSep(VariantToDouble(arg), decimals, decimals, s.DecimalSeparator(), "");
    case 'g':
      return FloatToStrSep(VariantToDouble(arg), 0, decimals, s.DecimalSeparator(), "");
    case 'n':
      return FloatToStrSep(VariantToDouble(arg), decimals, decimals, s.DecimalSeparator(), s.ThousandSeparator);
    case 'm':
      return FormatCurrency(VariantToDouble(arg), s.CurrencyString, s.CurrencyFormat, decimals, s.DecimalSeparator(),
                            s.ThousandSeparator, plus);
    case 'p':
      if (arg.Kind != TFormatArg::vtPointer) InvalidVariant();
      return IntToHex(reinterpret_cast<uintptr_t>(arg.Value.VPointer), 16);
    case 's':
      if (arg.Kind == TFormatArg::vtChar) return std::string(1, arg.Value.VChar);
      if (arg.Kind == TFormatArg::vtString) return arg.Text;
      InvalidVariant();
    case 'x':
      return IntToHex(static_cast<uint64_t>(VariantToInteger(arg)), arg.Kind == TFormatArg::vtInteger ? 8 : 16);
  }
  InvalidFormat();
}

}  // namespace

TFormatArg TFormatArg::Int(int32_t v) { return {{.VInteger = v}, vtInteger, {}}; }
TFormatArg TFormatArg::Char(char v) { return {{.VChar = v}, vtChar, {}}; }
TFormatArg TFormatArg::Double(double v) { return {{.VExtended = v}, vtExtended, {}}; }
TFormatArg TFormatArg::Pointer(const void* v) { return {{.VPointer = v}, vtPointer, {}}; }
TFormatArg TFormatArg::String(std::string v) { return {{}, vtString, std::move(v)}; }
TFormatArg TFormatArg::Boolean(bool v) { return {{.VBoolean = v}, vtBoolean, {}}; }
TFormatArg TFormatArg::None() { return {{}, vtNone, {}}; }
TFormatArg TFormatArg::Int64(int64_t v) { return {{.VInt64 = v}, vtInt64, {}}; }
TFormatArg TFormatArg::UInt64(uint64_t v) { return {{.VUInt64 = v}, vtUInt64, {}}; }

int64_t VariantToInteger(const TFormatArg& arg) {
  switch (arg.Kind) {
    case TFormatArg::vtInteger:
      return arg.Value.VInteger;
    case TFormatArg::vtInt64:
      return arg.Value.VInt64;
    case TFormatArg::vtUInt64:
      return static_cast<int64_t>(arg.Value.VUInt64);
    default:
      InvalidVariant();
  }
}

std::string Format(std::string_view F, const std::vector<TFormatArg>& args, const TFormatSettings& settings) {
  std::string result;
  std::size_t argIndex = 0;
  std::size_t i = 0;
  while (i < F.size()) {
    const char c = F[i++];
    if (c != '%') {
      result += c;
      continue;
    }
    const TSpecifier specifier = TSpecifierReader(F, i, args, argIndex).Read();
    const char type = specifier.Type;
    const int64_t width = specifier.Width;
    const bool zeroPad = specifier.ZeroPad, left = specifier.Left, plus = specifier.Plus;
    if (type == '%') {
      result += '%';
      continue;
    }
    if (argIndex >= args.size()) InvalidFormat();
    std::string text = Convert(type, args[argIndex++], specifier.Precision, plus, settings);
    if (plus && type != 'm' && !text.empty() && text[0] != '-') text.insert(0, 1, '+');
    const int64_t pad = width - static_cast<int64_t>(text.size());
    if (pad > 0 && zeroPad && !left) {
      std::size_t from = 0;
      if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        result += text[0];
        from = 1;
      }
      result.append(static_cast<std::size_t>(pad), '0');
      result.append(text, from);
    } else if (pad > 0 && !left) {
      result.append(static_cast<std::size_t>(pad), ' ');
      result += text;
    } else if (pad > 0) {
      result += text;
      result.append(static_cast<std::size_t>(pad), ' ');
    } else {
      result += text;
    }
  }
  return result;
}

}  // namespace DudizezAzevoz
