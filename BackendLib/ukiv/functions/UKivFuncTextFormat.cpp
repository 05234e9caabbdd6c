// format, the currency texts and the HTML and URL conversions.

#include "StringConvert.h"
#include "SysUtils.h"
#include "UFormat.h"
#include "text/UStringRoutines.h"
#include "ukiv/UKiv.h"
#include "ukiv/functions/UKivFuncStrings.h"
#include "ukiv/values/UKivVar.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace DudizezAzevoz {

namespace {

const char* const FormatMismatchMessage =
    "Sprintf: the types of the arguments do not correspond to the given format string. Some formats expect "
    "double as type, while other need integers.";

// Replaces each match in one pass from left to right. The search resumes behind the match, so text
// just written is not scanned again: "aa" to "a" turns "aaa" into "aa". The search text must not
// be empty, since the loop advances by its length.
std::string ReplacedAll(std::string text, std::string_view from, std::string_view to) {
  std::string out;
  size_t done = 0;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, done)) {
    out.append(text, done, at - done);
    out += to;
    done = at + from.size();
  }
  // A match moves done forward by at least the length of the search text, so 0 here means that
  // nothing was found.
  if (done == 0) return text;
  out.append(text, done, std::string::npos);
  return out;
}

// Each escape over the whole text before the next, so that a doubled backslash before n still breaks the line.
std::string Unescaped(std::string text) {
  text = ReplacedAll(std::move(text), "\\\\", "\\");
  text = ReplacedAll(std::move(text), "\\n", "\r\n");
  return ReplacedAll(std::move(text), "\\t", "\t");
}

// Settings of the expression's own context where it has one, else the standard ones, so callers
// need no null check.
const TFormatSettings& SettingsOf(const TKivExpression& node) {
  return node.Context() != nullptr ? *node.Context() : StandardFormatSettings;
}

// Accepts both letter cases; -1 marks a character that is no hex digit, which the URL decoder
// turns into Error.
int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// An integer that fits in 32 bits is passed as one, so that "%x" writes it with eight digits, as users
// expect of a small number; a wider integer keeps the sixteen digits of its 64-bit kind.
TFormatArg FormatArgument(const TKivVar& value, TKivExpression* node) {
  TFormatArg arg = value.ToVariant(node);
  // Both bounds are inclusive: 2147483647 goes out as a 32-bit argument, 2147483648 keeps its
  // 64-bit kind.
  if (arg.Kind == TFormatArg::vtInt64 && arg.Value.VInt64 >= std::numeric_limits<int32_t>::min() &&
      arg.Value.VInt64 <= std::numeric_limits<int32_t>::max())
    return TFormatArg::Int(static_cast<int32_t>(arg.Value.VInt64));
  return arg;
}

bool IsAsciiAlphanumeric(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

void TKivFunc_Format::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  if (!FEvalOut) SetResult(CreateVar(varString));
  CombineResultContents();
}

void TKivFunc_Format::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (FParams.empty()) return;
  FParams[0]->EvaluateAt(node, flags);
  // The content state starts from the format text, and the loop then merges in each value's state.
  FResultContent = FParams[0]->FResultContent;
  for (size_t i = 1; i < FParams.size(); ++i) {
    FParams[i]->EvaluateAt(node, flags);
    MergeResultContent(static_cast<int32_t>(i));
  }
  // The special code is taken last because that call writes to the result holder; an error or an
  // empty content leaves before it.
  if (FEvalFlags.Contains(efError) || FResultContent == rcEmpty || KivTakeSpecialCode(*this)) return;
  std::vector<TFormatArg> args;
  args.reserve(FParams.size() - 1);
  // Parameter 0 is the format text, so the first placeholder takes parameter 1.
  for (size_t i = 1; i < FParams.size(); ++i) args.push_back(FormatArgument(*FParams[i]->FEvalOut, this));
  try {
    FEvalOut->SetString(Format(Unescaped(FParams[0]->FEvalOut->AsString(this)), args, SettingsOf(*this)), this);
  } catch (const Format::FormatError&) {
    AddError(efSpecificError, FormatMismatchMessage);
  }
}

void TKivFunc_Dollar::Compute(const TKivVar& value) {
  const TFormatSettings& settings = SettingsOf(*this);
  FEvalOut->SetString(
      FormatCurrency(value.AsDouble(this), CurrencySign(), settings.CurrencyFormat, settings.CurrencyDecimals,
                     settings.FDecimalSeparator, settings.ThousandSeparator, false),
      this);
}

void TKivFunc_ToHTML::Compute(const TKivVar& value) {
  // Only markup characters: apostrophes and control characters stay as the user wrote them.
  std::string out = XMLEscape(value.AsString(this), esMarkupOnly);
  FEvalOut->SetStringMove(out, this);
}

// The ampersand must be decoded last. "&amp;lt;" then becomes "&lt;", the text that was encoded;
// decoded first, it would go on to become "<".
void TKivFunc_FromHTML::Compute(const TKivVar& value) {
  std::string text = ReplacedAll(value.AsString(this), "&lt;", "<");
  text = ReplacedAll(std::move(text), "&gt;", ">");
  text = ReplacedAll(std::move(text), "&quot;", "\"");
  text = ReplacedAll(std::move(text), "&amp;", "&");
  FEvalOut->SetStringMove(text, this);
}

void TKivFunc_URLEncode::Compute(const TKivVar& value) {
  std::string out;
  for (char c : value.AsString(this)) {
    if (IsAsciiAlphanumeric(c)) {
      out += c;
    } else {
      out += '%';
      // The cast keeps bytes from 0x80 up positive where char is signed. A blank becomes %20, and
      // a two-byte UTF-8 character gives two escapes.
      out += IntToHex(static_cast<unsigned char>(c), 2);
    }
  }
  FEvalOut->SetStringMove(out, this);
}

void TKivFunc_URLDecode::Compute(const TKivVar& value) {
  const std::string& text = value.AsString(this);
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A literal plus has to arrive as %2B, which is how the encoder writes it.
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] != '%') {
      out += text[i];
    } else {
      // Both digits must lie inside the text: in "100%" the sign is at 3 and the size is 4, so 5 <
      // 4 fails. A bad first digit carries over into low, so one check covers both.
      const int high = i + 2 < text.size() ? HexDigitValue(text[i + 1]) : -1;
      const int low = high >= 0 ? HexDigitValue(text[i + 2]) : -1;
      if (low < 0) {
        // Only the code is set; what was decoded so far is dropped.
        FEvalOut->Code = KivCodeError;
        return;
      }
      // "%41" gives 4 * 16 + 1 = 65, the letter A; the loop's own step then completes the skip
      // over three characters.
      out += static_cast<char>(high * 16 + low);
      i += 2;
    }
  }
  FEvalOut->SetStringMove(out, this);
}

}  // namespace DudizezAzevoz
