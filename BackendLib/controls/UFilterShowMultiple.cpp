/*
 * Builds the list of values that a multiple-value filter shows and translates between positions in
 * it, value indexes and texts. UpdateValuesSet combines the filter's attribute, the visibility
 * left by other filters, the selection and the sort order into FValuesSet. ValueIndexAtPosition,
 * HandleValueArrayFromClient and SearchValuesJSON then read that list, so a position from the
 * viewer has a meaning only against the list it was shown. A separate companion,
 * TAvailableValuesShowMultiple, computes a list that depends on neither the selection nor other
 * filters. For a view's colour attribute, the control also makes a temporary clone bound to that
 * attribute and finds it again by UID.
 */
#include "controls/UFilterShowMultiple.h"

#include "UAssert.h"
#include "attributes/UAttributeMap.h"
#include "attributes/clustering/UCluster.h"
#include "attributes/clustering/UClusterEngine.h"
#include "controls/UTableItemAvailableValues.h"
#include "controls/UUserFilterSettings.h"
#include "json/UJSONBuilder.h"
#include "lu/assert_cast.h"
#include "lu/exception.h"
#include "model/UDependencyCallback.h"
#include "model/UModelSettings.h"
#include "model/UValueLookups.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "tables/UTableModelContext.h"
#include "text/UStringRoutines.h"

#include <StringConvert.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <memory>
#include <numeric>
#include <string_view>

