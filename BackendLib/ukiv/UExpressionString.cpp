/*
 * Keeps an expression's text together with the settings it must satisfy, and answers questions
 * about that text without evaluating it. The tests for emptiness and sameness look at the
 * characters first and tokenize with a scratch TKiv only when that does not decide. Settings are
 * streamed as JSON only. The load check at the end works on the raw text: it searches for
 * functions whose results changed and throws when the data being loaded is older than the change.
 */
#include "model/UExpressionString.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItem.h"
#include "ukiv/UKiv.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>

namespace DudizezAzevoz {

// Both parts are none or both are set. eslNone with a return type fails the first assertion,
// eslList with ertNone the second.
TExpressionStringSettings::TExpressionStringSettings(TExprScalarList scalarOrList, TExprReturnType returnType,
                                                     TKivAvailableScopesSet scopes, TGenHTML genHTML)
    : FReturnScalarOrList(scalarOrList), FReturnType(returnType), AllowedScopes(scopes), GenHTML(genHTML) {
  LU_ASSERT(FReturnScalarOrList != eslNone || FReturnType == ertNone);
  LU_ASSERT(FReturnScalarOrList == eslNone || FReturnType != ertNone);
}

void TExpressionStringSettings::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  LU_ASSERT(ToFrom.isJson());
  ToFrom.tofromEnum(node, FReturnScalarOrList, "ScalarOrList", TExprScalarList(eslNone));
  ToFrom.tofromEnum(node, FReturnType, "ReturnType", TExprReturnType(ertNone));
  ToFrom.tofromEnumSet(node, AllowedScopes, "AllowedScopes", TKivAvailableScopesSet());
  ToFrom.tofromEnum(node, GenHTML, "GenHTML", TGenHTML(genNoHTML));
}

TExpressionString::TExpressionString(TExpressionStringSettings settings, std::string text)
    : FSettings(settings), FText(std::move(text)) {}

// Only the text is taken over. The target keeps its own settings, so both sides must agree on
// them.
TExpressionString& TExpressionString::operator=(const TExpressionString& o) {
  FText = o.FText;
  LU_ASSERT_MSG(o.Settings() == Settings(), "Assignment between incompatible expression strings.");
  return *this;
}

bool TExpressionString::IsEmpty() const {
  // Bytes below 33 are the space and the control characters. The cast to unsigned matters: UTF-8
  // bytes from 128 up could otherwise compare as negative and be trimmed.
  std::string_view text = FText;
  while (!text.empty() && static_cast<unsigned char>(text.front()) < 33) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) < 33) text.remove_suffix(1);
  if (text.empty()) return true;
  const char first = text.front();
  // A first letter or digit counts as content, which spares the tokenizer.
  if ((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z') || (first >= '0' && first <= '9')) return false;
  const TExpressionString scratchText(TExpressionStringSettings(eslNone, ertNone, {}, genNoHTML), "");
  TKiv scratch(scratchText, {}, &StandardFormatSettings, nullptr, nullptr, nullptr, {}, DefaultLoadSave());
  // Separators are kept in the list here, so the test below has to name them beside comments. A
  // list without tokens counts as empty too.
  const std::unique_ptr<TKivTokenList> tokens = TokenizeExpression(FText, &scratch, true);
  return std::all_of(tokens->Tokens().begin(), tokens->Tokens().end(), [](const TKivToken& token) {
    return token.Token == mtSpace || token.Token == mtTab || token.Token == mtLF || token.Token == mtComment;
  });
}

// Compares in order of cost: the stored text, then the node's export, or without a node the tokens
// joined without white space. A given node settles the answer; the tokens are not tried after it.
bool TExpressionString::IsSameExpression(const TKivExpression* node, const std::string& text) const {
  auto same = [&text](const std::string& other) {
    return other.size() == text.size() && CompareText(other, text) == 0;
  };
  if (same(FText)) return true;
  if (node != nullptr) return same(node->ExportText({}));
  const TExpressionString scratchText(TExpressionStringSettings(eslNone, ertNone, {}, genNoHTML), "");
  TKiv scratch(scratchText, {}, &StandardFormatSettings, nullptr, nullptr, nullptr, {}, DefaultLoadSave());
  const std::unique_ptr<TKivTokenList> tokens = TokenizeExpression(FText, &scratch, false);
  TKivTokens slice(tokens.get(), &scratch);
  slice.RemoveWhiteSpace();
  std::string joined;
  for (const TKivToken* token : slice.Tokens) {
    // The token holds the identifier without its braces, so they are put back: a token Price joins
    // as {Price}.
    joined += token->Token == mtCurlyIdentifier ? "{" + token->Text + "}" : token->Text;
  }
  return same(joined);
}

std::string VersionNumberText(const TVersionPair& version) {
  return std::to_string(version.Major) + "." + std::to_string(version.Minor);
}

// The pair -1 and -1 gives an empty text; 12 and 3 give "(Unavailable from TX 12.3) ", whose last
// space lets other text follow directly.
std::string UnavailableFromText(const TVersionPair& version) {
  if (version.Major == -1 && version.Minor == -1) return {};
  return "(Unavailable from TX " + VersionNumberText(version) + ") ";
}

namespace {

// The functions whose results changed, from the version on which they behave as now, in the order
// they are tried; a row compares the minor version when it says so.
struct TBehaviorChange {
  std::string_view Name;
  int32_t Version;
  bool Minor;
};

constexpr std::array<TBehaviorChange, 13> BehaviorChanges = {{{"selected", 124, false},
                                                               {"isfilteredbyuserfilters", 67, true},
                                                               {"isfilteredbyenduserfilters", 67, true},
                                                               {"case", 65, false},
                                                               {"if", 65, false},
                                                               {"unique", 54, false},
                                                               {"uid", 49, false},
                                                               {"metric", 34, false},
                                                               {"sort", 31, false},
                                                               {"median", 31, false},
                                                               {"div", 29, false},
                                                               {"yearof", 28, false},
                                                               {"applymap", 28, false}}};

// A plain substring search ignoring ASCII letter case: no tokens, no word boundaries, and never the
// process locale, so that a text matches alike on every machine.
bool ContainsIgnoringCase(std::string_view text, std::string_view name) {
  // Only a to z are folded; bytes of UTF-8 sequences compare as they are.
  const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  return std::search(text.begin(), text.end(), name.begin(), name.end(),
                     [&](char a, char b) { return upper(a) == upper(b); }) != text.end();
}

}  // namespace

// A name also counts inside a longer word: a text with Notify in it matches "if" and refuses data
// older than version 65. The first matching row gives the name in the message, so old data with
// both div and if reports if.
void CheckFunctionBehaviorChanges(const TLoadSave& context, const TExpressionString& expression) {
  if (context.isSaving()) return;
  const std::string& text = expression.Text();
  for (const TBehaviorChange& change : BehaviorChanges) {
    const bool older = change.Minor ? context.excludesMinor(change.Version) : context.excludesMajor(change.Version);
    if (older && ContainsIgnoringCase(text, change.Name))
      throw TLoadAttrCacheException("Function had behavior change: " + std::string(change.Name));
  }
}

}  // namespace DudizezAzevoz
