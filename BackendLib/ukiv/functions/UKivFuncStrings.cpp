// Text functions over UTF-8 byte strings: positions and lengths by code point, case by ASCII letter.

#include "ukiv/functions/UKivFuncStrings.h"

#include "SysUtils.h"
#include "UTextHelpers.h"
#include "ukiv/UKiv.h"
#include "ukiv/values/UKivVar.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

// The bytes of the code point that starts at the lead byte; a malformed sequence ends at the first byte
// that does not continue it, so a stray byte never swallows the text after it.
size_t CodePointBytes(std::string_view text, size_t at) {
  // The offset must lie inside the text. The result is at least 1, so loops that add it always
  // move on.
  const auto lead = static_cast<unsigned char>(text[at]);
  size_t length = 1;
  // Lead bytes 0xC0 to 0xDF announce two bytes, 0xE0 to 0xEF three and 0xF0 to 0xF7 four. All
  // others, including a continuation byte without a lead, count as one.
  if (lead >= 0xF0 && lead < 0xF8) {
    length = 4;
  } else if (lead >= 0xE0) {
    length = lead < 0xF0 ? 3 : 1;
  } else if (lead >= 0xC0) {
    length = 2;
  }
  // For the bytes E2 82 41 three are announced, but 41 does not continue the sequence, so 2 is
  // returned and the 41 is read as a character of its own.
  size_t n = 1;
  while (n < length && at + n < text.size() && (static_cast<unsigned char>(text[at + n]) & 0xC0) == 0x80) ++n;
  return n;
}

int64_t Utf8Length(std::string_view text) {
  int64_t count = 0;
  // A malformed piece counts as one character, in the same way as in Utf8ByteOffset, so lengths
  // and offsets agree on any input.
  for (size_t at = 0; at < text.size(); at += CodePointBytes(text, at)) ++count;
  return count;
}

// The byte offset of code point index (from 0); the text's size when the index lies at or beyond its end.
size_t Utf8ByteOffset(std::string_view text, int64_t index) {
  size_t at = 0;
  // A zero or negative index does not enter the loop and gives offset 0.
  for (int64_t i = 0; i < index && at < text.size(); ++i) at += CodePointBytes(text, at);
  return at;
}

// Only ASCII letters change. Every byte of a longer UTF-8 sequence is 0x80 or above, so it is left
// alone and the text keeps its length in bytes.
char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char LowerAsciiByte(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string UpperCased(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), UpperAscii);
  return text;
}

std::string LowerCased(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), LowerAsciiByte);
  return text;
}

// The first byte upper-cased, the rest lower-cased.
void AppendCapitalized(std::string& out, std::string_view word) {
  if (word.empty()) return;
  // Working by byte, this leaves a first letter outside ASCII in the case it has, while the ASCII
  // letters after it are still lower-cased.
  out += UpperAscii(word.front());
  for (size_t i = 1; i < word.size(); ++i) out += LowerAsciiByte(word[i]);
}

// Control characters count as blank along with the space. The unsigned comparison keeps UTF-8
// bytes from being taken for blanks.
bool IsBlankByte(char c) { return static_cast<unsigned char>(c) <= 32; }

// The result points into the caller's text, which must outlive it.
std::string_view TrimmedLeft(std::string_view text) {
  while (!text.empty() && IsBlankByte(text.front())) text.remove_prefix(1);
  return text;
}

std::string_view TrimmedRight(std::string_view text) {
  while (!text.empty() && IsBlankByte(text.back())) text.remove_suffix(1);
  return text;
}

// Evaluates every parameter in order; true when the result is to be computed: no error and no special value.
bool EvaluateForPlainValues(TKivFunction& node, TTreeMapNodeConst at, TKivEvalFWFlags flags) {
  // The loop does not stop at an error or a null, so all parameters have been evaluated when the
  // result contents are combined afterwards.
  for (const auto& param : node.FParams) {
    if (param) param->EvaluateAt(at, flags);
  }
  // The error is tested first: after one, KivTakeSpecialCode does not run and the result's code is
  // left as it is.
  return !node.FEvalFlags.Contains(efError) && !KivTakeSpecialCode(node);
}

void CreateResultAndCombine(TKivFunction& node, TKivVarType type) {
  // A holder that already exists is kept, with its type.
  if (!node.FEvalOut) node.SetResult(CreateVar(type));
  node.CombineResultContents();
}

