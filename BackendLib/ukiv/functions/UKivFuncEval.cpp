#include "ukiv/functions/UKivFuncEval.h"

#include "UAssert.h"
#include "storage/UInitializeError.h"
#include "tableitems/UTableItem.h"
#include "tableitems/UTableItemMetric.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKivReference.h"
#include "ukiv/UKivTokens.h"
#include "ukiv/UKivTokensText.h"
#include "ukiv/functions/UKivFuncBasic.h"
#include "ukiv/functions/UKivFuncRelativeScopes.h"
#include "ukiv/values/UKivConst.h"
#include "ukiv/values/UKivVar.h"

#include <optional>
#include <set>
#include <utility>

namespace DudizezAzevoz {

TKivCompiledText::TKivCompiledText() = default;
TKivCompiledText::TKivCompiledText(TKivCompiledText&&) noexcept = default;
TKivCompiledText& TKivCompiledText::operator=(TKivCompiledText&&) noexcept = default;
TKivCompiledText::~TKivCompiledText() { Clear(); }

void TKivCompiledText::Clear() {
  Root.reset();
  Tokens.reset();
}

namespace {

// The number of nodes above node up to the compiled expression.
int32_t DepthOf(const TKivExpression* node) {
  int32_t depth = 0;
  for (const TKivExpression* e = node->FParent; e != nullptr; e = e->FParent) ++depth;
  return depth;
}

// The compiled expression's error list and flags stay as they were while a text compiles below node: the
// text's own errors are handed back, and the caller decides how they are reported.
class TOwnErrors {
 public:
  explicit TOwnErrors(TKiv& owner) : FOwner(owner), FSaved(std::move(owner.Errors)), FFlags(owner.FEvalFlags) {
    FOwner.Errors.clear();
  }
  TOwnErrors(const TOwnErrors&) = delete;
  TOwnErrors& operator=(const TOwnErrors&) = delete;
  ~TOwnErrors() {
    FOwner.Errors = std::move(FSaved);
    FOwner.FEvalFlags = FFlags;
  }
  TKivMessageList Take() {
    TKivMessageList errors = std::move(FOwner.Errors);
    FOwner.Errors.clear();
    return errors;
  }

