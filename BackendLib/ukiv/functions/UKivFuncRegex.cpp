// The regular-expression functions over Boost.Regex with the ECMAScript grammar, byte by byte over the
// UTF-8 texts; positions that users give or see count code points. Boost rather than the standard
// library's engine, which is slow to compile and recurses per character at run time.

#include "ukiv/functions/UKivFuncRegex.h"

#include "lu/exception.h"
#include "text/UStringRoutines.h"
#include "ukiv/UKiv.h"
#include "ukiv/values/UKivVar.h"

#include <boost/regex.hpp>

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

namespace DudizezAzevoz {

struct TKivCompiledRegex {
  boost::regex Regex;
};

void TKivCompiledRegexDelete::operator()(TKivCompiledRegex* regex) const { delete regex; }

namespace {

// A pattern the functions refuse before the engine sees it.
struct TKivRegexError : lu::exception {
  using lu::exception::exception;
};

using TMatch = boost::match_results<std::string::const_iterator>;

// "." never matches a line break: a record's text is one value, not lines.
const boost::regex_constants::match_flag_type MatchFlags = boost::match_default | boost::match_not_dot_newline;

const std::string EmptyMatchWarning = "Regex matches empty string, infinite matches.";

// Searches the text from byte from on as if it began there, so that "^" and a word boundary can match
// at from. The engine throws std::runtime_error when a match grows too complex.
bool SearchFrom(const TKivRegexPattern& pattern, const std::string& text, size_t from, TMatch& match) {
  return boost::regex_search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), match,
                             pattern.FRegex->Regex, MatchFlags);
}

size_t MatchStart(const std::string& text, const TMatch& match) {
  return static_cast<size_t>(match[0].first - text.begin());
}

size_t MatchEnd(const std::string& text, const TMatch& match) {
  return static_cast<size_t>(match[0].second - text.begin());
}

// The byte offset of the 1-based code-point position start; a start below 1 counts as 1.
size_t StartByteOffset(const std::string& text, int64_t start) {
  return UTF8CharsToBytes(static_cast<size_t>(std::max<int64_t>(start - 1, 0)), text);
}

int32_t ClampToInt32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

void AddWarningOnce(TKivExpression& node, const std::string& text) {
  for (const TKivNodeMessage& warning : node.FWarnings) {
    if (warning.Text == text) return;
  }
  node.AddWarning(text);
}

// Refused patterns and the engine's limits (stack, complexity) end here as errors of the node.
void ReportRegexError(TKivExpression& node, const std::runtime_error& e) {
  node.AddError(efSpecificError, std::string("Error in regular expression: ") + e.what());
}

// Checks the parameters against types and creates the result holder.
void TypeRegexParams(TKivFunction& node, std::initializer_list<TKivVarType> types, TKivVarType result) {
  int32_t index = 0;
  for (const TKivVarType type : types) {
    const TKivExpression* param = node.ParamAt(static_cast<size_t>(index));
    if (param != nullptr && param->FEvalOut) node.CheckParamType(index, type);
    ++index;
  }
  if (!node.FEvalOut) node.SetResult(CreateVar(result));
  node.CombineResultContents();
}

bool AnySpecialParam(const TKivFunction& node) {
  return std::any_of(node.FParams.begin(), node.FParams.end(),
                     [](const auto& param) { return param->FEvalOut->Code < 0; });
}

// Evaluates the parameters in order and runs compute unless the node is in error or a parameter is
// special (the engine then gives the result that parameter's code). A pattern or a match that the engine
// refuses becomes an error of the node, never an exception.
template <class Compute>
void EvaluateRegex(TKivFunction& node, TTreeMapNodeConst at, TKivEvalFWFlags flags, Compute&& compute) {
  if (node.FParams.size() < 2 || !node.FEvalOut) return;
  for (const auto& param : node.FParams) {
    if (!param) return;
    param->EvaluateAt(at, flags);
  }
  if (node.FEvalFlags.Contains(efError)) return;
  node.CombineResultContents();
  node.FEvalOut->Code = 0;
  if (AnySpecialParam(node)) return;
  try {
    compute();
  } catch (const std::runtime_error& e) {
    ReportRegexError(node, e);
  }
}

