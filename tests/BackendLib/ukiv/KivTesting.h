#pragma once

// Compiled expressions for the expression tests.

#include "SysUtils.h"
#include "ukiv/UKiv.h"

#include <memory>
#include <string>
#include <vector>

namespace lu_test {

inline DudizezAzevoz::TExpressionStringSettings AnyResult() {
  using namespace DudizezAzevoz;
  return TExpressionStringSettings(eslBoth, ertAny, {}, genNoHTML);
}

// The same where the expression may name the scopes of a tree, as the expressions of a view do.
inline DudizezAzevoz::TExpressionStringSettings AnyResultInTree() {
  using namespace DudizezAzevoz;
  const uint32_t tree = (1u << TKivAvailableScopes(ssTreePartial).ToInt()) | (1u << TKivAvailableScopes(ssTreeComplete).ToInt());
  return TExpressionStringSettings(eslBoth, ertAny, TKivAvailableScopesSet::FromBits(tree), genNoHTML);
}

struct KivOptions {
  DudizezAzevoz::TExpressionStringSettings Settings = AnyResult();
  DudizezAzevoz::TLoadSave LoadSave = DudizezAzevoz::DefaultLoadSave();
  DudizezAzevoz::TMultiDataSet* DataSet = nullptr;
  std::vector<DudizezAzevoz::TTable*> Tables;
  std::vector<DudizezAzevoz::TKivUserVariable>* UserVariables = nullptr;
  DudizezAzevoz::TExprOptions Options;
  const DudizezAzevoz::TFormatSettings* Format = &DudizezAzevoz::StandardFormatSettings;
};

inline std::unique_ptr<DudizezAzevoz::TKiv> CompileKiv(const std::string& text, const KivOptions& o = {}) {
  using namespace DudizezAzevoz;
  return std::make_unique<TKiv>(TExpressionString(o.Settings, text), TDashboardItemOrSettings(),
                                o.Format, o.DataSet, &o.Tables, o.UserVariables, o.Options, o.LoadSave);
}

// A compiled expression to own tokens that the tests make themselves; it starts without errors.
inline std::unique_ptr<DudizezAzevoz::TKiv> TokenOwner(const KivOptions& o = {}) {
  auto kiv = CompileKiv("0", o);
  kiv->Errors.clear();
  return kiv;
}

}  // namespace lu_test
