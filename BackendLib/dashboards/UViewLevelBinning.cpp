// The derived attributes a chart level divides by (bins, calendar expressions, value maps, date bins):
// built for each preparation of a view and handed to the table's cache of temporary items, which keeps
// one item per configuration. They live here rather than with the view because they make items.

#include "dashboards/UViewLevelBinning.h"

#include "UAssert.h"
#include "UEnumerations.h"
#include "attributes/UAttribute.h"
#include "attributes/UAttributeBin.h"
#include "attributes/UAttributeExpression.h"
#include "attributes/UAttributeMap.h"
#include "attributes/clustering/UClusterEngine.h"
#include "attributes/clustering/UNiceBinRange.h"
#include "controls/UTableItemBinInfo.h"
#include "controls/UTableItemControl.h"
#include "controls/UTableItemPropagatedSelectedRecords.h"
#include "dashboards/UPreviousPeriods.h"
#include "lu/assert_cast.h"
#include "lu/assert_not_null.h"
#include "model/UDependencyCallback.h"
#include "model/UModelReader.h"
#include "model/UModelSession.h"
#include "model/UModelSettings.h"
#include "service/UProfileTiming.h"
#include "service/UProgressIndicator.h"
#include "tableitems/UTableItem.h"
#include "tableitems/UTableItemMetric.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "views/UOverlayScale.h"
#include "views/UView.h"
#include "views/UViewLevel.h"
#include "views/UViewSettings.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace DudizezAzevoz {

namespace {

constexpr const char* BinName = "Internal_DateBin";
constexpr const char* MapName = "Internal_Bin";
// The calendar kinds and maAZ, which an expression derives.
constexpr uint64_t ExpressionTypes = 0xC03FBF40;
// ma10 .. ma500, maStatistical, maCustom, maRound and maTrunc, which a value map derives; maAutoBins
// on a text or boolean attribute gets none.
constexpr uint64_t ValueMapTypes = 0x23000040BE & ~(uint64_t{1} << 37);

bool In(uint64_t set, TMapAttributeType type) { return MapAttributeTypeAllowed(set, type); }

// These five kinds are tested together in three ways: as bins of a numeric or date source, as an
// interval map on a boolean, and as top values of a text. A new fixed kind has to be added here to
// get all three.
bool IsFixedBinCount(TMapAttributeType type) {
  return type == ma10 || type == ma20 || type == ma50 || type == ma100 || type == ma500;
}

// These types hold their values as days, so a bin width of such a source can be compared with the
// unit lengths that CreateBinAttribute lists in days.
bool IsDateLike(TAttributeDataType type) {
  return type == adtDateTime || type == adtDate || type == adtTime || type == adtDuration;
}

// The shortest text that reads back as the same number.
std::string RoundTripText(double value) {
  // The shortest form of a double takes at most 24 characters, so 64 cannot overflow and the error
  // code needs no test. The text is not zero-terminated; result.ptr marks its end.
  std::array<char, 64> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), result.ptr);
}

// The item when the table may divide by it: its own, a global one, or the broken reference.
TTableItem* UsableInTable(TTableItem* item, const TUID& uid, const TTable& table) {
  if (item == nullptr) return nullptr;
  // A broken reference passes whichever table it belongs to, so that a level with a lost source
  // still gets an item to work with. An item without a table passes only in that case.
  if (item->Table() == &table || uid == TUID::BrokenReference()) return item;
  if (item->Table() != nullptr && item->Table()->IsGlobal()) return item;
  return nullptr;
}

TTableItem* LookUp(TTable& table, const TUID& uid) {
  if (table.MultiDataSet == nullptr || uid.empty()) return nullptr;
  return UsableInTable(table.MultiDataSet->GetAttributeByUID(uid), uid, table);
}

// The cache takes the item over, and the pointer it returns is the one to use from then on, since
// an equal item may be there already. Configure an item completely before handing it in: its
// settings are what make it equal to another.
template <class T>
T* KeepInCache(TTable& table, std::unique_ptr<T> item) {
  return lu::assert_cast<T>(table.AddCacheableTemporaryTableItem(std::move(item)));
}

// Name, palette, identity, availability and use of every derived attribute of a level.
void CommonSetup(TAttribute& derived, TTableItem& source, const char* name) {
  derived.SetName(name);
  // Setting a palette can de-initialize the derived attribute, so this belongs to the setup,
  // before anything asks for its values.
  CopyAttributePalette(derived, &source);
  derived.SetUID(TUID::TempId());
  derived.FAvailability = aaPrivate;
  derived.TempAttributeFor = taBarBinning;
}

}  // namespace