const std::string& ParamText(TKivFunction& node, size_t index) { return node.FParams[index]->FEvalOut->AsString(&node); }

int64_t OptionalInt(TKivFunction& node, size_t index, int64_t missing) {
  return index < node.FParams.size() ? node.FParams[index]->FEvalOut->AsInteger(&node) : missing;
}

// The byte offset of the first match at or after the byte offset from; npos when there is none or
// from lies at or beyond the end of the text.
size_t FirstMatchFrom(TKivFunction& node, TKivRegexPattern& pattern, const std::string& text, size_t from) {
  if (from >= text.size()) return std::string::npos;
  pattern.CompileRegexPattern(ParamText(node, 1), pattern.FCaseSensitive);
  TMatch match;
  return SearchFrom(pattern, text, from, match) ? MatchStart(text, match) : std::string::npos;
}

// Appends the replacement for match under the ECMAScript rules: $$, $&, $`, $', $1 to $99 (two digits
// when that group exists); any other "$" stands for itself.
void AppendReplacement(std::string& out, const std::string& replacement, const TMatch& match, const std::string& text) {
  const size_t groups = match.size() - 1;
  for (size_t i = 0; i < replacement.size(); ++i) {
    const char c = replacement[i];
    if (c != '$' || i + 1 == replacement.size()) {
      out += c;
      continue;
    }
    const char next = replacement[i + 1];
    if (next == '$') {
      out += '$';
      ++i;
    } else if (next == '&') {
      out.append(match[0].first, match[0].second);
      ++i;
    } else if (next == '`') {
      out.append(text.begin(), match[0].first);
      ++i;
    } else if (next == '\'') {
      out.append(match[0].second, text.end());
      ++i;
    } else if (std::isdigit(static_cast<unsigned char>(next))) {
      const size_t one = static_cast<size_t>(next - '0');
      const bool hasSecond = i + 2 < replacement.size() && std::isdigit(static_cast<unsigned char>(replacement[i + 2]));
      const size_t two = hasSecond ? one * 10 + static_cast<size_t>(replacement[i + 2] - '0') : 0;
      if (hasSecond && two >= 1 && two <= groups) {
        out.append(match[static_cast<int>(two)].first, match[static_cast<int>(two)].second);
        i += 2;
      } else if (one >= 1 && one <= groups) {
        out.append(match[static_cast<int>(one)].first, match[static_cast<int>(one)].second);
        ++i;
      } else {
        out += '$';
      }
    } else {
      out += '$';
    }
  }
}

}  // namespace

void TKivRegexPattern::CompileRegexPattern(const std::string& pattern, bool caseSensitive) {
  // FRegex is checked too: an empty pattern equals the empty text of a node that never compiled.
  if (FRegex && pattern == FPatternText) return;
  std::string_view body = pattern;
  bool sensitive = caseSensitive;
  if (pattern.size() >= 4) {
    const size_t modifier = pattern.find("(?i)");
    if (modifier == 0) {
      body.remove_prefix(4);
      sensitive = false;
    } else if (modifier != std::string::npos) {
      throw TKivRegexError("Case insensitivity modifier only allowed at start of string.");
    }
  }
  // no_mod_m: "^" and "$" match only at the ends of the text, as in ECMAScript.
  boost::regex::flag_type syntax = boost::regex::ECMAScript | boost::regex::optimize | boost::regex::no_mod_m;
  if (!sensitive) syntax |= boost::regex::icase;
  FRegex.reset(new TKivCompiledRegex{boost::regex(body.begin(), body.end(), syntax)});
  FPatternText = pattern;
}

void TKivFunc_RE_Match::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  TypeRegexParams(*this, {varString, varString, varInt, varInt}, varString);
}

