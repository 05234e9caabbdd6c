// What the designer sees of a table item: its description, value samples, search and design warnings.

#include "UTextHelpers.h"
#include "controls/UTableItemControl.h"
#include "json/UJSONBuilder.h"
#include "model/UDependencyCallback.h"
#include "model/UModelContext.h"
#include "tableitems/UTableItem.h"
#include "tableitems/UTableItemAction.h"
#include "tableitems/UTableItemGhost.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKivTokens.h"

#include <typeinfo>
#include <vector>

namespace DudizezAzevoz {
namespace {

constexpr size_t MaxValueSamples = 5;

// An expression names an item by its UID text followed by ESC.
bool ExpressionNamesItem(const TExpressionString& expression, const TUID& uid) {
  return !expression.IsEmpty() && expression.Text().find(uid.ToString() + KivEscape) != std::string::npos;
}

// The item a control reference designates, as the control it stands for; none for anything else.
TTableItemControl* ResolveControl(const TTable* table, const TUID& uid) {
  TMultiDataSet* dataSet = table ? table->MultiDataSet : nullptr;
  TTableItem* item = dataSet ? dataSet->GetAttributeByUIDNoCreate(uid) : nullptr;
  return item ? item->AsTableItemControl() : nullptr;
}

}  // namespace

void TTableItem::AddInfoToJSON(TJSONObject& object, bool brief) {
  TTableItem* resolved = ResolvedItem();
  if (!resolved) resolved = this;
  // A union attribute reports the class of its branches.
  const TTableItem* branch = ResolveForTable(boResolveUnionAttributes, nullptr);
  if (!branch) branch = this;
  object.Add("type", "attribute");
  object.Add("subtype", branch->TypeName());
  object.Add("typename", TypeName());
  TJSONObject data;
  data.Add("isfilter", dynamic_cast<const TTableItemControl*>(resolved) != nullptr);
  data.Add("isaction", dynamic_cast<const TTableItemAction*>(resolved) != nullptr);
  data.Add("ismetric", resolved->AsMetric() != nullptr);
  data.Add("iscontrol", dynamic_cast<const TTableItemControl*>(this) != nullptr);
  data.Add("isunion", resolved->Typeid == attUnion);
  // Expression attributes carry no invariant kind yet: none is an invariant.
  data.Add("isinvariant", false);
  data.Add("invariantsucces", false);
  object.AddObject("data", data);
  object.Add("proper", IsValid());
  if (brief) return;
  object.Add("name", FullDisplayName());
  object.Add("shortname", std::string(ShortName()));
  object.AddObject("displayname", ApplicationStringToJSON(DisplayName()));
  object.Add("haslinkednames", resolved->FLinkedName);
  object.Add("itemid", FUID);
  object.Add("attributeid", FUID);
  object.Add("displaynameunique", !FDisplayNameNotUnique);
  object.Add("private", FAvailability == aaPrivate);
  object.Add("hidden", FAvailability == aaHidden);
  object.Add("hasVisibleExpression", !resolved->FVisibleExpression.IsEmpty());
  object.Add("initialized", Initialized());
  if (Initialized() && !HasFatalErrorsInit()) object.Add("datatype", DataType().ToInt());
  if (const auto* control = dynamic_cast<const TTableItemControl*>(resolved))
    object.Add("attributename", control->AttributeName.UID);
}

TJSONObject TTableItem::InfoToJSON() {
  TJSONObject object;
  AddInfoToJSON(object, false);
  return object;
}

TJSONArray TTableItem::ValueSamplesJSON(bool allowInitialize, const std::string& searchText) {
  TJSONArray samples;
  if (!Initialized()) {
    if (allowInitialize) {
      EnsureInitialized();
    } else {
      // Only what the data cache holds; a computation here could take as long as the request allows.
      LoadFromDataCache(2);
      if (!Initialized()) {
        samples.Add("'uninitialized");
        return samples;
      }
    }
  }

  const int32_t count = UniqueValueCount();
  if (DataType() != adtString) {
    if (count == 1) {
      samples.Add(ValueToDisplayString(0, FComputedDisplaySettings));
    } else if (count > 1) {
      samples.Add(ValueToDisplayString(0, FComputedDisplaySettings) + " - " +
                  ValueToDisplayString(count - 1, FComputedDisplaySettings));
    }
    return samples;
  }

  size_t taken = 0;
  // Matching texts first; without a search text every text matches and one pass suffices.
  const auto collect = [&](bool matching) {
    for (TValueIndex v = 0; v < count && taken < MaxValueSamples; ++v) {
      if (UniqueValueFrequency(v) <= 0) continue;
      std::string text = ValueToDisplayString(v, FComputedDisplaySettings);
      if (Trim(text).empty()) continue;
      if (!searchText.empty() && ContainsText(text, searchText) != matching) continue;
      samples.Add(text);
      ++taken;
    }
  };
  collect(true);
  if (!searchText.empty()) collect(false);
  return samples;
}

std::string TTableItem::ListNameWithTable(bool withTable) const {
  return withTable && FTable ? FTable->FName + ": " + ListName() : ListName();
}

bool TTableItem::MatchesSearchText(const std::string& searchText, const TDependencyCallback& callback) {
  IModelContext* context = FTable ? FTable->ModelContext() : nullptr;
  LU_ASSERT_MSG(context && context->Core(), "Searching items needs the application and its core");
  if (ContainsText(context->TranslateForEndUser(DisplayName(), callback), searchText)) return true;
  if (DataType() != adtString) return false;
  EnsureInitialized();
  const int32_t count = UniqueValueCount();
  for (TValueIndex v = 0; v < count; ++v) {
    if (ContainsText(ValueToDisplayString(v, FComputedDisplaySettings), searchText)) return true;
  }
  return false;
}

void TTableItem::ReportWarnings(const TApplicationIssueCallback& callback) {
  if (TempAttributeFor != taNone || FAvailability == aaHidden) return;
  const auto warn = [&](std::string message, TApplicationIssueType type) {
    TApplicationIssue issue;
    issue.ItemRef.Add("itemid", FUID);
    issue.ItemRef.Add("itemtype", "attribute");
    issue.ItemRef.GetJSON();
    issue.AlternateRef.GetJSON();
    issue.ItemPath = (FTable ? FTable->FName : std::string()) + "." + ListName();
    issue.Message = std::move(message);
    issue.IssueType = type;
    callback(issue);
  };

  if (typeid(*this) == typeid(TTableItemGhost)) warn("Ghost.", pmGenericWarning);

  auto* control = dynamic_cast<TTableItemControl*>(this);
  if (!control) return;
  std::vector<TTableItemControl*> linked;
  for (const TControlRef& ref : control->LinkedFilters) {
    TTableItemControl* other = ResolveControl(FTable, ref.UID);
    if (!other) continue;
    linked.push_back(other);
    bool linksBack = false;
    for (const TControlRef& back : other->LinkedFilters) linksBack = linksBack || back.UID == FUID;
    if (!linksBack)
      warn("Linked controls list contains control which doesn't link back: " + other->LogName(),
           pmControlMismatchedDefaultValues);
  }
  // Entries that no longer resolve still count as controls without a default.
  size_t withDefault = control->DefaultValue.IsEmpty() ? 0 : 1;
  for (const TTableItemControl* other : linked) withDefault += other->DefaultValue.IsEmpty() ? 0 : 1;
  if (withDefault != 0 && withDefault != control->LinkedFilters.size() + 1)
    warn("Only some of the linked controls have a default value expression, this should be all or none.",
         pmControlMismatchedDefaultValues);
  if (ExpressionNamesItem(control->FilterExpression, FUID))
    warn("In control expressions 'selfcontrol' should be used instead of the control's name.", pmDeprecated);
  if (control->ValuesExpression.IsEmpty() && !control->FindFilterAttribute())
    warn("Control has no valid attribute.", pmFilterError);
}

}  // namespace DudizezAzevoz