 private:
  TKiv& FOwner;
  TKivMessageList FSaved;
  TKivEvalFlags FFlags;
};

TKivCompiledText ParseTokens(std::unique_ptr<TKivTokenList> tokens, TKivExpression* node) {
  TKivCompiledText compiled;
  compiled.Tokens = std::move(tokens);
  TKivTokens all(compiled.Tokens.get(), node->FOwner);
  {
    const TKivNestedParseScope nested(DepthOf(node) + 1);
    all.Parse(compiled.Root, node);
  }
  // A reference written by name stands for no item.
  node->FOwner->METAInfo.ReferencedAttributes.erase(TUID::UserTextId());
  node->FOwner->METAInfo.Dependencies.erase(TUID::UserTextId());
  return compiled;
}

// Tokenizes and parses text below node; errors holds what went wrong, and then nothing is kept.
TKivCompiledText CompileBelow(const std::string& text, TKivExpression* node, TKivMessageList& errors) {
  TKiv& owner = *node->FOwner;
  TOwnErrors own(owner);
  TKivCompiledText compiled;
  if (text.size() > KivMaxEvalTextLength) {
    errors.Insert("Expression text is too long.", node->FFrom, node->FTo, pmExpressionError);
    return compiled;
  }
  std::unique_ptr<TKivTokenList> tokens = TokenizeExpression(text, &owner, false);
  if (owner.Errors.empty()) compiled = ParseTokens(std::move(tokens), node);
  errors = own.Take();
  if (!errors.empty() || !compiled.Root) {
    compiled.Clear();
    if (errors.empty()) errors.Insert("Cannot compile the expression.", node->FFrom, node->FTo, pmExpressionError);
  }
  return compiled;
}

// The kind an enclosing cast gives (displaytext excepted): true when the node's holder was made so.
bool TakeTypeFromCast(TKivExpression* node) {
  const auto* cast = dynamic_cast<const TKivFuncCast*>(node->FParent);
  if (cast == nullptr || dynamic_cast<const TKivFunc_CastDisplayString*>(cast) != nullptr) return false;
  node->SetResult(cast->CreateResultVar());
  return true;
}

// Run-time compilation: the join analysis leaves such expressions whole, and no part of them is
// computed ahead as a cached item.
void MarkDynamic(TKivExpression* node) {
  if (node->FOwner == nullptr) return;
  node->FOwner->METAInfo.UsesDynamicFunctions = true;
  node->FOwner->FNoSubExpressionCache = true;
}

// One optimizer pass over parameter index of parent; a rewritten parameter is typed again. True when
// it was rewritten. Only that parameter is typed again: typing parent would compile its nested text
// anew below the caller.
bool OptimizeParamOnce(TKivFunction* parent, size_t index, const TTreeLevel* level) {
  const TKiv& owner = *parent->FOwner;
  if (!owner.Errors.empty() || !owner.FOptimize || index >= parent->FParams.size() ||
      !TKiv::Optimizer()(parent, parent->FParams[index].get(), level))
    return false;
  parent->FParams[index]->DetermineTypes(level);
  return true;
}

// Optimizes parameter index of parent until nothing changes.
void OptimizeParam(TKivFunction* parent, size_t index, const TTreeLevel* level) {
  while (OptimizeParamOnce(parent, index, level)) {
  }
}

// The attribute of the name or marked UID; a match by name leaves its deprecation message on node, where
// the expression's messages are collected. A malformed marker is an error of node, as the marker of a
// metric is: the text is the expression's or its data's, and thrown it would end the caller's whole run
// (an issue scan, a type determination) as an internal error.
TTableItem* FindAttributeFor(TKivExpression* node, const std::string& text) {
  TKiv& owner = *node->FOwner;
  const size_t before = owner.FWarnings.size();
  TTableItem* item = nullptr;
  try {
    item = owner.FindAttribute(text, true);
  } catch (const ExpressionError& e) {
    node->AddError(efConstructError, e.what());
  }
  for (size_t i = before; i < owner.FWarnings.size(); ++i) node->FWarnings.push_back(owner.FWarnings[i]);
  owner.FWarnings.resize(before);
  return item;
}

void AddInfoOnce(TKivExpression* node, const std::string& text) {
  // A node keeps at most one evaluation message: per record, data can give a new text each time.
  if (!node->FInfos.empty()) return;
  node->AddInfo(text);
}

}  // namespace

void TKivFunc_Eval::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) {
  TKivDynamicTyped::Construct(parent, slices, operatorSyntax);
  FCompiled.Clear();
  FSourceText = "\a";
  MarkDynamic(this);
}

void TKivFunc_Eval::DetermineTypesImpl(const TTreeLevel* level) {
  SetResult(CreateVar(varInt));
  TKivFunction::DetermineTypesImpl(level);
  FKindFromCast = false;
  if (!ParamsTyped()) return;
  FKindFromCast = TakeTypeFromCast(this);
  if (FKindFromCast) return;
  if (FEvalFlags.Contains(efError)) return;
  TKivExpression* text = FParams[0].get();
  text->EvaluateAt(NullNode, TKivEvalFWFlags{ffLoopReset});
  if (FEvalFlags.Contains(efError) || text->FEvalOut->Code < 0) return;
  const std::string source = text->FEvalOut->AsString(this);
  if (FEvalFlags.Contains(efError)) return;
  FCompiled.Clear();
  TKivMessageList errors;
  FCompiled = CompileBelow(source, this, errors);
  if (!errors.empty()) {
    AddError(efError, JoinMessages(errors));
  } else {
    FSourceText = source;
    FCompiled.Root->DetermineTypes(level);
    if (FCompiled.Root->FEvalOut) SetResult(CloneVar(*FCompiled.Root->FEvalOut));
  }
  FChildAcceptsList = false;
}