void TKivFunc_RE_Match::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  EvaluateRegex(*this, node, flags, [this] {
    const std::string& text = ParamText(*this, 0);
    const int64_t occurrence = OptionalInt(*this, 2, 0);
    const int64_t group = OptionalInt(*this, 3, 0);
    if (occurrence < 0) {
      FEvalOut->Code = KivCodeNull;
      return;
    }
    CompileRegexPattern(ParamText(*this, 1), FCaseSensitive);
    TMatch match;
    size_t pos = 0;
    for (int64_t i = 0; i <= occurrence; ++i) {
      if (!SearchFrom(*this, text, pos, match)) {
        FEvalOut->Code = KivCodeNull;
        return;
      }
      // An empty match at pos does not move on: every further search finds it again.
      if (MatchEnd(text, match) == pos) break;
      pos = MatchEnd(text, match);
    }
    if (group < 0 || static_cast<size_t>(group) >= match.size()) {
      FEvalOut->Code = KivCodeNull;
      return;
    }
    const auto& sub = match[static_cast<int>(group)];
    FEvalOut->SetString(sub.matched ? sub.str() : std::string(), this);
  });
}

void TKivFunc_RE_Find::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  TypeRegexParams(*this, {varString, varString, varInt}, varBool);
}

void TKivFunc_RE_Find::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  EvaluateRegex(*this, node, flags, [this] {
    const std::string& text = ParamText(*this, 0);
    const std::string& pattern = ParamText(*this, 1);
    if (pattern.empty()) {
      FEvalOut->SetBoolean(true, this);
      return;
    }
    // The start of parameter 3 is a byte position from 1 (below 1 counts as 1), unlike re_pos's.
    const auto from = static_cast<size_t>(std::max<int64_t>(OptionalInt(*this, 2, 1) - 1, 0));
    FEvalOut->SetBoolean(FirstMatchFrom(*this, *this, text, from) != std::string::npos, this);
  });
}

void TKivFunc_RE_Pos::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  TypeRegexParams(*this, {varString, varString, varInt}, varInt);
}

void TKivFunc_RE_Pos::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  EvaluateRegex(*this, node, flags, [this] {
    const std::string& text = ParamText(*this, 0);
    // The start of parameter 3 is a code-point position from 1 (below 1 counts as 1).
    const size_t start = FirstMatchFrom(*this, *this, text, StartByteOffset(text, OptionalInt(*this, 2, 1)));
    FEvalOut->SetInteger(start == std::string::npos ? 0 : 1 + static_cast<int64_t>(UTF8BytesToChars(start, text)), this);
  });
}

void TKivFunc_RE_Count::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  TypeRegexParams(*this, {varString, varString}, varInt);
}

void TKivFunc_RE_Count::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  EvaluateRegex(*this, node, flags, [this] {
    const std::string& text = ParamText(*this, 0);
    CompileRegexPattern(ParamText(*this, 1), FCaseSensitive);
    TMatch match;
    int64_t count = 0;
    for (size_t pos = 0; SearchFrom(*this, text, pos, match); pos = MatchEnd(text, match)) {
      if (MatchEnd(text, match) == pos) {
        AddWarningOnce(*this, EmptyMatchWarning);
        FEvalOut->Code = KivCodeNull;
        return;
      }
      ++count;
    }
    FEvalOut->SetInteger(count, this);
  });
}

void TKivFunc_RE_Replace::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  TypeRegexParams(*this, {varString, varString, varString}, varString);
}

void TKivFunc_RE_Replace::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  EvaluateRegex(*this, node, flags, [this] {
    const std::string& text = ParamText(*this, 0);
    CompileRegexPattern(ParamText(*this, 1), FCaseSensitive);
    const std::string& replacement = ParamText(*this, 2);
    std::string out;
    auto last = text.begin();
    for (boost::sregex_iterator it(text.begin(), text.end(), FRegex->Regex, MatchFlags), end; it != end; ++it) {
      out.append(last, (*it)[0].first);
      AppendReplacement(out, replacement, *it, text);
      last = (*it)[0].second;
    }
    out.append(last, text.end());
    FEvalOut->SetStringMove(out, this);
  });
}

void TKivFunc_RE_Split::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) {
  TKivThreeParamFunc::Construct(parent, slices, operatorSyntax);
  FHasIndex = slices.size() == 3;
  if (!FHasIndex && parent != nullptr && !parent->FChildAcceptsList)
    AddError(efScopeError, "List encountered where a scalar was expected.");
}

