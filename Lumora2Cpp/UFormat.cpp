#include "UFormat.h"

#include "StringConvert.h"

#include <boost/format.hpp>

#include <algorithm>
#include <limits>

namespace DudizezAzevoz {
namespace {

[[noreturn]] void InvalidFormat() {
  throw ::Format::FormatError("invalid format string");
}

[[noreturn]] void InvalidVariant() {
  throw ::Format::FormatError("invalid variant type");
}

// FloatToStrSep supports at most 18 decimals; user patterns may ask for more.
constexpr int64_t MaxDecimals = 18;

double VariantToDouble(const TFormatArg& arg) {
  if (arg.Kind == TFormatArg::vtExtended) return arg.Value.VExtended;
  return static_cast<double>(VariantToInteger(arg));
}

// Saturating, so that a long run of digits cannot overflow.
void AppendDigit(int64_t& target, int digit) {
  constexpr int64_t limit = std::numeric_limits<int32_t>::max();
  target = std::min(limit, target * 10 + digit);
}

std::string Convert(char type, const TFormatArg& arg, int64_t precision, bool plus, const TFormatSettings& s) {
  if (precision < 0) {
    switch (type) {
      case 'e': precision = 6; break;
      case 'f':
      case 'n': precision = 2; break;
      case 'g': precision = 8; break;
      case 'm': precision = s.CurrencyDecimals; break;
      default: precision = 0; break;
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
TFormatArg TFormatArg::Int64(int64_t v) { return {{.VInt64 = v}, vtInt64, {}}; }
TFormatArg TFormatArg::UInt64(uint64_t v) { return {{.VUInt64 = v}, vtUInt64, {}}; }

int64_t VariantToInteger(const TFormatArg& arg) {
  switch (arg.Kind) {
    case TFormatArg::vtInteger: return arg.Value.VInteger;
    case TFormatArg::vtInt64: return arg.Value.VInt64;
    case TFormatArg::vtUInt64: return static_cast<int64_t>(arg.Value.VUInt64);
    default: InvalidVariant();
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
    int64_t width = 0;
    int64_t precision = -1;
    int64_t* target = &width;
    bool zeroPad = false;
    bool left = false;
    bool plus = false;
    char type = 0;
    while (type == 0) {
      if (i >= F.size()) InvalidFormat();
      const char s = F[i++];
      if (s >= '0' && s <= '9') {
        if (target == &width && width == 0 && s == '0') zeroPad = true;
        AppendDigit(*target, s - '0');
      } else if (s == '*') {
        if (argIndex >= args.size()) InvalidFormat();
        const TFormatArg& a = args[argIndex++];
        if (a.Kind != TFormatArg::vtInteger && a.Kind != TFormatArg::vtInt64 && a.Kind != TFormatArg::vtUInt64)
          InvalidVariant();
        *target = VariantToInteger(a);
      } else if (s == ':') {
        argIndex = static_cast<std::size_t>(std::max<int64_t>(0, *target));
        *target = 0;
        // The digits were an index: a leading "0" of "%0:" is no request for zero padding.
        if (target == &width) zeroPad = false;
      } else if (s == '-') {
        left = true;
      } else if (s == '+') {
        plus = true;
      } else if (s == '.') {
        target = &precision;
        precision = 0;
      } else if (std::string_view("defgmnpsux%").find(s) != std::string_view::npos) {
        type = s;
      } else {
        InvalidFormat();
      }
    }
    if (type == '%') {
      result += '%';
      continue;
    }
    if (argIndex >= args.size()) InvalidFormat();
    std::string text = Convert(type, args[argIndex++], precision, plus, settings);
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