void TKivFunc_Eval::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  TKivExpression* text = FParams[0].get();
  text->EvaluateAt(node, flags);
  FResultContent = text->FResultContent;
  if (FResultContent == rcEmpty) return;
  // A special text (empty, error) passes its code on to the result.
  if (FEvalFlags.Contains(efError) || text->FEvalOut->Code < 0) return;
  const std::string& source = text->FEvalOut->AsString(this);
  if (FEvalFlags.Contains(efError)) return;
  if (source != FSourceText) {
    FCompiled.Clear();
    TKivMessageList errors;
    FCompiled = CompileBelow(source, this, errors);
    if (!errors.empty()) {
      AddInfoOnce(this, "Eval cannot parse expression: " + source);
    } else {
      FSourceText = source;
      FCompiled.Root->DetermineTypes(node.TreeLevel);
      flags.Include(ffLoopReset);
    }
  }
  if (!FCompiled) {
    FEvalOut->Code = KivCodeError;
    return;
  }
  TKivExpression& compiled = *FCompiled.Root;
  compiled.EvaluateAt(node, flags);
  if (!compiled.FEvalOut) return;
  if (compiled.FResultContent != rcScalar) {
    AddError(efScopeError, "String expression produces a list, which is not (yet) supported.");
    return;
  }
  // The kind an enclosing cast gave is reached as that cast would reach it.
  if (FKindFromCast && compiled.FEvalOut->Type != FEvalOut->Type) {
    compiled.FEvalOut->CastTo(*FEvalOut, this);
    return;
  }
  FEvalOut->Assign(*compiled.FEvalOut, this);
}

void TKivFunc_Eval::Reset(int32_t pass) {
  TKivDynamicTyped::Reset(pass);
  if (FCompiled) FCompiled.Root->Reset(pass);
}

void TKivFunc_Eval::CollectMessages(TKivMessageList& list, bool useGivenRange, TextPosition from,
                                    TextPosition to) const {
  if (FCompiled) FCompiled.Root->CollectMessages(list, true, FFrom, FTo);
  TKivDynamicTyped::CollectMessages(list, useGivenRange, from, to);
}

// metric

TTableItem* TKivFunc_Metric::FindMetricItem(const std::string& reference) {
  if (reference.empty() || FOwner->FDataSet == nullptr) return nullptr;
  const TUID uid = ParseUIDLiteral(reference, 'A', this);
  return uid.empty() ? nullptr : FOwner->FDataSet->GetAttributeByUID(uid);
}

void TKivFunc_Metric::DetermineTypesImpl(const TTreeLevel* level) {
  if (FParams.size() == 1) {
    FChildAcceptsList = true;
    std::vector<TKivTokens> none;
    FParams.push_back(detail::CreateFuncHelper<TKivFunc_COS_Records>::Create(this, none, false));
  }
  // A metric item whose expression fails refuses to initialize when its reference registers it.
  try {
    TKivFunction::DetermineTypesImpl(level);
  } catch (const InitializeError& e) {
    if (!FEvalOut) SetResult(CreateVar(varDouble));
    AddError(efConstructError, JoinStringSet(e.Messages(), ", "));
    return;
  }
  if (!ParamsTyped()) {
    if (!FEvalOut) SetResult(CreateVar(varDouble));
    return;
  }
  if (FFixed) {
    CompileMetric(FMetricItem, level, true);
    return;
  }
  if (!FEvalOut) SetResult(CreateVar(varDouble));
  TKivExpression* scope = FParams[1].get();
  if ((scope->FEvalOut->ComprehendedTypes() & (1u << varScope)) == 0) {
    CheckParamType(1, varScope);
    return;
  }
  FFixed = false;
  FMetricItem = nullptr;
  TKivExpression* metric = FParams[0].get();
  if (const auto* reference = dynamic_cast<const IAttributeRef*>(metric)) {
    TTableItem* item = ResolveAttributeRef(*reference, RegisterDependencyCallback());
    TTableItem* resolved = item != nullptr ? item->ResolveForTable(0, nullptr) : nullptr;
    if (resolved != nullptr && dynamic_cast<TTableItemMetric*>(resolved) != nullptr) {
      CompileMetric(item, level, true);
      FFixed = true;
      FMetricItem = item;
    }
  }
  if (FMetricItem == nullptr && metric->FEvalOut->Type == varString) {
    // The text conversions ask for no rewrite here: their tokens still point to the nodes inside.
    if (FOwner->FOptimizeInDetermineTypes) OptimizeParam(this, 0, level);
    metric = FParams[0].get();
    if (!FEvalFlags.Contains(efError) && dynamic_cast<const TKivExpr_Const*>(metric) != nullptr) {
      FFixed = true;
      metric->EvaluateAt(NullNode, TKivEvalFWFlags{ffLoopReset});
      const std::string reference = metric->FEvalOut->AsString(this);
      if (reference.empty()) {
        AddWarning("Attribute not found for metric: The attribute name was empty.");
      } else {
        FMetricItem = FindMetricItem(reference);
        CompileMetric(FMetricItem, level, true);
      }
    }
    if (!FFixed && !TakeTypeFromCast(this) && !FEvalFlags.Contains(efError)) {
      AddWarning("Metric argument is non-const, but the metric type should not change during evaluation.");
      if (level != nullptr && level->LevelNodesCount > 0) {
        metric->EvaluateAt(level->Node(0), TKivEvalFWFlags{ffLoopReset});
        if (!FEvalFlags.Contains(efError)) CompileMetric(FindMetricItem(metric->FEvalOut->AsString(this)), level, true);
      }
    }
    return;
  }
  if (FMetricItem == nullptr)
    AddError(efSpecificError, FFixed ? "Cannot parse metric expression." : "No attribute found for metric.");
}