// The source is first resolved for the table of the derived attribute, and name and palette come
// from that result. When nothing resolves, the source itself supplies them.
void CopyAttributePalette(TAttribute& derived, TTableItem* source) {
  LU_ASSERT_REPORT(source != nullptr, "Source", __LINE__, "");
  TTableItem* resolved = source->ResolveForTable(0, derived.Table());
  if (resolved == nullptr) resolved = source;
  derived.SetDisplayName(resolved->DisplayName());
  const TPaletteSettings* palette = resolved->Palette();
  // Equal palettes are skipped because setting one de-initializes the attribute, which would throw
  // away its values for no visible change.
  if (palette != nullptr && !(*palette == *derived.Palette())) derived.SetPalette(*palette);
}

// The limits come from a private bin information item in the table, made from the level's kind,
// its preferred kind, the source reference, the selection and the view settings. Callers get a
// plain copy of its output, so they hold no pointer into the item.
TViewLevelBinInfo TViewLevel::CalculateBinInfo(TTable& table, const TView& view,
                                               TTableItemPropagatedSelectedRecords* selected, bool activeItem,
                                               const TDependencyCallback& callback) const {
  TProfileTiming profile("TViewLevel", "CalculateBinInfo", ptcTViewLevelCalculateBinInfo,
                         selected != nullptr ? selected->UID() : TUID());
  const TViewSettings settings(view.Settings);
  TTableItemRef filterData;
  // Without a selection the reference stays as constructed, and the item is created with no
  // particular filter item.
  if (selected != nullptr) filterData.UID = selected->UID();
  TTableItemBinInfo* info = TTableItemBinInfo::Create(
      table, "TableItemBinInfo", taBinInfo, aaPrivate, activeItem, SetMapAttributeTypeAutomatically,
      ShowRestOnTopXBinning, fsfNotFilteredBySelectionFilters, filterData, GetGUIAttributeRef(), MapAttributeType,
      PreferredMapAttributeType, settings);
  callback(info->UID());
  const auto& out = *info->TypedInitializedOutput();
  // The values are matched by position, not by name. Several neighbours are of the same type, so a
  // changed order in TViewLevelBinInfo would still compile and swap, for instance, the two rest
  // flags.
  return {out.FLow,           out.FHigh,     out.FHasValuesBelow, out.FHasValuesAbove, out.FMinValue, out.FMaxValue,
          out.FRestrictedBySelection, out.FRangeLow, out.FRangeHigh,      out.FHighInclusive};
}