// A reference is returned, not a copy, so callers finish with it before the parameter is evaluated
// again. The parameter and its holder must exist.
const std::string& ParamText(TKivFunction& node, size_t index) {
  return node.FParams[index]->FEvalOut->AsString(&node);
}

int64_t ParamInteger(TKivFunction& node, size_t index) { return node.FParams[index]->FEvalOut->AsInteger(&node); }

struct TRomanDigit {
  int32_t Value;
  const char* Text;
};

// The order from large to small matters, with pairs such as CM standing before D:
// TKivFunc_Roman::Evaluate takes the first entry that fits, and with D before CM 900 would come
// out as DCCCC.
constexpr std::array<TRomanDigit, 13> RomanDigits = {{{1000, "M"},
                                                      {900, "CM"},
                                                      {500, "D"},
                                                      {400, "CD"},
                                                      {100, "C"},
                                                      {90, "XC"},
                                                      {50, "L"},
                                                      {40, "XL"},
                                                      {10, "X"},
                                                      {9, "IX"},
                                                      {5, "V"},
                                                      {4, "IV"},
                                                      {1, "I"}}};

// 3999 is MMMCMXCIX; 4000 would need a fourth M in a row.
constexpr int64_t LargestRoman = 3999;

}  // namespace

bool KivTakeSpecialCode(TKivFunction& node) {
  // The code is cleared first, so that a null from the previous evaluation does not stick to this
  // one. The caller must have a result holder.
  node.FEvalOut->Code = 0;
  for (const auto& param : node.FParams) {
    // The first special code in parameter order wins: with the codes 0, null and error the result
    // is null.
    if (param && param->FEvalOut && param->FEvalOut->Code < 0) {
      node.FEvalOut->Code = param->FEvalOut->Code;
      return true;
    }
  }
  return false;
}

void TKivTextMapFunc::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  if (!FEvalOut) SetResult(CreateVar(ResultType()));
  // The function maps a list element by element, so its content is that of its one parameter.
  if (!FParams.empty() && FParams[0]) FResultContent = FParams[0]->FResultContent;
}

void TKivTextMapFunc::EvaluateFirst() {
  // Compute is only called with a value whose code is not negative, so the subclasses need no test
  // for null or error.
  if (!KivTakeSpecialCode(*this)) Compute(*FParams[0]->FEvalOut);
  FResultContent = FParams[0]->FResultContent;
}

void TKivFunc_Trim::Compute(const TKivVar& value) {
  const std::string& text = value.AsString(this);
  FEvalOut->SetString(Trim(text), this);
}

void TKivFunc_TrimLeft::Compute(const TKivVar& value) {
  const std::string& text = value.AsString(this);
  FEvalOut->SetString(std::string(TrimmedLeft(text)), this);
}

void TKivFunc_TrimRight::Compute(const TKivVar& value) {
  const std::string& text = value.AsString(this);
  FEvalOut->SetString(std::string(TrimmedRight(text)), this);
}

void TKivFunc_Lower::Compute(const TKivVar& value) {
  const std::string& text = value.AsString(this);
  FEvalOut->SetString(LowerCased(text), this);
}

void TKivFunc_Upper::Compute(const TKivVar& value) {
  const std::string& text = value.AsString(this);
  FEvalOut->SetString(UpperCased(text), this);
}

void TKivFunc_ProperCase::Compute(const TKivVar& value) {
  const std::string& text = value.AsString(this);
  std::string out;
  size_t start = 0;
  // The loop runs one step past the last byte, so that a word ending with the text is closed like
  // any other.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r' && text[i] != '\n') continue;
    // Between two separators in a row there is no word, so runs of blanks shrink to one space: "
    // new  YORK " becomes "New York".
    if (i > start) {
      AppendCapitalized(out, std::string_view(text).substr(start, i - start));
      out += ' ';
    }
    start = i + 1;
  }
  // Each word was followed by a space, and the one after the last word is removed here.
  out.resize(TrimmedRight(out).size());
  FEvalOut->SetStringMove(out, this);
}

void TKivFunc_SentenceCase::Compute(const TKivVar& value) {
  const std::string& text = value.AsString(this);
  std::string out;
  // Only the very first byte can become a capital: a text that starts with a space ends up
  // entirely in lower case, as far as ASCII letters go.
  AppendCapitalized(out, text);
  FEvalOut->SetStringMove(out, this);
}

