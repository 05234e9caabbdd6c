#pragma once

// Functions that decide at run time what they compute: a text compiled as an expression, a metric
// item over a scope, an attribute found by a computed name.

#include "ukiv/UKivFunction.h"

#include <cstddef>
#include <memory>
#include <string>

namespace DudizezAzevoz {

class TKivTokenList;
class TTableItem;

// Texts that eval compiles come from data: longer ones are refused like texts that do not parse, so
// that one value cannot make a single evaluation tokenize and type without bound.
inline constexpr size_t KivMaxEvalTextLength = size_t{1} << 20;

// The nested tree of a text compiled below a node, with the tokens its nodes point into.
struct TKivCompiledText {
  std::unique_ptr<TKivTokenList> Tokens;
  std::unique_ptr<TKivExpression> Root;

  TKivCompiledText();
  TKivCompiledText(TKivCompiledText&&) noexcept;
  TKivCompiledText& operator=(TKivCompiledText&&) noexcept;
  // The tree goes before the tokens.
  ~TKivCompiledText();
  void Clear();
  explicit operator bool() const { return Root != nullptr; }
};

// eval(text): the text compiled as a Kiv expression below this node and evaluated at the node. One
// text is kept compiled; another text compiles anew.
class TKivFunc_Eval : public TKivDynamicTyped {
  KIV_FUNCTION_CLASS(TKivFunc_Eval)
  using TKivDynamicTyped::TKivDynamicTyped;
  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
  void Reset(int32_t pass) override;
  void CollectMessages(TKivMessageList& list, bool useGivenRange, TextPosition from, TextPosition to) const override;

  TKivCompiledText FCompiled;
  // Bell: no input equals it before the first compilation.
  std::string FSourceText = "\a";
  bool FKindFromCast = false;
};

// metric(metric item or its marked UID text, scope = records): the metric's expression with records
// standing for the scope, compiled inside a metrichelper node and evaluated at the node.
class TKivFunc_Metric : public TKivDynamicTyped {
  KIV_FUNCTION_CLASS(TKivFunc_Metric)
  using TKivDynamicTyped::TKivDynamicTyped;
  bool ParamAcceptsList(int32_t index) const override { return index == 1; }
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
  void Reset(int32_t pass) override;
  void CollectMessages(TKivMessageList& list, bool useGivenRange, TextPosition from, TextPosition to) const override;
  std::string ExportText(TKivExportOptions options) const override;

  // A missing item, one that is no metric or a metric that failed compiles the text "Error".
  void CompileMetric(TTableItem* item, const TTreeLevel* level, bool registering);
  void CompileMetricText(const std::string& text, const TTreeLevel* level);

  bool FFixed = false;
  TTableItem* FMetricItem = nullptr;
  TKivCompiledText FCompiled;
  std::string FSourceText;

 private:
  TTableItem* FindMetricItem(const std::string& reference);
};

// The wrapper in which a metric's text is compiled; its value is its parameter's.
class TKivFunc_MetricHelper : public TKivFunction {
  KIV_FUNCTION_CLASS(TKivFunc_MetricHelper)
  using TKivFunction::TKivFunction;
  void DetermineTypesImpl(const TTreeLevel* level) override;
};

// attr(name or marked UID text): the value of that attribute at the record of the node.
class TKivFunc_Attr : public TKivDynamicTyped {
  KIV_FUNCTION_CLASS(TKivFunc_Attr)
  using TKivDynamicTyped::TKivDynamicTyped;
  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

  // CR LF: no input equals it before the first look-up.
  std::string FSourceText = "\r\n";
  TTableItem* FItem = nullptr;

 private:
  // The attribute's value for the record, by the result's data type.
  void SetValueOfRecord(int32_t record);
};

}  // namespace DudizezAzevoz