void TKivFunc_Metric::CompileMetric(TTableItem* item, const TTreeLevel* level, bool registering) {
  if (item == nullptr) {
    AddError(efConstructError, "Attribute not found.");
    CompileMetricText("Error", level);
    return;
  }
  TTableItemMetric* metric = nullptr;
  try {
    metric = item->AsMetric();
  } catch (const convert_action_error& e) {
    AddError(efConstructError, e.what());
    CompileMetricText("Error", level);
    return;
  }
  if (metric == nullptr) {
    AddError(efConstructError, "Attribute " + item->ListName() + " is not a metric.");
    CompileMetricText("Error", level);
    return;
  }
  // A metric whose own expression failed reports why, and its value is the error value.
  std::optional<std::string> text;
  std::set<std::string> failures;
  try {
    text = metric->ExpandedExpressionText();
  } catch (const InitializeError& e) {
    failures = e.Messages();
  }
  if (!text) {
    if (failures.empty()) failures = metric->FFatalErrors;
    const std::string messages = JoinStringSet(failures, ", ");
    AddError(efConstructError, messages.empty() ? "Attribute " + item->ListName() + " is not a metric." : messages);
    CompileMetricText("Error", level);
    return;
  }
  CompileMetricText(*text, level);
  if (FCompiled && registering) SetDisplaySettings(metric->CopyOfDisplaySettings());
  if (item->UID() != TUID::TempId()) FOwner->METAInfo.AddTableItemDependency(item, this);
  if (metric != item && metric->UID() != TUID::TempId()) {
    // The metric itself stays a dependency, so that a change of its text reaches this expression
    // where the given item does not follow it; its inputs are read here too.
    FOwner->METAInfo.AddTableItemDependency(metric, this);
    for (const TUID& uid : metric->Dependencies()) FOwner->METAInfo.AddDependency(uid);
  }
}

void TKivFunc_Metric::CompileMetricText(const std::string& text, const TTreeLevel* level) {
  if (text == FSourceText && FCompiled) {
    if (FCompiled.Root->FEvalOut) SetResult(CloneVar(*FCompiled.Root->FEvalOut));
    return;
  }
  FSourceText = text;
  FCompiled.Clear();
  std::string source = text;
  if (FParams.size() > 1) source = SubstituteRecords(text, FParams[1]->ExportText({}));
  TKiv& owner = *FOwner;
  TKivMessageList errors;
  {
    TOwnErrors own(owner);
    std::unique_ptr<TKivTokenList> tokens = TokenizeExpression("metrichelper(" + source + ")", &owner, false);
    if (!owner.Errors.empty()) {
      AddInfoOnce(this, "Metric cannot parse expression: " + text);
      return;
    }
    // Messages of the metric's text point at the metric call.
    for (TKivToken& token : tokens->Tokens()) {
      token.Column = TextColumn(FFrom);
      token.Line = TextLine(FFrom);
    }
    FCompiled = ParseTokens(std::move(tokens), this);
    errors = own.Take();
  }
  if (!errors.empty() || !FCompiled) {
    FCompiled.Clear();
    SetResult(CreateVar(varString));
    AddError(efConstructError, "Error in Metric expression.");
    return;
  }
  TKivExpression& helper = *FCompiled.Root;
  helper.DetermineTypes(level);
  auto* wrapper = dynamic_cast<TKivFunc_MetricHelper*>(&helper);
  LU_ASSERT_MSG(wrapper != nullptr && !wrapper->FParams.empty(), "a metric compiles inside its helper");
  OptimizeParam(wrapper, 0, level);
  wrapper->DetermineTypes(level);
  if (helper.FEvalOut) SetResult(CloneVar(*helper.FEvalOut));
}