// Builds the bins of a numeric or date source in three steps: limits from CalculateBinInfo, a
// rounded step from NiceBinRange, and for dates a translation of that step into a calendar unit.
// Both the bin information and the source are reported to the callback as dependencies.
TTableItem* TViewLevel::CreateBinAttribute(TTable& table, TView& view, TTableItemPropagatedSelectedRecords* selected,
                                           bool activeItem, const TDependencyCallback& callback) {
  const TViewLevelBinInfo r = CalculateBinInfo(table, view, selected, activeItem, callback);
  const TUID sourceUID = GetGUIAttributeRef().UID;
  callback(sourceUID);
  TTableItem* f = LookUp(table, sourceUID);
  LU_ASSERT_REPORT(f != nullptr, "Object is nullptr", __LINE__, "");
  // The unique values read below for the smallest gap exist only after initialization.
  f->EnsureInitialized();

  auto bin = std::make_unique<TAttributeBin>(&table);
  CommonSetup(*bin, *f, BinName);
  // Without a range filter the limits are infinite on both sides, so they exclude no value.
  bin->FilterRangeMin = r.RangeFiltered ? r.RangeStart : -std::numeric_limits<double>::infinity();
  bin->FilterRangeMax = r.RangeFiltered ? r.RangeEnd : std::numeric_limits<double>::infinity();
  bin->SetInputAttribute({f->UID(), ""});

  // Each rest bin takes one place of the requested number. With a bin count of 10 and a rest on
  // both sides, NiceBinRange divides the range between them into 8.
  const int32_t count = GetBinCount() - (r.LowRest ? 1 : 0) - (r.HighRest ? 1 : 0);
  const TNiceBinRange nice = NiceBinRange(r.Lower, r.Upper, r.HighRest, f->DataType(), count, count, true);
  // No bin narrower than the closest two values.
  double gap = 0;
  // Neighbours are subtracted in index order, which relies on the unique values being sorted.
  // Values 1, 4 and 6 give a gap of 2, so a nice step of 0.5 is widened to 2. With one value or
  // none the gap stays 0 and the nice step decides.
  if (f->UniqueValueCount() > 1) {
    gap = 2147483647;
    for (int32_t i = 1; i < f->UniqueValueCount(); ++i)
      gap = std::min(gap, f->NumericValue(i) - f->NumericValue(i - 1));
  }
  const double width = std::max(gap, nice.Step);
  if (bin->TypedSettings().BinLimit != GetBinCount()) bin->SetBinLimit(GetBinCount());

  TDateBinning unit = dbInterval;
  double size = width;
  if (IsDateLike(f->DataType())) {
    // The lengths ascend and the loop does not stop at a match, so the longest unit that fits into
    // the width wins. A width of 45 days passes month but not year, and round(45 / 30) gives bins
    // of 2 months. Below one minute the unit stays dbInterval with the width itself as size.
    const std::array<std::pair<TDateBinning, double>, 6> units = {
        {{dbMinute, 1.0 / 1440}, {dbHour, 1.0 / 24}, {dbDay, 1.0}, {dbWeek, 7.0}, {dbMonth, 30.0}, {dbYear, 364.0}}};
    for (const auto& [candidate, length] : units) {
      if (width < length) continue;
      // Durations go no further than weeks, as months and years have no fixed length: a width of
      // 45 days becomes round(45 / 7) = 6 weeks.
      if (f->DataType() == adtDuration && length > 7) continue;
      unit = candidate;
      size = std::round(width / length);
    }
  }
  bin->SetHasRestMaxCategories(r.LowRest, r.HighRest, r.MinValue, r.MaxValue);
  // With a low rest bin the regular bins begin at the rounded start and the rest takes what lies
  // below. Without one they begin at the lowest value itself.
  bin->SetStartBin(true, r.LowRest ? nice.Start : r.Lower, r.Upper, r.RangeFiltered, r.HighInclusive);
  bin->SetBinning(unit, size);
  return KeepInCache(table, std::move(bin));
}

// Answers whether the level must show a node for each bin, even for those without records. The
// cheap tests on the level and its overlays come first; the later ones need a model and look the
// source up without creating it.
bool TViewLevel::MustAddAllNodes() const {
  if (MapAttributeType == maDateIncludingEmpty) return true;
  for (const auto& overlay : Overlays) {
    const auto* scale = dynamic_cast<const TOverlayScale*>(overlay.get());
    if (scale != nullptr && scale->Visibility == vbAlways && scale->IsCategoryDateAxis) return true;
  }
  if (View == nullptr || !View->HasModel()) return false;
  TTableItem* attribute = View->ModelReader()->MultiDataSet().GetAttributeByUIDNoCreate(GetGUIAttributeRef().UID);
  if (attribute == nullptr) return false;
  TTableItem* resolved = attribute->ResolveForTable(0, attribute->Table());
  // The cast also covers a source that does not resolve: a null pointer casts to null, and the
  // test on maAutoBins still follows.
  if (NextLevel != nullptr && dynamic_cast<TAttributeBin*>(resolved) != nullptr) return true;
  return MapAttributeType == maAutoBins && attribute->DataType() != adtString && attribute->DataType() != adtBoolean;
}

// Counts how many different beginnings the source's texts have for growing lengths and leaves the
// choice to PrefixLengthFromCounts. A null source or a cancelled calculation gives 1, so the
// expression built from it has a usable length.
int32_t TViewLevel::ChooseTextPrefixLength(TTableItem* source) {
  if (source == nullptr) return 1;
  source->EnsureInitialized();
  const IModelSettings* contextSettings = source->Table() != nullptr ? source->Table()->ModelSettings() : nullptr;
  const TFormatSettings& format =
      contextSettings != nullptr ? contextSettings->ApplicationDisplaySettings().Format : StandardFormatSettings;
  std::array<int32_t, 11> counts{};
  // Lengths that are not measured keep 2000, which reads as far too many groups. Entry 0 is 0 so
  // that the loop can start, as each round tests the count of the length before it.
  counts.fill(2000);
  counts[0] = 0;
  // Measuring stops after the first length with 40 or more beginnings. If length 1 gives 12 and
  // length 2 gives 55, length 3 is not tried, which saves a pass over all values.
  for (int32_t i = 1; counts[static_cast<size_t>(i - 1)] < 40 && i <= 9; ++i) {
    std::set<std::string> prefixes;
    for (int32_t v = 0; v < source->UniqueValueCount(); ++v)
      prefixes.insert(source->ValueToString(v, format).substr(0, static_cast<size_t>(i)));
    counts[static_cast<size_t>(i)] = static_cast<int32_t>(prefixes.size());
    if (IsCancelRequested()) return 1;
  }
  return PrefixLengthFromCounts(counts);
}