void TKivFunc_Len::Compute(const TKivVar& value) {
  const std::string& text = value.AsString(this);
  FEvalOut->SetInteger(Utf8Length(text), this);
}

void TKivFunc_Left::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  CreateResultAndCombine(*this, varString);
}

// Only the list state is taken here; the text has to wait for the count, which EvaluateNext reads.
void TKivFunc_Left::EvaluateFirst() { FResultContent = FParams[0]->FResultContent; }

void TKivFunc_Left::EvaluateNext(int32_t index) {
  if (!KivTakeSpecialCode(*this)) {
    const std::string& text = ParamText(*this, 0);
    const int64_t count = ParamInteger(*this, 1);
    std::string out;
    // A count of zero or less gives the empty text.
    if (count >= 1) {
      if (!FromEnd()) {
        // A count beyond the end gives the whole text, because the offset stops at the text's
        // size.
        out = text.substr(0, Utf8ByteOffset(text, count));
      } else {
        // From the end, "abcde" with count 2 skips 5 - 2 = 3 characters and gives "de". With count
        // 9 the difference is negative, so nothing is skipped and the whole text is returned.
        const int64_t skip = std::max<int64_t>(Utf8Length(text) - count, 0);
        out = text.substr(Utf8ByteOffset(text, skip));
      }
    }
    FEvalOut->SetStringMove(out, this);
  }
  MergeResultContent(index);
}

void TKivFunc_Mid::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  CreateResultAndCombine(*this, varString);
}

void TKivFunc_Mid::EvaluateFirst() { FResultContent = FParams[0]->FResultContent; }

void TKivFunc_Mid::EvaluateNext(int32_t index) {
  MergeResultContent(index);
  // The list state is merged for every parameter, but the text is cut only at the last one, when
  // both start and count have been evaluated.
  if (index != 2 || KivTakeSpecialCode(*this)) return;
  const std::string& text = ParamText(*this, 0);
  // The start counts from 1, and anything lower is read as 1.
  const int64_t start = std::max<int64_t>(ParamInteger(*this, 1), 1) - 1;
  const int64_t count = ParamInteger(*this, 2);
  std::string out;
  if (count > 0) {
    const size_t from = Utf8ByteOffset(text, start);
    // For "abcde", start 2 and count 3, the rest is "bcde" and its first three characters give
    // "bcd". A start beyond the end leaves an empty rest, and so an empty result.
    const std::string_view rest = std::string_view(text).substr(from);
    out = std::string(rest.substr(0, Utf8ByteOffset(rest, count)));
  }
  FEvalOut->SetStringMove(out, this);
}

void TKivFunc_Replace::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  CreateResultAndCombine(*this, varString);
}

void TKivFunc_Replace::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (FParams.size() < 3) return;
  // The flag first, so that its own errors come before those of the texts.
  if (FParams.size() == 4) FParams[3]->EvaluateAt(node, flags);
  for (size_t i = 0; i < 3; ++i) FParams[i]->EvaluateAt(node, flags);
  if (!FEvalFlags.Contains(efError) && !KivTakeSpecialCode(*this)) {
    // Without a fourth parameter all occurrences are replaced.
    const bool all = FParams.size() == 4 ? FParams[3]->FEvalOut->AsBoolean(this) : true;
    const std::string& text = ParamText(*this, 0);
    const std::string& search = ParamText(*this, 1);
    const std::string& replacement = ParamText(*this, 2);
    // ASCII case folding keeps every byte in place, so positions found in the folded texts hold in the original.
    const std::string haystack = FCaseSensitive ? std::string() : UpperCased(text);
    const std::string needle = FCaseSensitive ? std::string() : UpperCased(search);
    const std::string_view within = FCaseSensitive ? std::string_view(text) : std::string_view(haystack);
    const std::string_view what = FCaseSensitive ? std::string_view(search) : std::string_view(needle);
    std::string out;
    size_t done = 0;
    // An empty search text would be found at once without moving forward, and the loop would not
    // end; the text is returned unchanged instead.
    if (!what.empty()) {
      // Each search goes on after the last match, in the original text, so matches do not overlap
      // and inserted text is not searched: replacing "aa" by "b" in "aaa" gives "ba".
      for (size_t at = within.find(what); at != std::string_view::npos; at = within.find(what, done)) {
        // The parts between matches come from the original text, not from the folded one, so they
        // keep their case.
        out.append(text, done, at - done);
        out += replacement;
        done = at + what.size();
        if (!all) break;
      }
    }
    // Adds what follows the last match, or the whole text when nothing matched.
    out.append(text, done, std::string::npos);
    FEvalOut->SetStringMove(out, this);
  }
  CombineResultContents();
}

