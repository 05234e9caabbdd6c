#pragma once

#include "UEnumerations.h"
#include "lu/enums.h"

#include <cstdint>
#include <memory>
#include <string>

namespace DudizezAzevoz {

class TBXMLNode;
class TLoadSave;
class TKivExpression;
class TTable;

LU_ENUM(TExprScalarList, eslNone, eslScalar, eslList, eslBoth)
LU_ENUM(TKivAvailableScopes, ssAllRecords, ssTreePartial, ssTreeComplete, ssScope, ssViewExpressions, ssSize,
        ssDummyActivePeriodFilter, ssScanning, ssIsFirstUnique, ssDeprecatedIsFirstUnique)
LU_ENUM(TGenHTML, genHTML, genNoHTML)

using TKivAvailableScopesSet = enums::EnumSet<TKivAvailableScopesDef, TKivAvailableScopes::Count>;

// What an expression must deliver and may use; fixed by the expression's owner.
struct TExpressionStringSettings {
  TExprScalarList FReturnScalarOrList;
  TExprReturnType FReturnType;
  TKivAvailableScopesSet AllowedScopes;
  TGenHTML GenHTML;

  // Either no result at all (eslNone with ertNone) or one (neither none); anything else is a broken invariant.
  TExpressionStringSettings(TExprScalarList scalarOrList, TExprReturnType returnType, TKivAvailableScopesSet scopes,
                            TGenHTML genHTML);

  bool operator==(const TExpressionStringSettings&) const = default;

  // JSON forms only ("ScalarOrList", "ReturnType", "AllowedScopes", "GenHTML").
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node);
};
static_assert(sizeof(TExpressionStringSettings) == 16);

// A Kiv expression in its internal text form, with the settings of its owner.
class TExpressionString {
 public:
  TExpressionString(TExpressionStringSettings settings, std::string text);
  TExpressionString(const TExpressionString&) = default;
  // Copies the text only; expressions of different settings are a broken
  // invariant, reported after the text has been copied.
  TExpressionString& operator=(const TExpressionString& o);

  const TExpressionStringSettings& Settings() const { return FSettings; }
  const std::string& Text() const { return FText; }
  std::string& Text() { return FText; }
  void SetText(std::string text) { FText = std::move(text); }
  void Clear() { FText.clear(); }

  // True when the text holds only white space and comments.
  bool IsEmpty() const;
  // Whether text (ASCII case ignored) is this expression: its text, the node's exported text, or
  // without a node its tokens without blanks and comments. text itself is taken as it is.
  bool IsSameExpression(const TKivExpression* node, const std::string& text) const;

  // Rewrites, in place, uses of functions whose names changed, with the rename tables of the context
  // of toFrom, one pass after the other: whole identifier tokens only, never inside strings, comments,
  // braces or references, and not into a name the expression assigned before. A text the tokenizer
  // cannot read stays as it is (logged). True when the text changed.
  bool ApplyFunctionMapping(TTable* table, const TLoadSave& toFrom);

 private:
  TExpressionStringSettings FSettings;
  std::string FText;
};

// A product version: major then minor; (-1, -1) is none.
struct TVersionPair {
  int32_t Major = -1;
  int32_t Minor = -1;
};

// "<major>.<minor>".
std::string VersionNumberText(const TVersionPair& version);
// "(Unavailable from TX <version>) " in front of deprecation warnings; empty for no version.
std::string UnavailableFromText(const TVersionPair& version);

// Refuses cached item state computed by the expression under a program older than a change of
// behaviour of a function the text names: throws TLoadAttrCacheException. Saving is never refused.
void CheckFunctionBehaviorChanges(const TLoadSave& context, const TExpressionString& expression);

}  // namespace DudizezAzevoz