// Prepares the level for one view: find the source, settle the kind of division, build the derived
// attribute, then set the flags for empty nodes. The order matters, because each step reads what
// the one before it left in MapAttributeType.
void TViewLevel::BuildInternalAttribute(TTable* table, TView& view, TTableItemPropagatedSelectedRecords* selected,
                                        bool activeItem, std::pair<int32_t, int32_t> renderSize,
                                        const TViewLevel* previous, const TDependencyCallback& callback) {
  // Cleared before the first return, so that a level without a table or source does not keep the
  // attribute of an earlier preparation.
  InternalAttribute = TTableItemRef();
  if (table == nullptr) return;
  const TUID sourceUID = GetGUIAttributeRef().UID;
  TTableItem* u = table->MultiDataSet != nullptr && !sourceUID.empty()
                      ? UsableInTable(table->MultiDataSet->GetAttributeByUID(sourceUID), sourceUID, *table)
                      : nullptr;
  IModelReader* reader = view.ModelReader();
  IModelSession* session = view.ModelSession();
  if (u != nullptr && !activeItem && reader != nullptr) {
    // An equal control among the end user's selection filters stands for this one.
    if (TTableItemControl* control = u->AsTableItemControl()) {
      const auto& filters = session->GetSelectionFilters(callback);
      if (TTableItemControl* found = FindControlWithSettings(reader->MultiDataSet(), control, filters))
        if (TTableItem* matched = u->MatchItemInTable(found, 0)) u = matched;
    }
  }
  if (NextLevel != nullptr && GUIUpdatesDivisionAttribute && !GUIAttribute.UID.empty() && u != nullptr) {
    if (reader != nullptr) {
      const TPreviousPeriodInfo info =
          view.Settings.GetNumPeriodPrevious(*reader, *lu::assert_not_null(session), activeItem, true, callback);
      // This sets the internal attribute before the kind is chosen. BuildDerivedAttribute still
      // runs afterwards and can set it again, while a kind that derives nothing leaves the
      // period's bin in place.
      if (TAttributeBin* period = CreatePeriodDateBin(*u, info, callback)) {
        SetInternalAttribute(period, callback);
        AddSpecialEmptyNodes = false;
      }
    }
    ChooseMapAttributeType(*table, view, *u, selected, activeItem, callback);
    // Remembered because the next steps may reset the kind to maAll, while the test on special
    // empty nodes below must still see the kind that was chosen.
    const TMapAttributeType chosen = MapAttributeType;
    TTableItem* resolved = u->ResolveForTable(0, table);
    if (resolved != nullptr && resolved->AsMetric() != nullptr) MapAttributeType = maAll;
    bool build = true;
    // A selection with errors gives no usable limits, and one without visible records has nothing
    // to divide. Automatic bins are exempt from the second case, so an empty chart still gets its
    // axis.
    if (selected != nullptr && (selected->HasFatalErrors() || selected->HasErrors() ||
                                (selected->VisibleRecordCount() == 0 && MapAttributeType != maAutoBins))) {
      MapAttributeType = maAll;
      build = false;
    }
    if (build) BuildDerivedAttribute(*table, view, *u, selected, activeItem, renderSize, previous, callback);
    if (u->DataType() != adtString && (IsFixedBinCount(chosen) || chosen == maAutoBins)) AddSpecialEmptyNodes = false;
  }
  // Asked last, since the answer depends on the final kind. It overrides the flags set above and
  // forces the order of the source's own index, so that the added nodes stand between their
  // neighbours.
  if (MustAddAllNodes()) {
    AddEmptyNodes = true;
    AddSpecialEmptyNodes = false;
    AddOnlyEmptyNodesOfParent = false;
    AddOnlyEmptyNodesinView = false;
    SortMethod = soExpression;
    SortDirection = stAscending;
    SortExpression.SetText("unsortedindex");
  }
}