void TKivFunc_RE_Split::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  TypeRegexParams(*this, {varString, varString, varInt}, varString);
  FListInput = !FParams.empty() && FParams[0] && FParams[0]->FResultContent != rcScalar;
  FResultContent = !FHasIndex || FListInput ? rcElement : rcScalar;
}

void TKivFunc_RE_Split::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (FParams.size() < 2 || !FEvalOut || !std::all_of(FParams.begin(), FParams.end(), [](const auto& p) { return p != nullptr; }))
    return;
  const bool listMode = !FHasIndex || FListInput;
  FEvalOut->Code = 0;
  // A single value is split at every evaluation: its text may differ per record without a loop reset.
  bool matchedEmpty = false;
  if (flags.Contains(ffLoopReset) || !listMode) matchedEmpty = CollectPieces(node, flags);
  if (FEvalFlags.Contains(efError) && !listMode) return;
  // An error, or else an empty match, marks the value handed out with it.
  const int32_t code = FEvalOut->Code < 0 ? FEvalOut->Code : matchedEmpty ? KivCodeNull : 0;
  HandOutPiece();
  if (code < 0) FEvalOut->Code = code;
}

bool TKivFunc_RE_Split::CollectPieces(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  FNextPiece = 0;
  FPieces.clear();
  TKivExpression& text = *FParams[0];
  TKivExpression& pattern = *FParams[1];
  pattern.EvaluateAt(node, flags);
  if (FHasIndex) {
    FParams[2]->EvaluateAt(node, flags);
    FIndex = FParams[2]->FEvalOut->Code < 0 ? -1 : ClampToInt32(FParams[2]->FEvalOut->AsInteger(this));
  }
  if (FEvalFlags.Contains(efError) || pattern.FEvalOut->Code < 0) return false;
  bool matchedEmpty = false;
  try {
    CompileRegexPattern(pattern.FEvalOut->AsString(this), FCaseSensitive);
    TKivEvalFWFlags elementFlags = flags;
    for (;;) {
      text.EvaluateAt(node, elementFlags);
      elementFlags.Exclude(ffLoopReset);
      if (FEvalFlags.Contains(efError)) break;
      // A special text reads as the empty text, one empty piece.
      if (text.FResultContent != rcEmpty && !SplitElement(text.FEvalOut->AsString(this)))
        matchedEmpty = true;
      if (text.FResultContent != rcElement) break;
    }
  } catch (const std::runtime_error& e) {
    ReportRegexError(*this, e);
  }
  return matchedEmpty;
}

bool TKivFunc_RE_Split::SplitElement(const std::string& text) {
  std::vector<std::string> pieces;
  TMatch match;
  size_t pos = 0;
  while (SearchFrom(*this, text, pos, match)) {
    if (MatchEnd(text, match) == pos) {
      AddWarningOnce(*this, EmptyMatchWarning);
      return false;
    }
    pieces.push_back(text.substr(pos, MatchStart(text, match) - pos));
    pos = MatchEnd(text, match);
  }
  pieces.push_back(text.substr(pos));
  if (FHasIndex && FListInput) {
    if (FIndex >= 0 && static_cast<size_t>(FIndex) < pieces.size()) FPieces.push_back(std::move(pieces[static_cast<size_t>(FIndex)]));
  } else {
    FPieces.insert(FPieces.end(), std::make_move_iterator(pieces.begin()), std::make_move_iterator(pieces.end()));
  }
  return true;
}

void TKivFunc_RE_Split::HandOutPiece() {
  const auto count = static_cast<int32_t>(FPieces.size());
  if (FHasIndex && !FListInput) {
    FEvalOut->SetString(FIndex >= 0 && FIndex < count ? FPieces[static_cast<size_t>(FIndex)] : std::string(), this);
    return;
  }
  if (FNextPiece < count) {
    FEvalOut->SetString(FPieces[static_cast<size_t>(FNextPiece)], this);
    FResultContent = FNextPiece + 1 == count ? rcLast : rcElement;
    ++FNextPiece;
  } else {
    FEvalOut->SetString(std::string(), this);
    FResultContent = rcEmpty;
  }
}

}  // namespace DudizezAzevoz