void TKivFunc_Metric::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (!FFixed) {
    TKivExpression* metric = FParams[0].get();
    metric->EvaluateAt(node, flags);
    if (FEvalFlags.Contains(efError)) return;
    CompileMetric(FindMetricItem(metric->FEvalOut->AsString(this)), node.TreeLevel, false);
  }
  if (!FCompiled) {
    FEvalOut->Code = KivCodeError;
    return;
  }
  TKivExpression& compiled = *FCompiled.Root;
  compiled.EvaluateAt(node, flags);
  if (!compiled.FEvalOut) return;
  if (compiled.FResultContent != rcScalar) {
    AddError(efScopeError, "Metric attribute produces a list, which is not (yet) supported.");
    return;
  }
  FResultContent = rcScalar;
  FEvalOut->Assign(*compiled.FEvalOut, this);
}

void TKivFunc_Metric::Reset(int32_t pass) {
  TKivDynamicTyped::Reset(pass);
  if (FCompiled) FCompiled.Root->Reset(pass);
}

void TKivFunc_Metric::CollectMessages(TKivMessageList& list, bool useGivenRange, TextPosition from,
                                      TextPosition to) const {
  if (FCompiled) FCompiled.Root->CollectMessages(list, true, FFrom, FTo);
  TKivDynamicTyped::CollectMessages(list, useGivenRange, from, to);
}

std::string TKivFunc_Metric::ExportText(TKivExportOptions options) const {
  if (!options.Contains(eoExpandMetric) || !FFixed) return TKivDynamicTyped::ExportText(options);
  if (!FCompiled) return "error";
  return FCompiled.Root->ExportText(options);
}

void TKivFunc_MetricHelper::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  if (!ParamsTyped()) {
    SetResult(CreateVar(varSpecialValue));
    return;
  }
  SetResult(CloneVar(*FParams[0]->FEvalOut));
}

// attr

void TKivFunc_Attr::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) {
  TKivDynamicTyped::Construct(parent, slices, operatorSyntax);
  FSourceText = "\r\n";
  FItem = nullptr;
  MarkDynamic(this);
}

void TKivFunc_Attr::DetermineTypesImpl(const TTreeLevel* level) {
  FEvalOut.reset();
  TKivFunction::DetermineTypesImpl(level);
  if (level == nullptr || level->Down != nullptr) {
    SetResult(CreateVar(varInt));
    AddError(efConstructError, "Use 'Attr' is only allowed on record level.");
    return;
  }
  if (!ParamsTyped()) {
    SetResult(CreateVar(varInt));
    return;
  }
  CombineResultContents();
  if (FEvalFlags.Contains(efError)) {
    SetResult(CreateVar(varInt));
    return;
  }
  if (TakeTypeFromCast(this)) return;
  TKivExpression* name = FParams[0].get();
  name->EvaluateAt(NullNode, TKivEvalFWFlags{ffLoopReset});
  if (!FEvalFlags.Contains(efError)) {
    // A rewritten parameter was typed again, with new and empty holders: its text is read anew.
    if (OptimizeParamOnce(this, 0, level)) {
      name = FParams[0].get();
      name->EvaluateAt(NullNode, TKivEvalFWFlags{ffLoopReset});
    }
  }
  const std::string text = FEvalFlags.Contains(efError) ? std::string() : name->FEvalOut->AsString(this);
  if (FEvalFlags.Contains(efError)) {
    SetResult(CreateVar(varInt));
    return;
  }
  FItem = FindAttributeFor(this, text);
  FSourceText = text;
  if (FItem != nullptr) {
    FOwner->METAInfo.AddTableItemDependency(FItem, this);
    MakeResultForAttribute(FItem);
    if (FOwner->FTables.empty() || FItem->Table() != FOwner->FTables.front())
      AddError(efConstructError, "Attribute in the wrong table.");
    return;
  }
  AddWarning("Attribute might not exist: '" + text +
             "' fall back to double typed result. Please cast the result of the '" + FunctionName() +
             "' function to the correct type.");
  SetResult(CreateVar(varDouble));
}