// Keeps a kind set by hand as long as the source's data type allows it. Otherwise the preferred
// kind is taken if allowed, and if that leaves maAll, the type, the number of values and, for
// dates, the limits decide.
void TViewLevel::ChooseMapAttributeType(TTable& table, TView& view, TTableItem& u,
                                        TTableItemPropagatedSelectedRecords* selected, bool activeItem,
                                        const TDependencyCallback& callback) {
  if (MapAttributeType != PreferredMapAttributeType && MustBin) SetMapAttributeTypeAutomatically = true;
  const uint64_t allowed = AllowedMapAttributeTypes(u.DataType());
  if (!In(allowed, MapAttributeType)) SetMapAttributeTypeAutomatically = true;
  else if (!SetMapAttributeTypeAutomatically) return;
  MapAttributeType = maAll;
  if (In(allowed, PreferredMapAttributeType)) MapAttributeType = PreferredMapAttributeType;
  if (MapAttributeType != maAll) return;
  const TAttributeDataType type = u.DataType();
  u.EnsureInitialized();
  // The limits stay 0 for other types and for dates with few values; AutomaticMapAttributeType
  // gets them all the same.
  double lower = 0;
  double upper = 0;
  // With 40 values or fewer a date takes maAll whatever its limits are: the private bin information
  // would be computed for nothing the chart shows.
  if ((type == adtDateTime || type == adtDate) && u.UniqueValueCount() > 40) {
    const TViewLevelBinInfo r = CalculateBinInfo(table, view, selected, activeItem, callback);
    lower = r.Lower;
    upper = r.Upper;
  }
  MapAttributeType = AutomaticMapAttributeType(type, u.UniqueValueCount(), lower, upper);
}

// Tries the families in a fixed order: expression, numeric bins, value map, bins per day. A kind
// outside them, such as maAll, sets no internal attribute.
void TViewLevel::BuildDerivedAttribute(TTable& table, TView& view, TTableItem& u,
                                       TTableItemPropagatedSelectedRecords* selected, bool activeItem,
                                       std::pair<int32_t, int32_t> renderSize, const TViewLevel* previous,
                                       const TDependencyCallback& callback) {
  const TMapAttributeType type = MapAttributeType;
  const TAttributeDataType dataType = u.DataType();
  const TUID sourceUID = GetGUIAttributeRef().UID;
  if (In(ExpressionTypes, type)) {
    auto expression = std::make_unique<TAttributeExpression>(&table);
    CommonSetup(*expression, u, BinName);
    const int32_t prefix = type == maAZ ? ChooseTextPrefixLength(&u) : 0;
    expression->SetExpression(DateBinExpressionText(type, sourceUID, prefix));
    expression->SetDisplaySettings(u.CopyOfDisplaySettings());
    expression->SetDisplayName(u.DisplayName() + " " + MapAttributeTypeSuffix(type));
    SetInternalAttribute(KeepInCache(table, std::move(expression)), callback);
    return;
  }
  // Texts and booleans have no range to cut into intervals, so they fall through to the value map
  // below.
  if ((IsFixedBinCount(type) || type == maAutoBins) && dataType != adtString && dataType != adtBoolean) {
    // CountAutoBins stores CustomBinCount before CreateBinAttribute asks GetBinCount for the
    // number of bins, so the two calls cannot change places.
    if (type == maAutoBins) CountAutoBins(table, view, u, selected, renderSize, previous);
    SetInternalAttribute(CreateBinAttribute(table, view, selected, activeItem, callback), callback);
    ApplyShowRestOnTopX();
    return;
  }
  if (In(ValueMapTypes, type)) {
    auto map = std::make_unique<TAttributeMap>(&table);
    CommonSetup(*map, u, MapName);
    TClusterEngine& engine = map->ClusterEngine();
    engine.SetInputAttributeUID(sourceUID);
    const std::string named = u.DisplayName() + " " + MapAttributeTypeSuffix(type);
    if (IsFixedBinCount(type)) {
      map->SetDisplayName(named);
      // The tree keeps the top values of texts itself.
      if (dataType == adtString) return;
      const TViewLevelBinInfo r = CalculateBinInfo(table, view, selected, activeItem, callback);
      const int32_t count = GetBinCount();
      const TNiceBinRange nice = NiceBinRange(r.Lower, r.Upper, r.HighRest, dataType, count, count, true);
      engine.MapType = cetInterval;
      // A width, not a value: the source's value form would round it (currency) or not be a number (boolean).
      engine.IntervalSize = RoundTripText(nice.Step);
      ApplyShowRestOnTopX();
    } else if (type == maStatistical) {
      map->SetDisplayName(named);
      engine.MapType = cetStatistical;
      engine.FFlagsPercStat.assign(13, 1);
    } else if (type == maRound || type == maTrunc) {
      const TViewLevelBinInfo r = CalculateBinInfo(table, view, selected, activeItem, callback);
      map->SetDisplayName(named);
      engine.MapType = cetInterval;
      engine.customminmax = true;
      // For limits 2.3 and 7.2, maRound gives 1.5 and 8.5, with whole numbers in the middle of
      // their intervals; maTrunc gives 2 and 8, with whole numbers at the edges.
      const double d = type == maRound ? 0.5 : 0;
      // Bounds are values of the source, written as the map writes its own bounds.
      engine.MinValue = u.DoubleToString(std::trunc(r.Lower) - d, StandardFormatSettings, false);
      engine.MaxValue = u.DoubleToString(std::ceil(r.Upper) + d, StandardFormatSettings, false);
    }
    SetInternalAttribute(KeepInCache(table, std::move(map)), callback);
    return;
  }
  if (type == maDateIncludingEmpty) {
    const TViewLevelBinInfo r = CalculateBinInfo(table, view, selected, activeItem, callback);
    auto bin = std::make_unique<TAttributeBin>(&table);
    CommonSetup(*bin, u, BinName);
    TTableItemRef input{u.UID(), ""};
    // A source that is itself a bin is not binned again: the new bin reads that bin's input, so
    // days are counted from the original dates.
    if (auto* sourceBin = dynamic_cast<TAttributeBin*>(&u)) input = sourceBin->InputAttributeRef();
    bin->SetInputAttribute(input);
    bin->SetStartBin(false, 0, 0, false, false);
    bin->SetHasRestMaxCategories(r.LowRest, r.HighRest, r.MinValue, r.MaxValue);
    bin->SetBinLimit(GetBinCount());
    bin->SetBinning(dbDay, 1);
    bin->SetDisplaySettings(u.CopyOfDisplaySettings());
    SetInternalAttribute(KeepInCache(table, std::move(bin)), callback);
  }
}