void TKivFunc_Pos::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  CreateResultAndCombine(*this, varInt);
}

void TKivFunc_Pos::EvaluateNext(int32_t index) {
  // The search waits for the last parameter: index 1 when two are given, index 2 when a start
  // position is given as well.
  if (static_cast<size_t>(index) + 1 != FParams.size()) return;
  if (!KivTakeSpecialCode(*this)) {
    // Folded copies only when case is ignored: a case-sensitive search reads the texts in place.
    const std::string foldedNeedle = FCaseSensitive ? std::string() : UpperCased(ParamText(*this, 0));
    const std::string foldedText = FCaseSensitive ? std::string() : UpperCased(ParamText(*this, 1));
    // The views point into the parameters or into the two folded copies, which is why those copies
    // are locals that live to the end of the block.
    const std::string_view needle = FCaseSensitive ? std::string_view(ParamText(*this, 0)) : foldedNeedle;
    const std::string_view text = FCaseSensitive ? std::string_view(ParamText(*this, 1)) : foldedText;
    // The start counts from 1 in characters, and lower values mean the beginning of the text.
    const int64_t skip = FParams.size() == 3 ? std::max<int64_t>(ParamInteger(*this, 2) - 1, 0) : 0;
    // The offset is the text's size exactly when the start lies at or beyond its end.
    const size_t from = Utf8ByteOffset(text, skip);
    // Stays 0 when nothing is found, when the searched text is empty, or when the start lies
    // beyond the end.
    int64_t position = 0;
    if (!needle.empty() && from < text.size()) {
      const size_t at = text.find(needle, from);
      // The byte offset is turned into a character position from the beginning of the text, not
      // from the start parameter: "a" in "banana" from 3 is found at offset 3 and gives 4.
      if (at != std::string_view::npos) position = 1 + Utf8Length(text.substr(0, at));
    }
    FEvalOut->SetInteger(position, this);
  }
  CombineResultContents();
}

void TKivFunc_Find::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  CreateResultAndCombine(*this, varBool);
}

void TKivFunc_Find::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (FParams.size() != 2) return;
  if (EvaluateForPlainValues(*this, node, flags)) {
    const std::string& text = ParamText(*this, 0);
    const std::string& needle = ParamText(*this, 1);
    FEvalOut->SetBoolean(FCaseSensitive ? Contains(text, needle) : ContainsText(text, needle), this);
  }
  CombineResultContents();
}

void TKivTextPairFunc::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  CreateResultAndCombine(*this, varInt);
}

void TKivTextPairFunc::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (FParams.size() != 2) return;
  // After an error or a special value the subclass is not asked to compare; the contents are
  // combined either way.
  if (EvaluateForPlainValues(*this, node, flags))
    FEvalOut->SetInteger(Compute(ParamText(*this, 0), ParamText(*this, 1)), this);
  CombineResultContents();
}

int64_t TKivFunc_EditDist::Compute(std::string_view a, std::string_view b) const {
  // Two rows of the distance table: previous[j] is the distance between a's prefix so far and b's first j bytes.
  std::vector<int64_t> previous(b.size() + 1);
  std::vector<int64_t> current(b.size() + 1);
  // From the empty prefix of a, the first j bytes of b take j insertions.
  for (size_t j = 0; j <= b.size(); ++j) previous[j] = static_cast<int64_t>(j);
  for (size_t i = 1; i <= a.size(); ++i) {
    current[0] = static_cast<int64_t>(i);
    for (size_t j = 1; j <= b.size(); ++j) {
      // The comparison is by byte, so case counts, and a letter outside ASCII can cost more than
      // one step.
      const int64_t substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      // The cheapest of dropping a byte of a, adding a byte of b, and keeping or replacing one.
      // For "ab" and "b" the rows are 0 1, then 1 1, then 2 1, so the distance is 1.
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
    }
    std::swap(previous, current);
  }
  // The swap has put the last finished row here. For an empty a it is still the first row, which
  // gives b's length.
  return previous[b.size()];
}