namespace DudizezAzevoz {

namespace {

// Value index v of the per-value working arrays is kept at v + 4.
constexpr int32_t Specials = 4;

// Needs v >= -4, as nothing is checked: a smaller index would wrap to a huge unsigned position.
// Index -4 gives slot 0 and index 0 gives slot 4.
size_t Slot(TValueIndex v) { return static_cast<size_t>(v + Specials); }

// The flag of a value index in a visible-values array; false outside it.
bool FlagOf(const TValueIndexedMemoryMappedFileArray<bool_t>& flags, TValueIndex v) {
  const int64_t position = int64_t{v} + Specials;
  return position >= 0 && static_cast<uint64_t>(position) < flags.size() &&
         flags.data()[static_cast<uint64_t>(position)] != 0;
}

// Whether text holds the search text, ASCII letters compared without their case.
bool ContainsIgnoringCase(std::string_view text, std::string_view search) {
  // std::tolower is undefined for negative values other than EOF, so a char goes through unsigned
  // char first; bytes of non-ASCII text may be negative as plain char.
  const auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  return std::search(text.begin(), text.end(), search.begin(), search.end(),
                     [&](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

}  // namespace

void TAvailableValuesShowMultiple::TOutput::tofromStream(const TLoadSave& ToFrom, TStream& stream) {
  ToFrom.tofromArray(stream, ValueIndexes);
}

TAvailableValuesShowMultiple::TAvailableValuesShowMultiple(TTable* table) : TWithOutput(table) {}

// With an attribute the result is its shown value indexes in ascending order, then the empty and
// the error index if records hold them and FHideNULL is off. With 3 values and some empty records
// that is 0, 1, 2, ControlEmptyValueIndex. With a values expression it is 0 to Count - 1, and with
// neither it stays empty.
void TAvailableValuesShowMultiple::InitializeImpl() {
  const TDependencyCallback deps = RegisterDependencyCallback();
  TFilterShowMultiple* control = BasedOnTableItem(deps);
  TTableItemAvailableValues* available = control->GetAvailableValuesItem(deps);
  std::vector<int32_t> values;
  if (!control->InputIsExpression()) {
    if (TTableItem* attribute = control->GetFilterAttribute(deps); attribute != nullptr) {
      const int32_t count = attribute->UniqueValueCount();
      for (TValueIndex i = 0; i < count; ++i) {
        if (control->IsValueIndexShown(i, deps)) values.push_back(i);
      }
      if (!control->FHideNULL) {
        if (attribute->UniqueValueFrequency(ControlEmptyValueIndex) > 0) values.push_back(ControlEmptyValueIndex);
        if (attribute->UniqueValueFrequency(ControlErrorValueIndex) > 0) values.push_back(ControlErrorValueIndex);
      }
    }
  } else {
    // A negative count is raised to 0 before the cast, which would otherwise ask for an enormous
    // vector.
    values.resize(static_cast<size_t>(std::max(available->TypedInitializedOutput()->Count, 0)));
    std::iota(values.begin(), values.end(), 0);
  }
  TypedEditableOutput()->ValueIndexes = TMemoryMappedFileArray<int32_t>(std::move(values));
  SetComputedDisplaySettings(TableModelSettings(Table()).ApplicationDisplaySettings().OverrideWith(FDisplaySettings));
}

TFilterShowMultiple::TFilterShowMultiple(TTable* table, TExprScalarList scalarOrList)
    : TFilterGrayValues(table, scalarOrList.ToInt()) {
  FUnavailableHidden = uhGrayUnavailable;
}

// FColorValues makes the output hash count as not deterministic, whatever the base class answers.
bool TFilterShowMultiple::HasDeterministicOutputHash() {
  return TFilterGrayValues::HasDeterministicOutputHash() && !FColorValues;
}

// The handling of unavailable values is taken from any TFilterGrayValues source, the rest from a
// source of this class. Display options such as FHideNULL are copied in AssignProperties, so a new
// field has to be placed in the method that suits it.
void TFilterShowMultiple::Assign(const TTableItem& source, bool copyUID) {
  TFilterGrayValues::Assign(source, copyUID);
  if (const auto* gray = dynamic_cast<const TFilterGrayValues*>(&source)) FUnavailableHidden = gray->FUnavailableHidden;
  if (const auto* other = dynamic_cast<const TFilterShowMultiple*>(&source)) {
    FViewColorAttribute = other->FViewColorAttribute;
    FReadOnly = other->FReadOnly;
    FValuesSet = other->FValuesSet;
    FValuesSetCount = other->FValuesSetCount;
  }
}

void TFilterShowMultiple::AssignProperties(const TTableItem& source) {
  TFilterGrayValues::AssignProperties(source);
  if (const auto* other = dynamic_cast<const TFilterShowMultiple*>(&source)) {
    FHideNULL = other->FHideNULL;
    FCustomAllValue = other->FCustomAllValue;
    FShowSelectedonTop = other->FShowSelectedonTop;
    FColorValues = other->FColorValues;
  }
}

std::vector<TCachedTableItemReferenceInvalidator> TFilterShowMultiple::GetCachedTableItemReferences() {
  std::vector<TCachedTableItemReferenceInvalidator> references = TFilterGrayValues::GetCachedTableItemReferences();
  references.emplace_back(&FAvailableValuesShowMultiple);
  return references;
}

void TFilterShowMultiple::tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) {
  TFilterGrayValues::tofromXML(ToFrom, node);
  if (ToFrom.isSaving() || ToFrom.includesMajor(MajorFilterHideNULL)) {
    ToFrom.tofromBool(node, FHideNULL, "HideNULL", true);
  } else {
    // Older documents said the opposite.
    bool showEmpty = false;
    // An older document without "ShowEmpty" reads false here and so gets FHideNULL = true, the
    // same as the default of the newer property.
    ToFrom.tofromBool(node, showEmpty, "ShowEmpty", false);
    FHideNULL = !showEmpty;
  }
  ToFrom.tofromBool(node, FShowSelectedonTop, "ShowSelectedonTop", false);
  ToFrom.tofromBool(node, FColorValues, "ColorValues", false);
  ToFrom.tofromBool(node, FViewColorAttribute, "ViewColorAttribute", false);
  ToFrom.tofromBool(node, FReadOnly, "ReadOnly", false);
  ToFrom.tofromDisplayText(node, FCustomAllValue, "CustomAllValue", "");
  // A control on a view's colour attribute takes its attribute from the view, never from the document.
  if (ToFrom.isLoading() && FViewColorAttribute) SetAttribute(TTableItemRef());
}

// Returns null unless this control is meant for a view's colour attribute and that attribute is in
// a table. The clone gets its own temporary UID and its attribute before the attribute's table
// takes ownership. After the move, only the pointer returned by the table may be used.
TTableItemControl* TFilterShowMultiple::ColorFilterFor(TTableItem& colourAttribute) {
  if (!FViewColorAttribute || colourAttribute.Table() == nullptr) return nullptr;
  std::unique_ptr<TTableItem> clone = CreateNewOfSameType(false);
  clone->SetUID(TUID::TempId());
  clone->SetDisplayName(colourAttribute.DisplayName());
  clone->TempAttributeFor = taColorFilter;
  lu::assert_cast<TTableItemControl>(clone.get())->SetAttribute(TTableItemRef{{colourAttribute.UID(), ""}});
  auto* kept =
      lu::assert_cast<TTableItemControl>(colourAttribute.Table()->AddCacheableTemporaryTableItem(std::move(clone)));
  FColorFilterControl = TControlRef{kept->UID(), ""};
  return kept;
}

// The clone is looked up by its UID on each call instead of being kept as a pointer, so a clone
// that can no longer be found gives null, not a dangling pointer.
TTableItemControl* TFilterShowMultiple::GetLinkedFilter() const {
  if (FColorFilterControl.UID.empty() || Table() == nullptr || Table()->MultiDataSet == nullptr) return nullptr;
  TTableItem* item = Table()->MultiDataSet->GetAttributeByUIDNoCreate(FColorFilterControl.UID);
  return item ? item->AsControl() : nullptr;
}

std::string TFilterShowMultiple::DisplayName() const {
  // Reads the cached attribute and does not initialize the control, so asking for a name starts no
  // computation. Until the attribute is known, the base class's name is used.
  if (FViewColorAttribute && Initialized() && FCachedFilterAttribute != nullptr)
    return FCachedFilterAttribute->DisplayName();
  return TFilterGrayValues::DisplayName();
}

bool TFilterShowMultiple::IsValueIndexShown(TValueIndex valueIndex) const {
  return IsValueIndexShown(valueIndex, NoDependencyTracking);
}

// Hides a value in one case: in a level filter, the first string of the value's cluster names an
// attribute of the table that has no unique values. Wherever a link in that chain is missing, the
// value is shown. If cluster 2 starts with "City" and the attribute "City" has 0 unique values,
// index 2 is hidden; with 1 or more it is shown.
bool TFilterShowMultiple::IsValueIndexShown(TValueIndex valueIndex, const TDependencyCallback& deps) const {
  if (!FLevelFilter || valueIndex < 0) return true;
  const auto* map = dynamic_cast<const TAttributeMap*>(GetFilterAttribute(deps));
  if (map == nullptr) return true;
  TClusterEngine& engine = map->ClusterEngine();
  if (valueIndex >= engine.ClusterCount()) return true;
  const auto* strings = dynamic_cast<const TStringsTypeCluster*>(engine.Clusters(valueIndex));
  if (strings == nullptr || strings->FUniqueStringsInCluster.Count() == 0) return true;
  const std::string& name = strings->FUniqueStringsInCluster[0];
  if (name.empty() || Table() == nullptr) return true;
  const int32_t index = Table()->IndexOfAttributeName(afUser, name);
  if (index < 0) return true;
  // A level whose attribute is hidden is shown without its values being counted.
  const TTableItem* level = Table()->AttributeAt(index);
  if (level == nullptr || level->Availability() == aaHidden) return true;
  return level->UniqueValueCount() > 0;
}

TUserFilterSettings TFilterShowMultiple::GetUserFilterSettings() const {
  TUserFilterSettings settings = TFilterGrayValues::GetUserFilterSettings();
  settings.ReadOnly = FReadOnly;
  return settings;
}

TJSONObject TFilterShowMultiple::WriteJSON(const TDependencyCallback& deps) {
  TJSONObject json = TFilterGrayValues::WriteJSON(deps);
  if (FindFilterAttribute() != nullptr || !FValuesExpression.IsEmpty()) json.Add("valuesset", true);
  return json;
}

bool TFilterShowMultiple::IsChangedControl() const {
  const TTable* table = Table();
  return table != nullptr && table->MultiDataSet != nullptr &&
         table->MultiDataSet->ChangedControl == static_cast<const TTableItem*>(this);
}

// Rebuilds FValuesSet. A values expression simply gives 0 to n - 1. For an attribute, the values
// to show are first marked in arrays by slot, then taken out in display order by several passes,
// so that preferred groups come first. Nothing here registers a dependency; the caller has to
// decide when the list is out of date.
void TFilterShowMultiple::UpdateValuesSet() {
  const TDependencyCallback& deps = NoDependencyTracking;
  if (!FValuesExpression.IsEmpty()) {
    const int32_t n = std::max(GetAvailableValuesItem(deps)->TypedInitializedOutput()->Count, 0);
    FValuesSet.resize(static_cast<size_t>(n));
    std::iota(FValuesSet.begin(), FValuesSet.end(), 0);
    FValuesSetCount = n;
    return;
  }
  TTableItem* attribute = GetFilterAttribute(deps);
  const TUniqueValuesVisible* visible = attribute != nullptr ? &GetUniqueValuesVisible(deps) : nullptr;
  // Without an attribute or visibility data there is nothing to judge values by, so the list
  // becomes empty.
  if (visible == nullptr || visible->AfterRootFilter.size() == 0) {
    FValuesSet.clear();
    FValuesSetCount = 0;
    return;
  }
  const int32_t count = attribute->UniqueValueCount();
  // The list the end user works in keeps its order during the request that changes it, unless it
  // holds values the attribute no longer has.
  if (IsChangedControl() && (FValuesSet.empty() || *std::max_element(FValuesSet.begin(), FValuesSet.end()) < count))
    return;
  const bool anySelected = HasAnySelectedValue(deps);
  // Changes the field itself, not a local copy, so for a combo box the option stays off after this
  // call and is saved that way.
  if (TypeName() == "LUComboBox") FShowSelectedonTop = false;
  const auto total = static_cast<uint64_t>(count) + Specials;
  // Both flag arrays must describe the same unique values as the attribute does now: 10 values
  // need 14 entries, four of them for the special indexes. Flags from another state would be read
  // for the wrong values.
  LU_ASSERT_MSG(visible->AfterOtherFilters.size() == total && visible->AfterRootFilter.size() == total,
                "The available values we are going to compute must match with the size of the visible unique "
                "values.");
  TTableItemSelectedValueIndexes* selectedIndexes = anySelected ? GetSelectedValueIndexes(deps) : nullptr;
  std::vector<uint8_t> selected(total, 0);
  std::vector<uint8_t> shown(total, 0);
  for (TValueIndex i = -Specials; i < count; ++i) {
    const bool isSelected = selectedIndexes != nullptr && selectedIndexes->IsValueIndexSelected(i);
    const bool rooted = FlagOf(visible->AfterRootFilter, i);
    // Ordinary values are always candidates. A special, negative index needs FHideNULL off, and
    // either records that hold it or, unless the mode is uhShowAll, a set flag after the root
    // filter.
    const bool candidate =
        i >= 0 ||
        (!FHideNULL && (attribute->UniqueValueFrequency(i) > 0 || (FUnavailableHidden != uhShowAll && rooted)));
    bool show = candidate && IsValueIndexShown(i, deps);
    if (FUnavailableHidden == uhInvisibleUnavailable && !FlagOf(visible->AfterOtherFilters, i)) show = false;
    selected[Slot(i)] = isSelected ? 1 : 0;
    // A selected value is listed even if the tests above ruled it out, so that the end user still
    // sees what is selected. An unselected value also has to pass the root filter.
    shown[Slot(i)] = ((show && rooted) || isSelected) ? 1 : 0;
  }
  const std::vector<TValueIndex> order = DisplayOrder(*attribute, deps);
  std::vector<TValueIndex> result;
  // Appends the marked values that meet the condition, in display order, and clears their marks. A
  // value therefore enters the list once, and later passes can use wider conditions without
  // excluding what was already taken.
  const auto pass = [&](auto meets) {
    for (const TValueIndex v : order) {
      if (shown[Slot(v)] != 0 && meets(v)) {
        result.push_back(v);
        shown[Slot(v)] = 0;
      }
    }
  };
  const auto isSelected = [&](TValueIndex v) { return selected[Slot(v)] != 0; };
  const auto available = [&](TValueIndex v) { return FlagOf(visible->AfterOtherFilters, v); };
  // Take the display order 0, 1, 2, 3 with all four marked, 3 selected, and 1 and 3 available.
  // Selected on top gives 3, then 1, then 0 and 2; without the option the list is 1, 3, 0, 2.
  if (FShowSelectedonTop && anySelected) {
    pass([&](TValueIndex v) { return isSelected(v) && available(v); });
    pass(isSelected);
  }
  pass(available);
  // In this mode an unavailable value was marked only for being selected, so the selected ones are
  // all that can be left after the available ones.
  if (FUnavailableHidden == uhInvisibleUnavailable) {
    pass(isSelected);
  } else {
    pass([](TValueIndex) { return true; });
  }
  FValuesSet = std::move(result);
  FValuesSetCount = static_cast<int32_t>(FValuesSet.size());
}

// Gives the order in which UpdateValuesSet visits the values, special indexes included. It is
// either the order of a sort item's numbers or the attribute's own sort order.
std::vector<TValueIndex> TFilterShowMultiple::DisplayOrder(TTableItem& attribute, const TDependencyCallback& deps) {
  const int32_t count = attribute.UniqueValueCount();
  const auto total = static_cast<size_t>(count) + Specials;
  std::vector<TValueIndex> order(total);
  std::iota(order.begin(), order.end(), -Specials);
  TTableItem* sortItem = nullptr;
  if (FUseSortExpression && Table() != nullptr && Table()->MultiDataSet != nullptr) {
    sortItem = Table()->MultiDataSet->GetAttributeByUID(FSortExpression.UID);
    // Records are matched by their number in this control's table, so a sort item of another table
    // is dropped unless that table is global. The attribute's own order then applies.
    if (sortItem != nullptr && sortItem->Table() != Table() &&
        (sortItem->Table() == nullptr || !sortItem->Table()->IsGlobal()))
      sortItem = nullptr;
  }
  if (sortItem != nullptr) {
    // The key of a value is the sort item's number of the last record that holds the value.
    constexpr double NoKey = 2147483647.0;
    // Values that no record holds keep this key and so sort behind the smaller keys.
    std::vector<double> keys(total, NoKey);
    const int32_t records = Table()->DataCount();
    for (int32_t r = 0; r < records; ++r) {
      const TValueIndex v = attribute.ValueIndexOfRecord(r);
      // Slot and the keys array cover -4 to count - 1, so a record with an index outside that
      // range is passed over.
      if (v < -Specials || v >= count) continue;
      // Later records overwrite earlier ones. If value 2 is in records 0 and 5 with the sort
      // numbers 10 and 3, its key is 3. If record 5 has a negative value index in the sort item,
      // the key becomes NoKey although record 0 had a number.
      keys[Slot(v)] = sortItem->ValueIndexOfRecord(r) < 0 ? NoKey : sortItem->NumericValueOfRecord(r);
    }
    // The stable sort keeps values with equal keys in ascending index order, so the list does not
    // change between runs on the same data.
    std::stable_sort(order.begin(), order.end(),
                     [&](TValueIndex a, TValueIndex b) { return keys[Slot(a)] < keys[Slot(b)]; });
  } else {
    order = attribute.ValueIndexesInSortOrder(deps);
  }
  // The reversal applies to the whole order, so values with NoKey move from the end to the front
  // and ties come out in descending index order.
  if (FInvertSort) std::reverse(order.begin(), order.end());
  return order;
}

// A position outside the list gives ControlEmptyValueIndex, which can also be a genuine entry. A
// caller that must tell the two apart has to check the position itself.
TValueIndex TFilterShowMultiple::ValueIndexAtPosition(int64_t position) const {
  if (position < 0 || position >= static_cast<int64_t>(FValuesSet.size())) return ControlEmptyValueIndex;
  return FValuesSet[static_cast<size_t>(position)];
}

// The companion is created on the first call and reused until its cached reference is cleared. Its
// UID goes to deps on every call, not just on creation, so each reader is registered as depending
// on it.
TAvailableValuesShowMultiple* TFilterShowMultiple::GetAvailableValuesShowMultiple(const TDependencyCallback& deps) {
  if (FAvailableValuesShowMultiple == nullptr) {
    LU_ASSERT(Table() != nullptr);
    FAvailableValuesShowMultiple.Set(AddCacheableTemporaryBasedOnItem<TAvailableValuesShowMultiple>(
                                         *Table(), "AvailableValuesShowMultiple", taAvailableValues, aaPrivate, *this),
                                     CachedReferenceRegistry());
  }
  deps(FAvailableValuesShowMultiple->UID());
  return FAvailableValuesShowMultiple;
}

// Reads a comma-separated list whose first non-empty piece is skipped; the others are positions in
// FValuesSet or ranges with both ends included. For "a,1,3-5" and a list of 5 values, the result
// is the texts at positions 1, 3 and 4. Overlapping pieces repeat a text, and a range such as
// "4-2" adds nothing.
std::vector<std::string> TFilterShowMultiple::HandleValueArrayFromClient(const std::string& text,
                                                                         const TDependencyCallback& deps) {
  std::vector<std::string_view> pieces;
  // The last piece ends at the text's size, which puts begin one past it and stops the loop. Empty
  // pieces, as in "a,,1", are dropped and do not count as the first one.
  for (size_t begin = 0; begin <= text.size();) {
    const size_t end = std::min(text.find(',', begin), text.size());
    if (end > begin) pieces.emplace_back(text.data() + begin, end - begin);
    begin = end + 1;
  }
  // Every number converts before a value is read, so a bad list selects nothing.
  struct TRange {
    int32_t From;
    int32_t To;
  };
  std::vector<TRange> ranges;
  for (size_t i = 1; i < pieces.size(); ++i) {
    const std::string_view piece = pieces[i];
    const size_t dash = piece.find('-');
    if (dash == std::string_view::npos) {
      const int32_t position = StrToInt32(piece);
      ranges.push_back({position, position});
    } else {
      ranges.push_back({StrToInt32(piece.substr(0, dash)), StrToInt32(piece.substr(dash + 1))});
    }
  }
  std::vector<std::string> texts;
  const auto size = static_cast<int64_t>(FValuesSet.size());
  for (const TRange& range : ranges) {
    // Only the positions inside the values set are visited, however wide the range.
    const int64_t from = std::max<int64_t>(range.From, 0);
    // For an empty list this is -1, below any possible start, so no element is read.
    const int64_t to = std::min<int64_t>(range.To, size - 1);
    for (int64_t p = from; p <= to; ++p) texts.push_back(ValueIndexToString(FValuesSet[static_cast<size_t>(p)], deps));
  }
  return texts;
}

// Returns a JSON array of the listed values whose display text holds the search text, in list
// order. An empty search text matches everything. Values that other filters exclude are still
// returned, with their flag telling the viewer so.
std::string TFilterShowMultiple::SearchValuesJSON(const std::string& searchText) {
  // Has to come before the visibility, the selection and FValuesSet are read below.
  if (!Initialized()) EnsureInitialized();
  const TDependencyCallback& deps = NoDependencyTracking;
  const TUniqueValuesVisible& visible = GetUniqueValuesVisible(deps);
  TValueIndex single = -1;
  if (TTableItemSelectedValueIndexes* indexes = GetSelectedValueIndexes(deps); indexes != nullptr) {
    if (const auto* output = dynamic_cast<const TSelectedValueIndexesShowMultiple::TOutput*>(
            static_cast<TTableItem*>(indexes)->InitializedOutput()))
      single = output->SingleSelectedValueIndex();
  }
  constexpr int32_t MaxObjects = 100;
  TJSONArray array;
  int32_t written = 0;
  for (const TValueIndex v : FValuesSet) {
    // The limit counts matches written, not values visited, so a match far down a long list is
    // still found as long as fewer than 100 came before it.
    if (written == MaxObjects) break;
    const std::string label = ValueIndexToDisplayString(v, deps);
    if (!searchText.empty() && !ContainsIgnoringCase(label, searchText)) continue;
    TJSONObject object;
    object.Add("id", v)
        .Add("label", label)
        .Add("selected", v == single)
        .Add("filteredbyothers", FlagOf(visible.AfterOtherFilters, v));
    array.AddObject(object);
    ++written;
  }
  return array.GetJSON();
}

// Throws if the control is missing or of another class, so the result is never null and callers
// can use it without a check.
TFilterShowMultiple* TSelectedValueIndexesShowMultiple::GetShowMultipleControl(const TDependencyCallback& deps) {
  auto* control = dynamic_cast<TFilterShowMultiple*>(Control(deps));
  if (control == nullptr) throw lu::exception("Object is nullptr");
  return control;
}

}  // namespace DudizezAzevoz
