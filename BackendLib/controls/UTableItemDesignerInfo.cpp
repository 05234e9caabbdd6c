// What the designer is told of a table item besides its description: the flags of its kind and the
// design warnings, most of which concern controls and the expressions they hold.

#include "attributes/UAttributeAggregate.h"
#include "attributes/UAttributeExpression.h"
#include "attributes/UAttributeLookup.h"
#include "controls/UControlButton.h"
#include "controls/UControlCheckBox.h"
#include "controls/UControlEditBox.h"
#include "controls/UControlSelector.h"
#include "controls/UFilterDatePicker.h"
#include "controls/UFilterShowMultiple.h"
#include "controls/UTableItemControl.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableSystem.h"
#include "json/UJSONBuilder.h"
#include "model/UActionItem.h"
#include "tableitems/UTableItem.h"
#include "tableitems/UTableItemGhost.h"
#include "tableitems/UTableItemMetric.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKivTokens.h"
#include "views/UView.h"
#include "views/UViewSettings.h"

#include <set>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace DudizezAzevoz {
namespace {

// An expression names an item by its UID text followed by ESC.
bool ExpressionNamesItem(const TExpressionString& expression, const TUID& uid) {
  // The test is a plain text search, so the expression is neither parsed nor initialized for it.
  // Requiring the escape right after the UID text keeps the same UID standing elsewhere as
  // ordinary text from counting as a reference.
  return !expression.IsEmpty() && expression.Text().find(uid.ToString() + KivEscape) != std::string::npos;
}

// The item a control reference designates, as the control it stands for; none for anything else.
TTableItemControl* ResolveControl(const TTable* table, const TUID& uid) {
  // A missing table, a table outside a data set, an unknown UID and an item that is no control all
  // end in null, so callers need a single test.
  TMultiDataSet* dataSet = table ? table->MultiDataSet : nullptr;
  TTableItem* item = dataSet ? dataSet->GetAttributeByUIDNoCreate(uid) : nullptr;
  return item ? item->AsTableItemControl() : nullptr;
}

}  // namespace

// The flags look at the item in three ways: as it is, resolved, and through its union branch. An
// item that merely resolves to a control therefore reports isfilter true but iscontrol false. A
// brief description ends after "proper"; the keys behind that point are sent in the full form
// only.
void TTableItem::AddInfoToJSON(TJSONObject& object, bool brief) {
  TTableItem* resolved = ResolvedItem();
  // Both resolutions may give null. Falling back to the item itself lets the code below
  // dereference the two pointers without further tests.
  if (!resolved) resolved = this;
  // A union attribute reports the class of its branches.
  const TTableItem* branch = ResolveForTable(boResolveUnionAttributes, nullptr);
  if (!branch) branch = this;
  object.Add("type", "attribute");
  object.Add("subtype", branch->TypeName());
  object.Add("typename", TypeName());
  TJSONObject data;
  data.Add("isfilter", dynamic_cast<const TTableItemControl*>(resolved) != nullptr);
  data.Add("isaction", dynamic_cast<const IActionItem*>(resolved) != nullptr);
  data.Add("ismetric", dynamic_cast<const TTableItemMetric*>(resolved) != nullptr);
  data.Add("iscontrol", dynamic_cast<const TTableItemControl*>(this) != nullptr);
  data.Add("isunion", resolved->Typeid == attUnion);
  auto* expression = dynamic_cast<TAttributeExpression*>(this);
  // False whenever the cast failed, so the && further down also keeps InvariantHolds from being
  // called on a null expression.
  const bool invariant = expression != nullptr && expression->InvariantType() != itNone;
  data.Add("isinvariant", invariant);
  // A description never initialises: an invariant not computed yet counts as holding.
  data.Add("invariantsucces", invariant && expression->InvariantHolds(false));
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
  // The exact type is compared, so classes derived from TAttributeDatasource get no
  // datasourcename, as they would with a dynamic_cast.
  if (typeid(*this) == typeid(TAttributeDatasource))
    object.Add("datasourcename", static_cast<const TAttributeDatasource&>(*this).FInputDataAttribute);
  // The key is left out for an item that is uninitialized or failed fatally; describing an item
  // must not start its initialization.
  if (Initialized() && !HasFatalErrorsInit()) object.Add("datatype", DataType().ToInt());
  // Taken from the resolved item, so an item standing for a control reports the attribute of that
  // control.
  if (const auto* control = dynamic_cast<const TTableItemControl*>(resolved))
    object.Add("attributename", control->FAttributeName.UID);
}