void TKivFunc_Attr::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  // An expression without tables (a constant one) has no records to read.
  if (FOwner->FTables.empty()) {
    AddError(efConstructError, "KIV: 'Attr' is not defined when evaluating a non-constant expression");
    return;
  }
  TKivExpression* name = FParams[0].get();
  name->EvaluateAt(node, flags);
  FResultContent = name->FResultContent;
  if (FEvalFlags.Contains(efError)) return;
  const std::string text = name->FEvalOut->Code < 0 ? std::string() : name->FEvalOut->AsString(this);
  if (FEvalFlags.Contains(efError)) return;
  if (text != FSourceText) {
    FItem = FindAttributeFor(this, text);
    FSourceText = text;
    if (FItem != nullptr) {
      FOwner->METAInfo.AddTableItemDependency(FItem, this);
      if (FItem->Table() != FOwner->FTables.front()) {
        AddError(efConstructError, "Attribute in the wrong table.");
        return;
      }
    }
  }
  if (FItem == nullptr) {
    FParams[0]->AddError(efAttributeUnknown, "Attribute unknown: " + text + ".");
    return;
  }
  if (node.TreeLevel == nullptr || node.TreeLevel->Down != nullptr || node.NodeIndex < 0 ||
      static_cast<uint64_t>(node.NodeIndex) >= node.TreeLevel->NRecord.size()) {
    AddError(efConstructError, "Use 'Attr' is only allowed on record level.");
    return;
  }
  SetValueOfRecord(node.TreeLevel->NRecord[static_cast<uint64_t>(node.NodeIndex)].Index);
}

void TKivFunc_Attr::SetValueOfRecord(int32_t record) {
  if (record < 0) {
    FEvalOut->Clear();
    FEvalOut->Code = KivCodeNull;
    return;
  }
  const int32_t valueIndex = FItem->ValueIndexOfRecord(record);
  if (FEvalOut->DataType == adtSpecialValue) {
    FEvalOut->Code = valueIndex;
    return;
  }
  // The holder's kind may come from a cast: the value is read in that kind.
  if (FEvalOut->DataType == adtString) {
    std::string text = EscapeForOutput(FItem->ValueToString(valueIndex, StandardFormatSettings));
    FEvalOut->SetStringMove(text, this);
    FEvalOut->Code = valueIndex;
    return;
  }
  const double x = FItem->NumericValue(valueIndex);
  // The code first: only a number out of an integer's range changes it afterwards.
  FEvalOut->Code = valueIndex;
  switch (FEvalOut->DataType.ToInt()) {
    case adtInteger:
      FEvalOut->SetNumber(x, this);
      break;
    case adtDouble:
      FEvalOut->SetDouble(x, this);
      break;
    case adtDateTime:
      FEvalOut->SetDateTime(x, this);
      break;
    case adtDate:
      FEvalOut->SetDate(x, this);
      break;
    case adtTime:
      FEvalOut->SetTime(x, this);
      break;
    case adtDuration:
      FEvalOut->SetDuration(x, this);
      break;
    case adtCurrency:
      FEvalOut->SetCurrency(x, this);
      break;
    case adtPercentage:
      FEvalOut->SetPercentage(x, this);
      break;
    case adtBoolean:
      FEvalOut->SetBoolean(x != 0, this);
      break;
    default:
      LU_ASSERT_MSG(false, "attr: a result holder of an attribute data type");
  }
}

}  // namespace DudizezAzevoz
