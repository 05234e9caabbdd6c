#include "ukiv/UExpressionString.h"

#include "UAssert.h"
#include "storage/UStreamLoadSave.h"

#include <string_view>

namespace DudizezAzevoz {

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

TExpressionString& TExpressionString::operator=(const TExpressionString& o) {
  FText = o.FText;
  LU_ASSERT_MSG(o.Settings() == Settings(), "Assignment between incompatible expression strings.");
  return *this;
}

namespace {

// Skips blanks and comments ("// ..." to the line end, "/* ... */", and the
// one-character "%" comment); false when anything else, or an unclosed block comment, is met.
bool OnlyBlanksAndComments(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 33 || c == '%') {
      ++i;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      const size_t end = text.find_first_of("\r\n", i);
      i = end == std::string_view::npos ? text.size() : end;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      const size_t end = text.find("*/", i + 2);
      if (end == std::string_view::npos) return false;
      i = end + 2;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

bool TExpressionString::IsEmpty() const {
  std::string_view text = FText;
  while (!text.empty() && static_cast<unsigned char>(text.front()) < 33) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) < 33) text.remove_suffix(1);
  if (text.empty()) return true;
  const char first = text.front();
  if ((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z') || (first >= '0' && first <= '9')) return false;
  return OnlyBlanksAndComments(text);
}

}  // namespace DudizezAzevoz