// Each finding goes to the callback as an issue of its own, and one item can raise several.
// Temporary and hidden items report nothing. Checks for items that are no controls have to stand
// before the early return in the middle, since the rest runs for controls only.
void TTableItem::ReportWarnings(const TApplicationIssueCallback& callback) {
  if (TempAttributeFor != taNone || FAvailability == aaHidden) return;
  // Builds a fresh issue per call, so nothing carries over between warnings. The path is table
  // name, dot, list name; without a table it begins with the dot.
  const auto warn = [&](std::string message, TApplicationIssueType type) {
    TApplicationIssue issue;
    issue.ItemRef.Add("itemid", FUID);
    issue.ItemRef.Add("itemtype", "attribute");
    issue.ItemRef.GetJSON();
    issue.AlternateRef.GetJSON();
    issue.ItemPath = (FTable ? FTable->FName : std::string()) + "." + ListName();
    issue.Message = std::move(message);
    issue.Type = type;
    callback(issue);
  };

  if (const auto* aggregate = dynamic_cast<const TAttributeAggregate*>(this);
      aggregate && aggregate->GetViewForTree() != nullptr) {
    for (const TControlRef& ref : aggregate->GetViewForTree()->Settings.ActiveFiltersList) {
      // dynamic_cast passes null through, so an unresolved reference and a control of another kind
      // are skipped by the same test.
      const auto* filter = dynamic_cast<const TFilterShowMultiple*>(ResolveControl(FTable, ref.UID));
      if (filter && filter->FReadOnly)
        warn("Aggregate is filtered by read-only filter " + filter->ListName(), pmGenericWarning);
    }
  }

  if (typeid(*this) == typeid(TAttributeDatasource)) {
    const auto& source = static_cast<const TAttributeDatasource&>(*this);
    if (source.FFormatSettings.AutoDetect)
      warn("Auto-detecting format settings on each initialization is deprecated.", pmDeprecated);
    if (ExpressionNamesItem(source.FAnonymizeExpression, FUID))
      warn("In anonymization expressions 'selfattribute' or 'value' should be used instead of the attribute's name.",
           pmDeprecated);
    // All three conditions must hold. The cast also gives null for a missing table, which is why
    // system is tested before its flag is read.
    if (const auto* system = dynamic_cast<const TTableSystem*>(FTable);
        source.FInputDataAttribute == "ProjectCode" && system && system->FLiveData)
      warn("<ProjectCode> as 'name in datasource' is deprecated for live tables, use <ActiveApplicationCode> instead. "
           "(It may be needed to reload the data for '" +
               FTable->FName + "' first.)",
           pmDeprecated);
  }

  if (const auto* lookup = dynamic_cast<const TAttributeLookup*>(this)) {
    // insert reports false for a UID already present, so there is one warning per repetition: the
    // list A, B, A, A warns twice.
    std::set<TUID> seen;
    for (const TTableItemRef& ref : lookup->OriginalAttributeNames)
      if (!seen.insert(ref.UID).second) warn("Duplicate UID's in lookup attribute list", pmExpressionError);
  }

  if (typeid(*this) == typeid(TTableItemGhost)) warn("Ghost.", pmGenericWarning);

  auto* control = dynamic_cast<TTableItemControl*>(this);
  if (!control) return;
  const auto* showMultiple = dynamic_cast<const TFilterShowMultiple*>(control);
  if (showMultiple && control->FLevelFilter)
    warn("'Hide NULL attributes' is deprecated for filters. You should change this filter to a selector.",
         pmDeprecated);
  // Holds the references that resolved; the count of defaults below runs over these, while its
  // target is taken from the full reference list.
  std::vector<TTableItemControl*> linked;
  for (const TControlRef& ref : control->FLinkedFilters) {
    TTableItemControl* other = ResolveControl(FTable, ref.UID);
    if (!other) continue;
    linked.push_back(other);
    // A link has to be recorded on both sides. Here the other control's own list is searched for
    // this item's UID, and one match is enough.
    bool linksBack = false;
    for (const TControlRef& back : other->FLinkedFilters) linksBack = linksBack || back.UID == FUID;
    if (!linksBack)
      warn("Linked controls list contains control which doesn't link back: " + other->LogName(),
           pmControlMismatchedDefaultValues);
  }
  // Entries that no longer resolve still count as controls without a default.
  size_t withDefault = control->FDefaultValue.IsEmpty() ? 0 : 1;
  for (const TTableItemControl* other : linked) withDefault += other->FDefaultValue.IsEmpty() ? 0 : 1;
  // The control itself is counted too, hence the + 1. With two linked controls the full count is
  // 3: 0 or 3 defaults pass, 1 or 2 warn.
  if (withDefault != 0 && withDefault != control->FLinkedFilters.size() + 1)
    warn("Only some of the linked controls have a default value expression, this should be all or none.",
         pmControlMismatchedDefaultValues);
  if (ExpressionNamesItem(control->FFilterExpression, FUID))
    warn("In control expressions 'selfcontrol' should be used instead of the control's name.", pmDeprecated);
  // These kinds need no attribute, nor does a filter that takes its values from the chart's colours.
  const bool needsNoAttribute =
      dynamic_cast<const TControlButton*>(control) || dynamic_cast<const TControlCheckBox*>(control) ||
      dynamic_cast<const TControlEditBox*>(control) || dynamic_cast<const TControlSelector*>(control) ||
      dynamic_cast<const TFilterDatePicker*>(control) || (showMultiple && showMultiple->FViewColorAttribute);
  // Warns only when all sources of values are missing: no values expression, no attribute found,
  // and a kind that cannot do without one.
  if (control->FValuesExpression.IsEmpty() && !control->FindFilterAttribute() && !needsNoAttribute)
    warn("Control has no valid attribute.", pmFilterError);
}

}  // namespace DudizezAzevoz