// Works out how many nodes fit into the drawing area along the direction of the level. A previous
// level hands its count on, so both divide alike.
void TViewLevel::CountAutoBins(TTable& table, const TView& view, TTableItem& u,
                               TTableItemPropagatedSelectedRecords* selected, std::pair<int32_t, int32_t> renderSize,
                               const TViewLevel* previous) {
  if (previous != nullptr) {
    CustomBinCount = previous->CustomBinCount;
    return;
  }
  u.EnsureInitialized();
  double extent = DirectionMethod == dirmVertical ? renderSize.first : renderSize.second;
  // Levels before this one use up space: each takes its margins from what is left, but the extent
  // is first raised to at least that level's node width.
  for (const auto& level : view.LevelList) {
    if (level.get() == this) break;
    extent = std::max(extent, level->WidthOfNode);
    extent -= GetMarginSum(*this, *level);
  }
  double node = DirectionMethod == dirmVertical ? WidthOfNode : HeightOfNode;
  if (node == 0) node = 5;
  // With an extent of 600, margins of 1 and a node size of 19 this gives 600 / 20 = 30 bins.
  CustomBinCount = static_cast<int32_t>(std::trunc(extent / (GetMarginSum(*this, *this) + node)));
  // The empty and the error value take a node each.
  bool empty = false;
  bool error = false;
  const auto [first, last] = table.RecordRange();
  // Only records visible in the selection count, and the scan ends as soon as both special values
  // have been seen.
  for (int32_t record = first; record < last && !(empty && error); ++record) {
    if (selected != nullptr && !selected->IsRecordVisible(record)) continue;
    const int32_t index = u.ValueIndexOfRecord(record);
    if (index == -2) empty = true;
    if (index == -3) error = true;
  }
  CustomBinCount -= (empty ? 1 : 0) + (error ? 1 : 0);
  // If both special values occur, 30 becomes 28. The lower limit of 4 also catches a tiny or
  // negative extent.
  CustomBinCount = std::max(CustomBinCount, 4);
}

}  // namespace DudizezAzevoz
