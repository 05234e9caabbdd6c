// The default value of a control, evaluated as the kinds read it.
#include "DateUtils.h"
#include "controls/UTableItemControl.h"
#include "model/UDashboardItemOrSettings.h"
#include "model/UDisplaySettings.h"
#include "model/UModelSettings.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKiv.h"
#include "ukiv/values/UKivVar.h"
#include "views/UTreeLevel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

// The standard text form, whose date and time formats write every date (empty formats write none).
const TDisplaySettings& DefaultTextSettings() {
  static const TDisplaySettings settings = [] {
    TDisplaySettings standard;
    standard.Format = StandardFormatSettings;
    return standard;
  }();
  return settings;
}

// A date as the date picker reads its default: in the standard short date format; a value that is no
// date gives the empty text. A check box takes the value's text.
std::string SingleDefaultText(std::string_view kindTypeName, const TKivVar& value) {
  if (kindTypeName != "LUDatePicker") return value.ToText(DefaultTextSettings());
  const double date = value.AsDouble(nullptr);
  if (!std::isfinite(date)) return "";
  return FormatDateTime(date, StandardFormatSettings.DateFormat, StandardFormatSettings.LanguageOrDefault());
}

void AddMessages(const TKivMessageList& list, std::vector<std::string>& messages) {
  for (const TKivMessage& message : list) messages.push_back(message.Text);
}

// The root node of a tree made for one evaluation, over every record of the table: a default that reads
// records reads the whole table, where a node for no record would have none.
class TRootOverTable {
 public:
  explicit TRootOverTable(TTable* table) {
    const int32_t count = table != nullptr ? std::max(table->DataCount(), 0) : 0;
    std::vector<int32_t> records(static_cast<size_t>(count));
    std::iota(records.begin(), records.end(), 0);
    FRecords = TTreeLevel::OfRecords(records);
    FRecords->NParent = TMemoryMappedFileArray<int32_t>(std::vector<int32_t>(static_cast<size_t>(count), 0));
    FRoot = TTreeLevel::OfRecords({-1});
    FRoot->NChildCount = TMemoryMappedFileArray<int32_t>(std::vector<int32_t>{count});
    FRoot->NFirstChild = TMemoryMappedFileArray<int32_t>(std::vector<int32_t>{0});
    FRoot->NLeafCount = TMemoryMappedFileArray<int32_t>(std::vector<int32_t>{count});
    FRoot->NValueIndex = TMemoryMappedFileArray<TValueIndex>(std::vector<TValueIndex>{0});
    FRoot->Table = FRecords->Table = table;
    FRoot->Down = FRecords.get();
    FRecords->Up = FRoot.get();
    FRecords->Depth = 1;
    FRoot->Bottom = FRecords->Bottom = FRecords.get();
  }

  const TTreeLevel* Level() const { return FRoot.get(); }
  TTreeMapNodeConst Node() const { return FRoot->Node(0); }

 private:
  std::unique_ptr<TTreeLevel> FRecords;
  std::unique_ptr<TTreeLevel> FRoot;
};

}  // namespace

TDefaultValues TTableItemControl::GetDefaultValues(std::string_view kindTypeName,
                                                   const TDependencyCallback& deps) const {
  TDefaultValues result;
  if (FDefaultValue.IsEmpty()) return result;
  TTable* table = Table();
  TMultiDataSet* dataSet = table != nullptr ? table->MultiDataSet : nullptr;
  const IModelSettings* contextSettings = table != nullptr ? table->ModelSettings() : nullptr;
  const TFormatSettings* format = contextSettings != nullptr ? &contextSettings->ApplicationDisplaySettings().Format
                                                             : &DefaultTextSettings().Format;
  const std::vector<TTable*> tables{table};
  TKiv kiv(FDefaultValue, TDashboardItemOrSettings(), format, dataSet, table != nullptr ? &tables : nullptr, nullptr,
           TExprOptions(), DefaultLoadSave());
  const TRootOverTable root(table);
  if (kiv.Errors.empty()) kiv.DetermineTypes(root.Level());
  if (kiv.Errors.empty() && (kindTypeName == "LUDatePicker" || kindTypeName == "LUCheckBox")) {
    // These kinds hold one value: the expression is evaluated once.
    kiv.EvaluateAtNode(root.Node(), false, &deps, TKivEvalFWFlags{ffLoopReset});
    if (kiv.Errors.empty() && kiv.FEvalOut) result.Texts.push_back(SingleDefaultText(kindTypeName, *kiv.FEvalOut));
  } else if (kiv.Errors.empty()) {
    // An edit box shows what was typed; the other kinds select special values by their texts.
    const bool specialTexts = kindTypeName != "LUEditBox";
    TKivEvalFWFlags flags{ffLoopReset};
    for (;;) {
      kiv.EvaluateAtNode(root.Node(), false, &deps, flags);
      flags = {};
      const TKivResultContent content = kiv.FResultContent;
      if ((content == rcScalar || content == rcElement || content == rcLast) && kiv.Errors.empty() && kiv.FEvalOut) {
        const int32_t code = kiv.FEvalOut->Code;
        result.Texts.push_back(specialTexts && code < 0 ? ValueIndexToString(code, deps)
                                                        : kiv.FEvalOut->ToText(DefaultTextSettings()));
      }
      if (content != rcElement || !kiv.Errors.empty()) break;
    }
  }
  AddMessages(kiv.Errors, result.Errors);
  AddMessages(kiv.Messages, result.Warnings);
  return result;
}

}  // namespace DudizezAzevoz
