// The expression editor's word lists and the check of its function help against the registry.

#include "json/UJSONBuilder.h"
#include "json/UJSONRoutines.h"
#include "ukiv/UKivFunctions.h"
#include "ukiv/UKivTokens.h"
#include "ukiv/UKivUtil.h"

#include <algorithm>
#include <set>

namespace DudizezAzevoz {

namespace {

// The emptiness test matters because all_of is true for an empty range, so a token row without
// text would otherwise pass as a word. Digits, underscores and bytes outside ASCII fail too.
bool IsAsciiWord(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

std::vector<std::string> PublicFunctionNames() {
  std::vector<std::string> names;
  for (int32_t i = 0; i < KIVFunctionCount; ++i) {
    // Internal functions are left out, so they are neither offered in the word lists nor demanded
    // by the help check.
    if (!KivFunctionAt(i).Internal) names.emplace_back(KivFunctionAt(i).Name);
  }
  return names;
}

// "var" is a keyword that the tokenizer reads as a name, so the token table does not hold it.
std::vector<std::string> KeywordNames() {
  std::vector<std::string> names{"var"};
  for (const TKivTokenRow& row : TokenTable) {
    if (IsAsciiWord(row.Text)) names.emplace_back(row.Text);
  }
  return names;
}

std::vector<std::string> ConstantNames() {
  std::vector<std::string> names;
  for (const TKivConstant& constant : KIVConstants()) names.push_back(constant.Name);
  return names;
}

// Every name that the language itself gives a meaning, internal functions included.
const std::set<std::string, std::less<>>& LanguageNames() {
  // Built on the first call and kept for the rest of the run, so later lookups cost only a set
  // search.
  static const std::set<std::string, std::less<>> names = [] {
    std::set<std::string, std::less<>> all;
    for (int32_t i = 0; i < KIVFunctionCount; ++i) all.emplace(KivFunctionAt(i).Name);
    for (const TKivConstant& constant : KIVConstants()) all.insert(constant.Name);
    // Token texts go in unfiltered, unlike in KeywordNames, so a documented operator symbol counts
    // as known as well.
    for (const TKivTokenRow& row : TokenTable) all.emplace(row.Text);
    return all;
  }();
  return names;
}

}  // namespace

void BuildSyntaxWordLists(TJSONObject& json) {
  json.Add("function", PublicFunctionNames());
  json.Add("keyword", KeywordNames());
  json.Add("constant", ConstantNames());
}

int32_t FindFunctionIndex(std::string_view name) {
  std::string lower(name);
  // Only the bytes A to Z are folded, independent of the locale: "SuM" is looked up as "sum",
  // while the bytes of a multi-byte character pass through unchanged.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return KIVFunctionIndex(lower);
}

std::vector<std::string> MissingHelpFunctions(const std::vector<std::string>& documented) {
  const std::set<std::string, std::less<>> known(documented.begin(), documented.end());
  std::vector<std::string> missing;
  for (std::string& name : PublicFunctionNames()) {
    // Moving the name out is fine, since the loop runs over a temporary list that nobody else
    // reads.
    if (!known.contains(name)) missing.push_back(std::move(name));
  }
  return missing;
}

std::vector<std::string> AdditionalHelpNames(const std::vector<std::string>& documented) {
  std::vector<std::string> additional;
  // The lookup set includes internal functions, so a documented internal function appears in
  // neither list of the help check.
  std::copy_if(documented.begin(), documented.end(), std::back_inserter(additional),
               [](const std::string& name) { return !LanguageNames().contains(name); });
  return additional;
}

TJSONObject TestExpressionHelp(std::string_view data) {
  // Parsing comes first, so bad data throws before any reply exists. With public functions sum and
  // avg and the data ["sum","foo"], missing holds avg and additional holds foo, as long as foo is
  // no language name.
  const std::vector<std::string> documented = ParseJSONStringArray(data);
  TJSONObject reply;
  reply.Add("missing", MissingHelpFunctions(documented));
  reply.Add("additional", AdditionalHelpNames(documented));
  return reply;
}

}  // namespace DudizezAzevoz