int64_t TKivFunc_CompareText::Compute(std::string_view a, std::string_view b) const { return CompareText(a, b); }

void TKivFunc_Roman::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  if (!FEvalOut) SetResult(CreateVar(varString));
  if (FParams.empty() || !FParams[0] || !FParams[0]->FEvalOut) return;
  CheckParamType(0, varInt);
  FResultContent = FParams[0]->FResultContent;
}

void TKivFunc_Roman::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (FParams.size() != 1) return;
  FParams[0]->EvaluateAt(node, flags);
  FResultContent = FParams[0]->FResultContent;
  if (FEvalFlags.Contains(efError) || KivTakeSpecialCode(*this)) return;
  int64_t rest = ParamInteger(*this, 0);
  // A number outside 1 to 3999 gives an error value, without adding a message to the expression.
  if (rest < 1 || rest > LargestRoman) {
    FEvalOut->Code = KivCodeError;
    return;
  }
  std::string out;
  // 1994 gives M and leaves 994, then CM leaves 94, XC leaves 4 and IV leaves 0: MCMXCIV.
  for (const TRomanDigit& digit : RomanDigits) {
    for (; rest >= digit.Value; rest -= digit.Value) out += digit.Text;
  }
  FEvalOut->SetStringMove(out, this);
}

void TKivFunc_JoinText::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  if (!FEvalOut) SetResult(CreateVar(varString));
  for (const auto& param : FParams) {
    if (!param || !param->FEvalOut) continue;
    const TKivVarType own = param->FEvalOut->Type;
    // The separator is checked along with the list. A special value is let through, since such
    // elements are skipped or read as null during evaluation.
    if (own != varString && own != varSpecialValue)
      param->ReportIncompatibleTypes(KivVarTypeName(varString, false), KivVarTypeName(own));
  }
  // The list is used up inside the function, so the result is one text however many elements there
  // are.
  FResultContent = rcScalar;
}

std::string TKivFunc_JoinText::CollectElements(TTreeMapNodeConst node, TKivEvalFWFlags flags,
                                               const std::string& separator, bool& sawElement) {
  std::string joined;
  TKivExpression* list = FParams[0].get();
  // A consumer starts its own pass, so that every evaluation joins the list from its first element.
  // Collecting only under the caller's ffLoopReset would give the empty text where owners evaluate
  // without it (their default) and inside loop functions after the first element: a plainly wrong
  // result.
  TKivEvalFWFlags pass = flags;
  pass.Include(ffLoopReset);
  // The body runs at least once, because a scalar also needs one evaluation; only rcElement asks
  // for another.
  do {
    list->EvaluateAt(node, pass);
    pass.Exclude(ffLoopReset);
    if (list->FResultContent == rcEmpty) break;
    // Set before the code is tested, so null elements count as seen, while an empty list leaves it
    // false.
    sawElement = true;
    if (list->FEvalOut->Code >= 0) {
      joined += list->FEvalOut->AsString(this);
      joined += separator;
    }
  } while (!FEvalFlags.Contains(efError) && list->FResultContent == rcElement);
  return joined;
}

void TKivFunc_JoinText::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (FParams.empty() || !FParams[0]) return;
  std::string separator = ", ";
  if (FParams.size() == 2) {
    FParams[1]->EvaluateAt(node, flags);
    // An empty or error text reads as no separator; a null is no text at all.
    separator = ParamText(*this, 1);
  }
  bool sawElement = false;
  std::string joined = CollectElements(node, flags, separator, sawElement);
  // Each text was followed by a separator, and the last one is cut off: "a", null and "b" are
  // collected as "a, b, " and become "a, b".
  if (!joined.empty()) joined.resize(joined.size() - separator.size());
  // Elements were there but left no text, because all were null or the only text among them was
  // empty: the result is null. A list without elements goes on to give an empty text.
  if (joined.empty() && sawElement) {
    FEvalOut->Clear();
    FEvalOut->Code = KivCodeNull;
    return;
  }
  FEvalOut->SetStringMove(joined, this);
  // Clears the null that an earlier evaluation may have left in the holder.
  FEvalOut->Code = 0;
}

}  // namespace DudizezAzevoz
