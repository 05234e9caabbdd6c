/*
 * Builds, keeps and searches the ordered list of categories into which a map attribute sorts the
 * values of its input. The settings and the input's sorted unique values feed one generator per
 * map type, and nearly all of these end in NewRange() and AddCluster(); Generate() then applies
 * the palette. List order matters throughout: a value belongs to the first category that contains
 * it, and the faster searches give way to the linear one when they find nothing. Bounds and values
 * are kept as texts in the standard format, while names use the application's format. The input is
 * looked up by UID and cached, so each change of the reference must reset or replace that cache.
 */
#include "attributes/clustering/UClusterEngine.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <typeinfo>

#include "DateUtils.h"
#include "StringConvert.h"
#include "UAssert.h"
#include "UDateTime.h"
#include "UTextHelpers.h"
#include "attributes/UAttribute.h"
#include "attributes/clustering/UNiceBinRange.h"
#include "log/ULogging.h"
#include "model/UDisplaySettings.h"
#include "model/UModelSettings.h"
#include "storage/UInitializeError.h"
#include "storage/arrays/UArrayOfValueIndexPacked.h"
#include "storage/arrays/UHashedStringListN.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItem.h"
#include "tables/UTable.h"
#include "text/UStringRoutines.h"

namespace DudizezAzevoz {

namespace {

// Given to every category when no palette can be built, see ApplyPaletteColors().
constexpr uint32_t NoPaletteColor = 16755370;  // 0x00FFAAAA

// Stored bounds and values are written and read back with this one format, so a change of the
// display settings cannot alter which values a category holds.
const TFormatSettings& Internal() { return StandardFormatSettings; }

// The value index of the largest number: NaN values sort last and are no maximum. -1 without numbers.
int32_t LastNumberIndex(const TTableItem& input) {
  int32_t last = input.UniqueValueCount() - 1;
  // Texts have no NaN tail to skip, so the last unique value counts. An input without values gives
  // -1 here as well.
  if (input.DataType() == adtString) return last;
  while (last >= 0 && std::isnan(input.NumericValue(last))) --last;
  return last;
}

// A bound text that reads as at most x (or at least x): texts round (six decimals, whole numbers, days), and an
// outer bound rounded inwards would leave the smallest or largest value outside every range.
std::string OuterBoundText(const TTableItem& input, double x, bool upper) {
  std::string text = input.DoubleToString(x, Internal(), false);
  if (!std::isfinite(x)) return text;
  // The step grows with the size of x, since a fixed step would vanish in the precision of a large
  // number. It doubles on each try: with six decimals, 0.12345678 as a lower bound first reads as
  // 0.123457, which is too high, and the text becomes 0.123456 once the step has grown to about
  // 5e-7.
  double delta = std::max(std::fabs(x), 1.0) * 1e-12;
  for (int32_t attempt = 0; attempt < 200; ++attempt) {
    const double read = input.StringToDouble(text, std::numeric_limits<double>::quiet_NaN(), Internal());
    // A text that does not read gives NaN, which fails both comparisons, so the bound is moved
    // again instead of being accepted.
    if (upper ? read >= x : read <= x) return text;
    text = input.DoubleToString(upper ? x + delta : x - delta, Internal(), false);
    delta *= 2;
  }
  return text;
}

std::string ValueText(const TTableItem& input, int32_t valueIndex) { return input.ValueToString(valueIndex, Internal()); }

// The generated range kinds count their wanted ranges the same way; a count that does not fit is cut.
int32_t CutCount(double wanted) {
  // Written as a negation so that NaN also gives 0. The limit is applied before the cast, because
  // casting a double that does not fit an int32_t is undefined. A wanted count of 2.5 gives 3
  // ranges.
  if (!(wanted > 0)) return 0;
  return static_cast<int32_t>(std::min(std::ceil(wanted), static_cast<double>(TClusterEngine::MaxGeneratedRanges)));
}

// Creates a range whose lower bound is inclusive; exclusiveEnd decides about the upper one.
// Neighbouring ranges made with the same bound text and an exclusive end therefore share that
// bound without both holding it. An empty text leaves its side open.
std::unique_ptr<TRangeTypeCluster> NewRange(int32_t number, const std::string& start, const std::string& end,
                                            bool exclusiveEnd) {
  auto range = std::make_unique<TRangeTypeCluster>();
  range->Number = number;
  range->FMin = start;
  range->FMax = end;
  range->UseLessThan = exclusiveEnd;
  // Marks the bound numbers as not yet parsed; FindCluster() compares this type with the input's
  // and calls ParseBounds() when they differ.
  range->ParsedDataType = adtString;
  range->SetGenerateName();
  return range;
}

std::string TooManyCategoriesText(int64_t count, const std::string& what) {
  return what + " would give " + std::to_string(count) + " categories; at most " +
         std::to_string(TClusterEngine::MaxGeneratedRanges) + " can be made.";
}

// The category that the linear search finds for a value index, without trying the categories one by one:
// the texts of the value categories are hashed once, by the letter-case rule of their category, each text
// to the first category in the list order that has it; the rest category holds every value; other kinds
// (ranges) are tried in the list order, only ahead of the category that the texts and the rest give.
// A category is added with its position in the list order; of equal positions, the one added first is
// the earlier.
class TFirstMatchIndex {
 public:
  // Keeps a reference to the input and plain pointers to the categories, so both must outlive the
  // index. The texts are copied on Add(), so later edits of a category are not seen.
  explicit TFirstMatchIndex(const TTableItem& input) : FInput(input) {}

  void Add(TCluster* cluster, int64_t position) {
    // Only the kinds whose membership is known here; a derived kind may test otherwise.
    if (typeid(*cluster) == typeid(TStringsTypeCluster)) {
      const THashedStringListN& texts = static_cast<TStringsTypeCluster&>(*cluster).FUniqueStringsInCluster;
      TTexts& index = texts.CaseSensitive() ? FExact : FIgnoringCase;
      for (const std::string& text : texts.Strings()) index.Add(text, {cluster, position});
    } else if (typeid(*cluster) == typeid(TOtherTypeCluster)) {
      // The strict comparison keeps the rest category that was added first when two have the same
      // position.
      if (position < FRest.Position) FRest = {cluster, position};
    } else {
      const TEntry entry{cluster, position};
      // upper_bound puts an entry behind those of equal position, which keeps the order of adding.
      // Find() relies on this list being sorted.
      FTried.insert(std::upper_bound(FTried.begin(), FTried.end(), entry,
                                     [](const TEntry& a, const TEntry& b) { return a.Position < b.Position; }),
                    entry);
    }
  }

  // Starts with the rest category as the best answer, improves it by looking up the value's text
  // under both letter-case rules, and then tries the other kinds that stand ahead of it. With a
  // rest at position 6, a matching text at 4 and ranges at 2 and 8, just the range at 2 is tested;
  // if it does not hold the value, the text's category is returned.
  TCluster* Find(int32_t valueIndex) const {
    TEntry best = FRest;
    // The text of the value is made only if there is something to look it up in.
    if (FExact.Count() > 0 || FIgnoringCase.Count() > 0) {
      const std::string text = ClusterValueText(valueIndex, &FInput);
      for (const TTexts* index : {&FExact, &FIgnoringCase}) {
        const TEntry found = index->Find(text);
        if (found.Position < best.Position) best = found;
      }
    }
    for (const TEntry& entry : FTried) {
      // The list is sorted by position, so no later entry can come before the best answer either.
      if (entry.Position >= best.Position) break;
      if (entry.Cluster->ContainsValueIndex(valueIndex, &FInput)) return entry.Cluster;
    }
    return best.Cluster;
  }

 private:
  struct TEntry {
    TCluster* Cluster = nullptr;
    // The largest position stands for no match: an empty entry loses against each real one, and
    // its null category is what Find() returns when nothing holds the value.
    int64_t Position = std::numeric_limits<int64_t>::max();
  };

  // Texts equal under one letter-case rule share an entry, as they share a category's membership.
  class TTexts {
   public:
    explicit TTexts(bool caseSensitive) : FTexts(1024, caseSensitive) {}
    int32_t Count() const { return FTexts.Count(); }
    void Add(const std::string& text, const TEntry& entry) {
      // FFirst runs parallel to FTexts. A position equal to its size means that the text is new; a
      // smaller one means that the text was already listed, and then the category earlier in the
      // list order keeps it.
      const auto at = static_cast<size_t>(FTexts.Add(text));
      if (at == FFirst.size()) {
        FFirst.push_back(entry);
      } else if (entry.Position < FFirst[at].Position) {
        FFirst[at] = entry;
      }
    }
    TEntry Find(const std::string& text) const {
      const int32_t at = FTexts.IndexOf(text);
      return at >= 0 ? FFirst[static_cast<size_t>(at)] : TEntry();
    }

   private:
    // A lookup may rebuild a stale hash, which only edits make: none here after Add.
    mutable THashedStringListN FTexts;
    std::vector<TEntry> FFirst;
  };

  const TTableItem& FInput;
  TTexts FExact{true};
  TTexts FIgnoringCase{false};
  TEntry FRest;
  std::vector<TEntry> FTried;
};

}  // namespace

// The number -1 matches the negative index by which Clusters() hands out this default category. It
// is not part of FClusters, so neither the searches nor the renumbering touch it.
TClusterEngine::TClusterEngine(TAttribute* owner) : FOwner(owner) { FDefaultCluster.Number = -1; }

TClusterEngine::~TClusterEngine() = default;

// Throws instead of returning null, so callers use the result unchecked.
TTable* TClusterEngine::Table() const {
  TTable* table = FOwner != nullptr ? FOwner->Table() : nullptr;
  if (table == nullptr) throw std::runtime_error("Object is nullptr");
  return table;
}

// A lookup that finds nothing is not remembered, as null also means not looked up yet; the next
// call searches again. Callers must expect null, both for an empty reference and for one that
// finds no attribute.
TTableItem* TClusterEngine::MapAttribute() {
  if (FInputCache != nullptr) return FInputCache;
  if (FClusterEngineVariableName.UID.empty()) return nullptr;
  FInputCache = Table()->FindAttributeByUID(FClusterEngineVariableName.UID, loSearchCurrentTableAndGlobals);
  return FInputCache;
}

// Sets the reference and the cache together, because Generate() asserts that a lookup by the UID
// gives the cached object. Passing null clears both.
void TClusterEngine::SetInputAttribute(TTableItem* input) {
  FInputCache = input;
  FClusterEngineVariableName.UID = input != nullptr ? input->UID() : TUID();
  FClusterEngineVariableName.Name.clear();
}

void TClusterEngine::SetInputAttributeUID(const TUID& uid) {
  FClusterEngineVariableName.UID = uid;
  FClusterEngineVariableName.Name.clear();
  // Just the UID is known here; the next MapAttribute() call resolves it.
  FInputCache = nullptr;
}

// A negative index is a valid request for the default category, so a "not found" index of -1 can
// be passed on directly. The engine keeps ownership of the returned category.
TCluster* TClusterEngine::Clusters(int32_t index) {
  if (index < 0) return &FDefaultCluster;
  LU_ASSERT_REPORT(index < ClusterCount(), "Index < ClusterCount()", __LINE__, "");
  TCluster* cluster = FClusters[static_cast<size_t>(index)].get();
  LU_ASSERT_REPORT(cluster != nullptr, "Object is nullptr", __LINE__, "");
  return cluster;
}

// Runs through the whole list even after a hit, so that a UID used twice is reported by the
// assertion. An unknown UID gives null.
TCluster* TClusterEngine::ClusterByUID(const TUID& uid) const {
  TCluster* result = nullptr;
  for (const auto& cluster : FClusters) {
    if (cluster->FUID != uid) continue;
    LU_ASSERT_REPORT(!result, "!Result", __LINE__, "");
    result = cluster.get();
  }
  return result;
}

int32_t TClusterEngine::IndexOfCluster(const TCluster* cluster) const {
  for (size_t i = 0; i < FClusters.size(); ++i) {
    if (FClusters[i].get() == cluster) return static_cast<int32_t>(i);
  }
  return -1;
}

// Goes by the IsRest flag, whereas the update methods recognise the rest by its class.
TCluster* TClusterEngine::RestCluster() const {
  for (const auto& cluster : FClusters) {
    if (cluster->IsRest) return cluster.get();
  }
  return nullptr;
}

// The one way in for newly made categories: a temporary UID is replaced by a unique one and the
// index is clamped to the list, so too large a value appends. The Number members are left alone;
// callers set them or use RenumberClusters().
int32_t TClusterEngine::InsertCluster(std::unique_ptr<TCluster> cluster, int32_t index) {
  LU_ASSERT_REPORT(cluster != nullptr, "Cluster", __LINE__, "");
  if (cluster->FUID == TUID::TempId()) cluster->FUID = TUID::CreateUnique();
  const int32_t position = std::clamp(index, 0, ClusterCount());
  FClusters.insert(FClusters.begin() + position, std::move(cluster));
  return position;
}

int32_t TClusterEngine::AddCluster(std::unique_ptr<TCluster> cluster) {
  return InsertCluster(std::move(cluster), ClusterCount());
}

// Takes the rest category to be the last of the list: with five categories and a rest, the new one
// gets index 4 and the rest moves to 5. UpdateClusters() computes its added positions from this
// same rule.
int32_t TClusterEngine::AddClusterBeforeRest(std::unique_ptr<TCluster> cluster) {
  return InsertCluster(std::move(cluster), RestCluster() != nullptr ? ClusterCount() - 1 : ClusterCount());
}

// An index outside the list is ignored. The category is destroyed, so pointers to it from the Find
// methods end here, and the numbers behind it stay as they were until RenumberClusters().
void TClusterEngine::DeleteCluster(int32_t index) {
  if (index < 0 || index >= ClusterCount()) return;
  FClusters.erase(FClusters.begin() + index);
}

// The target is an insertion place counted before the category is taken out, hence the step back
// when moving towards the end. In A B C D E, moving 1 to 4 takes out B and inserts it at 3, giving
// A C D B E; moving 3 to 1 gives A D B C E.
void TClusterEngine::MoveCluster(int32_t from, int32_t to) {
  if (from == to || from < 0 || from >= ClusterCount()) return;
  std::unique_ptr<TCluster> moved = std::move(FClusters[static_cast<size_t>(from)]);
  FClusters.erase(FClusters.begin() + from);
  const int32_t target = std::clamp(from < to ? to - 1 : to, 0, ClusterCount());
  FClusters.insert(FClusters.begin() + target, std::move(moved));
}

void TClusterEngine::ClearClusters() { FClusters.clear(); }

void TClusterEngine::RenumberClusters() {
  for (size_t i = 0; i < FClusters.size(); ++i) FClusters[i]->Number = static_cast<int32_t>(i);
}

namespace {

// Names shown to the user follow the application's settings; an owner without a table, or a table
// without settings, gets the standard format.
const TFormatSettings& ApplicationFormat(const TTableItem* owner) {
  const TTable* table = owner != nullptr ? owner->Table() : nullptr;
  const IModelSettings* applicationSettings = table != nullptr ? table->ModelSettings() : nullptr;
  return applicationSettings != nullptr ? applicationSettings->ApplicationDisplaySettings().Format
                                        : StandardFormatSettings;
}

}  // namespace

// Sorts by name in descending order, or reverses the list if it is already in that order, so
// repeated calls switch direction: 1, 2, 3 becomes 3, 2, 1 and then 1, 2, 3 again. Two names that
// both read as values of the input's type are compared as such, so 10 ranks above 9, while as
// texts "9" would rank above "10".
void TClusterEngine::SortClusters() {
  TTableItem* input = MapAttribute();
  const TAttributeDataType type = input != nullptr ? input->DataType() : TAttributeDataType(adtString);
  const TFormatSettings& format = ApplicationFormat(FOwner);
  const auto greater = [&](const std::unique_ptr<TCluster>& a, const std::unique_ptr<TCluster>& b) {
    const std::string left = a->GetName(type, format);
    const std::string right = b->GetName(type, format);
    if (type != adtString && IsValidValueStringForDataType(type, left, format) &&
        IsValidValueStringForDataType(type, right, format))
      return StringToDoubleForDataType(type, left, 0, format) > StringToDoubleForDataType(type, right, 0, format);
    return left > right;
  };
  // Equal neighbours do not break the order, so a list of equal names counts as sorted and is
  // reversed too.
  bool nonIncreasing = true;
  for (size_t i = 1; i < FClusters.size() && nonIncreasing; ++i) nonIncreasing = !greater(FClusters[i], FClusters[i - 1]);
  if (nonIncreasing) {
    std::reverse(FClusters.begin(), FClusters.end());
  } else {
    std::stable_sort(FClusters.begin(), FClusters.end(), greater);
  }
  RenumberClusters();
}

// Replaces all categories by those of the current map type. The list is cleared before the input
// is checked, so a missing input leaves it empty, as does a map type without a generator here. The
// generators need the sorted unique values, hence the Initialize() call ahead of the switch.
void TClusterEngine::Generate() {
  FNeedsRegeneration = false;
  TTable* table = Table();
  // A cached input that the reference no longer leads to would fill the list from the wrong
  // attribute.
  LU_ASSERT_REPORT(table->FindAttributeByUID(FClusterEngineVariableName.UID, loSearchCurrentTableAndGlobals) ==
                       MapAttribute(),
                   "Table()->GetAttributeByUID(FClusterEngineVariableName, loSearchCurrentTableAndGlobals) == "
                   "MapAttribute()",
                   __LINE__, "");
  ClearClusters();
  if (TTableItem* input = MapAttribute()) {
    if (!input->Initialized()) input->Initialize();
    switch (MapType.ToInt()) {
      case cetEquidistantRanges:
        // Custom bounds are texts and have to be read first; otherwise the smallest and largest
        // numbers are used, without the trailing NaN values.
        if (customminmax) {
          GenerateRanges(*input, CategoryCount, MinValue, MaxValue, true, true);
        } else if (input->DataType() == adtString) {
          GenerateTextRanges(*input, CategoryCount);
        } else if (const int32_t last = LastNumberIndex(*input); last >= 0) {
          // The numbers themselves: their texts may be rounded inwards.
          GenerateNumberRanges(*input, CategoryCount, input->NumericValue(0), input->NumericValue(last), false, false);
        }
        break;
      case cetEqualBinSize:
        GenerateEqualBinSize(*input, CategoryCount, true);
        break;
      case cetInterval:
        GenerateInterval(*input);
        break;
      case cetStatistical:
        GenerateStatistical(*input);
        break;
      case cetPercentages:
        GeneratePercentages(*input);
        break;
      case cetEqualBinSizeCount:
        GenerateEqualBinSize(*input, CategoryCount, false);
        break;
      case cetBinDate:
        GenerateDateBins(*input, DateBinning);
        break;
      case cetIdentity:
      case cetInstantiated:
        GenerateIdentity(*input);
        break;
      default:
        break;
    }
  }
  // UpdateClusters() merely adds single values while OriginalMapType names another kind; this
  // value makes it generate again or update the instantiated list instead.
  OriginalMapType = cetInstantiated;
  ApplyPaletteColors();
}

// Generates the categories once and then freezes them as an explicit list. The order counts:
// Generate() needs the wanted kind in MapType and overwrites OriginalMapType, so the kind is
// recorded after the call, where AddRestCluster() reads it to name the rest. MapType comes last
// and makes tofromXML() store the categories themselves.
void TClusterEngine::Instantiate(TClusterEngineTypes kind) {
  MapType = kind;
  Generate();
  OriginalMapType = kind;
  MapType = cetInstantiated;
}

// Makes one category per unique value with a text, in the input's order; values whose text is
// empty get none. For the identity type it also records the names of the first and last category
// as MinValue and MaxValue, which is skipped for an instantiated list.
void TClusterEngine::GenerateIdentity(TTableItem& input) {
  for (int32_t i = 0; i < input.UniqueValueCount(); ++i) {
    const std::string text = ValueText(input, i);
    if (text.empty()) continue;
    auto cluster = std::make_unique<TStringsTypeCluster>();
    cluster->SetSingleValue(text);
    cluster->Number = ClusterCount();
    AddCluster(std::move(cluster));
  }
  if (MapType != cetIdentity || FClusters.empty()) return;
  const TFormatSettings& format = ApplicationFormat(FOwner);
  MinValue = FClusters.front()->GetName(adtString, format);
  MaxValue = FClusters.back()->GetName(adtString, format);
  ApplyPaletteColors();
}

void TClusterEngine::GenerateRanges(TTableItem& input, double wanted, const std::string& minText,
                                    const std::string& maxText, bool customMin, bool customMax) {
  if (input.UniqueValueCount() == 0) return;
  // Texts have no numeric span, so the bound texts and the custom flags play no part for them.
  if (input.DataType() == adtString) {
    GenerateTextRanges(input, wanted);
    return;
  }
  GenerateNumberRanges(input, wanted, input.StringToDoubleOrZero(minText, Internal()),
                       input.StringToDoubleOrZero(maxText, Internal()), customMin, customMax);
}

// Divides the span from lo to hi into ranges. The count is rounded up while the width keeps the
// fractional count: 0 to 25 at an interval of 10 gives x = 2.5, so n is 3, the inner bounds are 25
// * 1 / 2.5 = 10 and 20, and the last range ends at 30. Rounding the divisor too would change the
// asked interval.
void TClusterEngine::GenerateNumberRanges(TTableItem& input, double wanted, double lo, double hi, bool customMin,
                                          bool customMax) {
  // The width comes from the capped count, not the wanted one: ranges of the wanted width cut at the cap
  // would end short of the maximum and leave the records above them in no range (a plainly wrong result).
  double x = std::min(wanted, static_cast<double>(MaxGeneratedRanges));
  int32_t n = CutCount(x);
  const double w = hi - lo;
  const bool nice = GenerateNiceNumbers && MapType == cetEquidistantRanges;
  TNiceBinRange r;
  if (nice) {
    // The nice bounds may need another number of ranges than asked for, so the returned count is
    // used, again limited.
    r = NiceBinRange(lo, hi, true, input.DataType(), n, n, true);
    n = std::min(r.Count, MaxGeneratedRanges);
  } else if (MapType == cetEquidistantRanges) {
    // Each extra open range below or above a custom bound counts towards the wanted number. With
    // 10 wanted from 0 to 80 and both ends open, 8 ranges of width 10 remain between the two open
    // ones. This applies to equidistant ranges; interval ranges keep their width and get the open
    // ones in addition.
    if (customMin && openbegin) {
      --n;
      x -= 1;
    }
    if (customMax && openend) {
      --n;
      x -= 1;
    }
  }
  // If the open ranges use up the whole count, x drops to 0 and must not become the divisor. With
  // 2 wanted and both ends open no inner range is made, and the two open ranges meet at the text
  // for lo.
  const double d = x < 1 ? 1 : x;
  const bool openBeginRange = customMin && openbegin && !nice;
  const bool openEndRange = customMax && openend && !nice;
  // Every inner bound is one text shared by the two ranges it separates, so no value falls between them.
  const auto boundNumber = [&](int32_t k) { return nice ? r.Start + k * r.Step : lo + w * k / d; };
  // Reversed bounds run downwards: their first bound is the upper one.
  const bool down = lo > hi;
  // Outer bounds are stretched to cover lo and hi and rounded outwards, so the extreme values stay
  // inside. Inner bounds may round either way, since the neighbours share the same text.
  const auto boundText = [&](int32_t k, int32_t m) {
    if (k == 0) {
      const double first = down ? std::max(boundNumber(0), lo) : std::min(boundNumber(0), lo);
      return OuterBoundText(input, first, down);
    }
    if (k == m) {
      const double last = down ? std::min(boundNumber(m), hi) : std::max(boundNumber(m), hi);
      return OuterBoundText(input, last, !down);
    }
    return input.DoubleToString(boundNumber(k), Internal(), false);
  };
  int32_t number = 0;
  const int32_t m = std::max(n, 0);
  if (openBeginRange) AddCluster(NewRange(number++, "", boundText(0, m), true));
  std::string start = boundText(0, m);
  for (int32_t i = 0; i < m; ++i) {
    const std::string end = boundText(i + 1, m);
    // An open outer side is made by leaving the bound of the first or last range empty, unless a
    // separate open range already covers that side.
    const bool openStart = i == 0 && openbegin && (nice || !customMin);
    const bool openEnd = i == m - 1 && openend && (nice || !customMax);
    // A shared bound belongs to the range that begins with it. The last range includes its end,
    // except when an open range follows and starts there.
    const bool exclusive = i < m - 1 || openEndRange;
    AddCluster(NewRange(number++, openStart ? "" : start, openEnd ? "" : end, exclusive));
    start = end;
  }
  if (openEndRange) AddCluster(NewRange(number, boundText(m, m), "", false));
}

// Divides the sorted unique values by position, not by frequency. Each range begins at the value
// where the previous one ends, and the last includes its end.
void TClusterEngine::GenerateTextRanges(TTableItem& input, double wanted) {
  const int32_t U = input.UniqueValueCount();
  const int32_t n = CutCount(std::min(wanted, static_cast<double>(MaxGeneratedRanges)));
  if (U == 0 || n == 0) return;
  // Gives the value index at which range i begins. With 10 values and 3 ranges the indexes are 0,
  // 3, 6 and finally 9. The product is taken in 64 bits, as index times count may exceed 32.
  const auto k = [&](int32_t i) {
    if (i == 0) return 0;
    if (i == n) return U - 1;
    return static_cast<int32_t>(static_cast<int64_t>(i) * U / n);
  };
  // Cut by characters, never inside one: a cut UTF-8 sequence would be no text.
  const auto cut = [&](int32_t i) {
    const std::string text = ValueText(input, k(i));
    return text.substr(0, UTF8CharsToBytes(20, text));
  };
  for (int32_t i = 0; i < n; ++i) {
    // The last end is the whole text: a cut one sorts before the longer values that begin with it.
    const std::string end = i + 1 == n ? ValueText(input, U - 1) : cut(i + 1);
    AddCluster(NewRange(i, cut(i), end, i < n - 1));
  }
}

void TClusterEngine::GenerateInterval(TTableItem& input) {
  double plain = 0;
  // The size is read as a plain number first, and that result is the default for reading it as a
  // value of the input's type.
  if (!TryStrToFloatSep(IntervalSize, plain, Internal().DecimalSeparator(), Internal().ThousandSeparator)) plain = 0;
  double iv = input.StringToDouble(IntervalSize, plain, Internal());
  // The size is a divisor below, so zero and NaN become 1.
  if (iv == 0 || std::isnan(iv)) iv = 1;
  const int32_t last = LastNumberIndex(input);
  if (last < 0) return;
  // Custom bounds that the input cannot read switch the custom bounds off: the first and last values count.
  if (customminmax &&
      (!input.IsValidValueString(MinValue, Internal()) || !input.IsValidValueString(MaxValue, Internal())))
    customminmax = false;
  // Texts have no span to divide: the interval counts sorted values.
  if (input.DataType() == adtString) {
    // With 100 unique values, an interval of 25 gives 4 ranges.
    GenerateRanges(input, input.UniqueValueCount() / iv, "", "", false, false);
    return;
  }
  const bool custom = customminmax;
  const double a = custom ? input.StringToDoubleOrZero(MinValue, Internal()) : input.NumericValue(0);
  double b = custom ? input.StringToDoubleOrZero(MaxValue, Internal()) : input.NumericValue(last);
  // A single value has no span; widening it by 1 still gives a range. The value 5 with size 1
  // becomes 5 to 6.
  if (b == a) b = a + 1;
  const double x = (b - a) / iv;
  // Checked before any range is made: the ranges must reach the maximum, so they cannot be cut. Cut ranges
  // of the asked interval would end short of it and leave most records in no range without an error (a
  // plainly wrong result).
  if (std::ceil(x) > MaxGeneratedRanges)
    throw InitializeError(TooManyCategoriesText(static_cast<int64_t>(std::min(std::ceil(x), 9e18)),
                                                "The interval size " + IntervalSize));
  // The fractional count is passed on so that the width stays the asked interval. With custom
  // bounds, the open ends add ranges beyond this count.
  GenerateNumberRanges(input, x, a, b, custom, custom);
}

// Cuts the sorted values where the running weight reaches each equal share of the total. The
// weight of a value is its frequency or, if weighted, the value times its frequency. No more
// ranges are made than there are values.
void TClusterEngine::GenerateEqualBinSize(TTableItem& input, int32_t wanted, bool weighted) {
  const int32_t U = LastNumberIndex(input) + 1;
  const int32_t N = std::min({wanted, U, MaxGeneratedRanges});
  if (N <= 0) return;
  std::vector<double> weights(static_cast<size_t>(U));
  double S = 0;
  for (int32_t i = 0; i < U; ++i) {
    const double frequency = input.UniqueValueFrequency(i);
    weights[static_cast<size_t>(i)] = weighted ? input.NumericValue(i) * frequency : frequency;
    S += weights[static_cast<size_t>(i)];
  }
  const bool numbers = input.DataType() != adtString;
  const std::string first = numbers ? OuterBoundText(input, input.NumericValue(0), false) : ValueText(input, 0);
  const std::string last = numbers ? OuterBoundText(input, input.NumericValue(U - 1), true) : ValueText(input, U - 1);
  // j counts the values taken so far, acc is their total weight, and s is the index of the bound
  // shared by two ranges. With six values of frequency 1 and three ranges, the unweighted total is
  // 6: the shares 2 and 4 are reached at the indexes 1 and 3, which become the inner bounds. As
  // the ends are exclusive, each such value belongs to the range that begins with it.
  int32_t j = 0;
  double acc = 0;
  int32_t s = 0;
  for (int32_t g = 1; g <= N; ++g) {
    const std::string start = g == 1 ? (openbegin ? "" : first) : ValueText(input, s);
    while (acc < S / N * g && j < U) acc += weights[static_cast<size_t>(j++)];
    std::string end;
    if (g < N) {
      // The bound never moves back, and it stays at 0 when no value has been taken yet, where j -
      // 1 would be -1.
      s = std::max(j - 1, s);
      end = ValueText(input, s);
    } else if (!openend) {
      end = last;
    }
    AddCluster(NewRange(g - 1, start, end, g < N));
  }
}

// Turns the selected percentage marks into value indexes and makes a range between each selected
// mark and the next. Marks 0 and 10, the first and the last value, are always selected, so without
// flags one range covers everything.
void TClusterEngine::GeneratePercentages(TTableItem& input) {
  const int32_t last = LastNumberIndex(input);
  if (last < 0) return;
  std::vector<double> cumulative(static_cast<size_t>(last + 1));
  double T = 0;
  for (int32_t i = 0; i <= last; ++i) cumulative[static_cast<size_t>(i)] = T += input.UniqueValueFrequency(i);
  static constexpr double shares[9] = {0.05, 0.1, 0.2, 0.25, 0.5, 0.75, 0.8, 0.9, 0.95};
  int32_t P[11] = {};
  P[10] = last;
  for (int32_t k = 1; k <= 9; ++k) {
    // A mark is the last value whose cumulative count is still below the share, or the first value
    // if there is none. With the cumulative counts 5, 10, 15 and 20, the 50 % limit of 10 is
    // reached at index 1, so the mark is index 0.
    const double limit = shares[k - 1] * T;
    const auto below = std::lower_bound(cumulative.begin(), cumulative.end(), limit);
    P[k] = below == cumulative.begin() ? 0 : static_cast<int32_t>(below - cumulative.begin()) - 1;
  }
  bool selected[11] = {true, false, false, false, false, false, false, false, false, false, true};
  const auto flag = [&](size_t i) { return i < FFlagsPercStat.size() && FFlagsPercStat[i] != 0; };
  // A list of seven flags leaves out the 20 % and 80 % marks, so its positions are mapped onto the
  // nine; any other length is read in the order of the shares. Missing flags count as off.
  if (FFlagsPercStat.size() == 7) {
    static constexpr int32_t sevenFlags[7] = {1, 2, 4, 5, 6, 8, 9};
    for (size_t i = 0; i < 7; ++i) selected[sevenFlags[i]] = flag(i);
  } else {
    for (size_t i = 0; i < 9; ++i) selected[i + 1] = flag(i);
  }
  const bool numbers = input.DataType() != adtString;
  int32_t previous = 0;
  for (int32_t k = 1; k <= 10; ++k) {
    if (!selected[k]) continue;
    const std::string start = previous == 0 && numbers ? OuterBoundText(input, input.NumericValue(P[0]), false)
                                                       : ValueText(input, P[previous]);
    const std::string end =
        k == 10 && numbers ? OuterBoundText(input, input.NumericValue(P[10]), true) : ValueText(input, P[k]);
    // The number is that of the upper mark, not the place in the list, so it has gaps where marks
    // are not selected until RenumberClusters() runs.
    auto range = NewRange(k, start, end, k < 10);
    range->MinMaxSeparator = " .. ";
    AddCluster(std::move(range));
    previous = k;
  }
}

// Makes ranges between multiples of the standard deviation around the mean, weighting each value
// by its frequency. The smallest and largest number always close the ends, so without any selected
// mark a single range remains.
void TClusterEngine::GenerateStatistical(TTableItem& input) {
  const int32_t last = LastNumberIndex(input);
  if (last < 0) return;
  double n = 0;
  double sum = 0;
  std::vector<std::pair<double, double>> values;  // frequency, value
  for (int32_t i = 0; i <= last; ++i) {
    // The number is read back from the value's text, so the mean and deviation rest on values as
    // precise as that text.
    const double v = input.StringToDoubleOrZero(ValueText(input, i), Internal());
    // NaN is no number of the distribution, whatever its text.
    if (std::isnan(v) || std::isnan(input.NumericValue(i))) continue;
    const double f = input.UniqueValueFrequency(i);
    values.emplace_back(f, v);
    n += f;
    sum += f * v;
  }
  // Guards the division when every value was skipped.
  const double mean = n < 1 ? 0 : sum / n;
  double squares = 0;
  for (const auto& [f, v] : values) squares += f * (v - mean) * (v - mean);
  const double variance = n < 1 ? 0 : squares / n;
  const double sd = variance > 0 ? std::sqrt(variance) : 0;
  double B[15];
  B[0] = input.NumericValue(0);
  // Index 7 is the mean, and each step is one deviation: 1 is the mean minus six deviations and 13
  // the mean plus six.
  for (int32_t k = 1; k <= 13; ++k) B[k] = mean + (k - 7) * sd;
  B[14] = input.NumericValue(last);
  bool selected[15] = {};
  selected[0] = selected[14] = true;
  const auto flag = [&](size_t i) { return i < FFlagsPercStat.size() && FFlagsPercStat[i] != 0; };
  // A mark outside the data would turn the bounds around, so marks below the mean must lie above
  // the smallest number and those above it below the largest. With mean 10, deviation 4 and
  // minimum 3, the mark at 6 is taken and the one at 2 is not.
  const auto select = [&](int32_t k, bool on) {
    if (!on) return;
    if (k < 7) selected[k] = B[0] < B[k];
    if (k == 7) selected[k] = true;
    if (k > 7) selected[k] = B[k] < B[14];
  };
  // Five flags stand for the marks from minus two to plus two deviations; other lengths are read
  // from minus six upwards.
  if (FFlagsPercStat.size() == 5) {
    static constexpr int32_t fiveFlags[5] = {5, 6, 7, 8, 9};
    for (size_t i = 0; i < 5; ++i) select(fiveFlags[i], flag(i));
  } else {
    for (size_t i = 0; i < 13; ++i) select(static_cast<int32_t>(i) + 1, flag(i));
  }
  int32_t previous = 0;
  for (int32_t k = 1; k <= 14; ++k) {
    if (!selected[k]) continue;
    const std::string start =
        previous == 0 ? OuterBoundText(input, B[0], false) : input.DoubleToString(B[previous], Internal(), false);
    const std::string end = k == 14 ? OuterBoundText(input, B[14], true) : input.DoubleToString(B[k], Internal(), false);
    auto range = NewRange(k, start, end, k < 14);
    range->MinMaxSeparator = " .. ";
    AddCluster(std::move(range));
    previous = k;
  }
}

namespace {

// Gives the start of the bin that holds the value: the day itself without its time, the first of
// its month, or 1 January of its year. The year is checked before the cast to 16 bits, where an
// outside value would wrap into a wrong year.
TDateTime FirstDayOf(TDateTime value, TMapDateBinning binning) {
  if (binning == mdbDay) return std::floor(value.Val());
  int32_t year = 0;
  uint16_t month = 0;
  uint16_t day = 0;
  DecodeDate(value, year, month, day);
  TDateTime result;
  if (year < 1 || year > 9999 ||
      !TryEncodeDate(static_cast<uint16_t>(year), binning == mdbYear ? 1 : month, 1, result))
    throw lu::parse_error("invalid EncodeDate");
  return result;
}

// The number of calendar bins from the first to the last value, counted without making them.
int64_t DateBinCount(TDateTime first, TDateTime last, TMapDateBinning binning) {
  // Both ends count, hence the added 1. For months, November to February of the next year gives 12
  // + (2 - 11) + 1 = 4.
  if (binning == mdbDay) return static_cast<int64_t>(std::floor(last.Val()) - std::floor(first.Val())) + 1;
  int32_t y1 = 0;
  int32_t y2 = 0;
  uint16_t m1 = 0;
  uint16_t m2 = 0;
  uint16_t d = 0;
  DecodeDate(first, y1, m1, d);
  DecodeDate(last, y2, m2, d);
  if (binning == mdbYear) return static_cast<int64_t>(y2) - y1 + 1;
  return (static_cast<int64_t>(y2) - y1) * 12 + (static_cast<int64_t>(m2) - m1) + 1;
}

}  // namespace

// Makes one range per calendar year, month or day from the bin of the smallest value up to that of
// the largest, including bins that hold no value. Each bin runs from its start up to, but not
// including, the start of the next.
void TClusterEngine::GenerateDateBins(TTableItem& input, TMapDateBinning binning) {
  // The check also keeps the later index into unitNames within its three entries.
  if (binning.ToInt() < mdbYear || binning.ToInt() > mdbDay) return;
  const int32_t last = LastNumberIndex(input);
  if (last < 0) return;
  const auto* attribute = dynamic_cast<const TAttribute*>(&input);
  const double low = attribute != nullptr ? attribute->MinValue() : input.NumericValue(0);
  const double high = attribute != nullptr ? attribute->MaxValue() : input.NumericValue(last);
  // Infinite or NaN limits cannot be turned into calendar dates or counted.
  if (!std::isfinite(low) || !std::isfinite(high)) return;
  static const char* const unitNames[3] = {"year", "month", "day"};
  // The count is known before the loop: a wide span in small units must not run on without bound.
  const int64_t count = DateBinCount(low, high, binning);
  if (count > MaxGeneratedRanges)
    throw InitializeError(TooManyCategoriesText(count, std::string("Binning by ") + unitNames[binning.ToInt()]));
  TDateTime a = FirstDayOf(low, binning);
  for (;;) {
    const TDateTime e = binning == mdbYear ? IncMonth(a, 12) : binning == mdbMonth ? IncMonth(a, 1) : TDateTime(a + 1.0);
    auto range = NewRange(ClusterCount(), input.DoubleToString(a, Internal(), false),
                          input.DoubleToString(e, Internal(), false), true);
    int32_t year = 0;
    uint16_t month = 0;
    uint16_t day = 0;
    DecodeDate(a, year, month, day);
    std::string name;
    // Years are named by their number and months as year and two-digit month, such as 2020-04; a
    // day is named by its start date.
    if (binning == mdbYear) {
      name = std::to_string(year);
    } else if (binning == mdbMonth) {
      name = std::to_string(year) + "-" + (month < 10 ? "0" : "") + std::to_string(month);
    } else {
      name = input.DoubleToString(a, Internal(), false);
    }
    range->SetName(name, adtString, Internal());
    AddCluster(std::move(range));
    // A maximum on a bin's start gets that bin: the ends are exclusive.
    if (!(e <= high)) break;
    a = e;
  }
}

// Appends the rest at the end, where AddClusterBeforeRest() expects it. An instantiated list is
// named after the kind it was generated from, as MapType no longer tells.
void TClusterEngine::AddRestCluster() {
  auto rest = std::make_unique<TOtherTypeCluster>();
  rest->Number = ClusterCount();
  const TClusterEngineTypes kind = MapType == cetInstantiated ? OriginalMapType : MapType;
  std::string name = "Rest";
  switch (kind.ToInt()) {
    case cetStatistical:
      name = "Outside SD selected";
      break;
    case cetEquidistantRanges:
    case cetEqualBinSize:
    case cetPercentages:
    case cetEqualBinSizeCount:
      name = "Outside Range Defined";
      break;
    default:
      break;
  }
  rest->SetName(name, adtString, ApplicationFormat(FOwner));
  AddCluster(std::move(rest));
}

// Brings the categories in line with the current input in one of three ways. A list generated from
// a known kind keeps its categories and gains one for each value that none but the rest holds;
// other map types are generated anew; a plain instantiated list goes to UpdateInstantiated().
void TClusterEngine::UpdateClusters() {
  TTableItem* input = MapAttribute();
  if (input == nullptr) return;
  if (OriginalMapType != cetInstantiated) {
    // The linear search of every value, with the categories indexed once: positions 2 i for the present
    // ones, and for the added ones the place AddClusterBeforeRest gives them, which is after the earlier
    // added ones and, with a rest category, just before the last present category.
    TFirstMatchIndex index(*input);
    const int64_t present = ClusterCount();
    for (int64_t i = 0; i < present; ++i) index.Add(FClusters[static_cast<size_t>(i)].get(), 2 * i);
    // With four categories of which the last is the rest, the present positions are 0, 2, 4 and 6,
    // and the added ones get 5, between the third and the rest. Without a rest they get 8, behind
    // all others.
    const int64_t addedPosition = RestCluster() != nullptr ? 2 * (present - 1) - 1 : 2 * present;
    for (int32_t i = 0; i < input->UniqueValueCount(); ++i) {
      const TCluster* found = index.Find(i);
      if (found != nullptr && dynamic_cast<const TOtherTypeCluster*>(found) == nullptr) continue;
      auto cluster = std::make_unique<TStringsTypeCluster>();
      cluster->SetSingleValue(ValueText(*input, i));
      TCluster* added = cluster.get();
      AddClusterBeforeRest(std::move(cluster));
      // Indexing the new category at once lets a later value with an equal text, under the
      // category's letter-case rule, find it instead of getting a second one.
      index.Add(added, addedPosition);
    }
    return;
  }
  if (MapType != cetInstantiated) {
    Generate();
    return;
  }
  UpdateInstantiated(*input);
}

// Gives each value that the records put into the rest category, and that no value category lists,
// a category of its own. Without a rest category nothing is added. The new texts are collected
// before any insertion, so the index stays valid throughout.
void TClusterEngine::UpdateInstantiated(TTableItem& input) {
  THashedStringListN listed(1024, false);
  for (const auto& cluster : FClusters) {
    if (typeid(*cluster) != typeid(TStringsTypeCluster)) continue;
    for (const std::string& text : static_cast<TStringsTypeCluster&>(*cluster).FUniqueStringsInCluster.Strings())
      listed.Add(text);
  }
  // The records of the input's own table: an input of a global table has its own records.
  const TTable* records = input.Table() != nullptr ? input.Table() : Table();
  // The categories do not change here: the linear search's answer is taken once per value index.
  TFirstMatchIndex index(input);
  for (size_t i = 0; i < FClusters.size(); ++i) index.Add(FClusters[i].get(), static_cast<int64_t>(i));
  const int32_t unique = std::max(input.UniqueValueCount(), 0);
  constexpr int32_t special = SpecialValueIndexCount;
  // Remembers the answer per value index, with -1 for not asked yet. Special values have negative
  // indexes, so all are shifted: -special lands in slot 0 and the value index 0 in slot special.
  std::vector<int8_t> restOfValue(static_cast<size_t>(unique) + special, -1);
  const auto inRest = [&](int32_t valueIndex) {
    const auto isRest = [&] {
      const TCluster* found = index.Find(valueIndex);
      return found != nullptr && found->ClusterType() == ctOtherTypeCluster;
    };
    // An index outside the table is still answered, just not remembered.
    if (valueIndex < -special || valueIndex >= unique) return isRest();
    int8_t& known = restOfValue[static_cast<size_t>(valueIndex + special)];
    if (known < 0) known = isRest() ? 1 : 0;
    return known == 1;
  };
  THashedStringListN unlisted(1024, false);
  for (int32_t record = 0; record < records->DataCount(); ++record) {
    if (inRest(input.ValueIndexOfRecord(record))) unlisted.Add(input.ValueStringOfRecord(record));
  }
  std::vector<std::string> known = listed.Strings();
  std::vector<std::string> found = unlisted.Strings();
  // set_difference needs both lists sorted by the same order. The sorting also puts the added
  // categories in text order.
  std::sort(known.begin(), known.end());
  std::sort(found.begin(), found.end());
  std::vector<std::string> added;
  std::set_difference(found.begin(), found.end(), known.begin(), known.end(), std::back_inserter(added));
  int32_t position = ClusterCount();
  // New categories go ahead of the rest categories at the end, as those would otherwise catch the
  // values first. In A, B, Rest the position steps back from 3 to 2.
  if (!FClusters.empty() && FClusters.back()->ClusterType() == ctOtherTypeCluster) {
    while (position > 0 && FClusters[static_cast<size_t>(position - 1)]->ClusterType() == ctOtherTypeCluster)
      --position;
  }
  for (const std::string& text : added) {
    if (text.empty()) continue;
    auto cluster = std::make_unique<TStringsTypeCluster>();
    cluster->SetSingleValue(text);
    cluster->Number = position;
    InsertCluster(std::move(cluster), position++);
  }
}

// Defines the answer for overlapping categories: the first in list order wins. It also serves
// special values, whose indexes are negative.
TCluster* TClusterEngine::FindClusterLinear(int32_t valueIndex) {
  TTableItem* input = MapAttribute();
  if (input == nullptr) return nullptr;
  for (const auto& cluster : FClusters) {
    if (cluster->ContainsValueIndex(valueIndex, input)) return cluster.get();
  }
  return nullptr;
}

// Expects ranges in ascending order and narrows the search by their cached bound numbers, which
// may not be parsed yet for some. The result is therefore confirmed by the membership test, and
// null means that FindCluster() still has to search linearly.
TCluster* TClusterEngine::FindClusterBinary(int32_t valueIndex) {
  TTableItem* input = MapAttribute();
  if (input == nullptr || FClusters.empty()) return nullptr;
  const double x = input->NumericValue(valueIndex);
  const int32_t count = ClusterCount();
  int32_t lo = 0;
  int32_t hi = count - 1;
  int32_t mid = hi / 2;
  do {
    const auto* range = dynamic_cast<const TRangeTypeCluster*>(FClusters[static_cast<size_t>(mid)].get());
    // A category of another kind has no bounds to steer by, so the search stops and tests the
    // start of the list.
    if (range == nullptr) {
      mid = 0;
      break;
    }
    if (x > range->FMaxNumber) {
      lo = mid + 1;
    } else if (x < range->FMinNumber) {
      hi = mid - 1;
    } else {
      break;
    }
    // Clamped because hi may have dropped to -1 or lo risen to the count.
    mid = std::clamp((lo + hi) / 2, 0, count - 1);
  } while (lo < hi);
  // The neighbours are tried because the loop ignores exclusive bounds: for a value equal to a
  // shared bound it may stop at the lower range, whose end is exclusive, while the next range
  // holds the value.
  const auto contains = [&](int32_t i) { return FClusters[static_cast<size_t>(i)]->ContainsValueIndex(valueIndex, input); };
  if (contains(mid)) return FClusters[static_cast<size_t>(mid)].get();
  if (mid > 0 && contains(mid - 1)) return FClusters[static_cast<size_t>(mid - 1)].get();
  if (mid < count - 1 && contains(mid + 1)) return FClusters[static_cast<size_t>(mid + 1)].get();
  return nullptr;
}

// Guesses the category by assuming ranges of similar width, then tries the one before it, the
// binary search and at last the linear search. Special values, texts, short lists and lists that
// do not begin and end with a range go straight to the linear search.
TCluster* TClusterEngine::FindCluster(int32_t valueIndex) {
  TTableItem* input = MapAttribute();
  const int32_t count = ClusterCount();
  if (valueIndex < 0 || input == nullptr || input->DataType() == adtString || count < 6)
    return FindClusterLinear(valueIndex);
  auto* first = dynamic_cast<TRangeTypeCluster*>(FClusters.front().get());
  auto* last = dynamic_cast<TRangeTypeCluster*>(FClusters.back().get());
  if (first == nullptr || last == nullptr) return FindClusterLinear(valueIndex);
  // The bound numbers are a cache that the first membership test fills.
  if (first->ParsedDataType != input->DataType()) first->ParseBounds(*input);
  if (last->ParsedDataType != input->DataType()) last->ParseBounds(*input);
  const double x = input->NumericValue(valueIndex);
  const double lo = first->FMaxNumber;
  const double hi = last->FMinNumber;
  int32_t guess = 0;
  if (x <= lo) {
    guess = 0;
  } else if (x > hi) {
    guess = count - 1;
  } else {
    // With ten ranges of width 10 from 0 to 100, lo is 10 and hi is 90. The value 45 gives 35 /
    // (80 / 9) = 3.9, cut to 3, so the guess is 4, the range from 40 to 50. The value 55 gives
    // 5.06 and the guess 6, one too far, which the test of the previous range makes good.
    const double quotient = std::trunc((x - lo) / ((hi - lo) / (count - 1)));
    // Equal limits or a NaN value make the quotient infinite or NaN, which must not be cast to an
    // integer.
    guess = std::isfinite(quotient) && std::fabs(quotient) < 2147483647.0
                ? std::min(static_cast<int32_t>(quotient) + 1, count - 1)
                : 0;
    guess = std::max(guess, 0);
  }
  if (FClusters[static_cast<size_t>(guess)]->ContainsValueIndex(valueIndex, input))
    return FClusters[static_cast<size_t>(guess)].get();
  if (guess > 0 && FClusters[static_cast<size_t>(guess - 1)]->ContainsValueIndex(valueIndex, input))
    return FClusters[static_cast<size_t>(guess - 1)].get();
  if (TCluster* found = FindClusterBinary(valueIndex)) return found;
  return FindClusterLinear(valueIndex);
}

// Works on a bare number and needs no input attribute; as in the linear search, the first category
// that holds it wins.
TCluster* TClusterEngine::FindClusterForNumber(double number) const {
  for (const auto& cluster : FClusters) {
    if (cluster->ContainsNumber(number)) return cluster.get();
  }
  return nullptr;
}

// True if every category is a range and each lies wholly above the one before. All bounds are
// parsed anew, so the numbers fit the current input. An empty list counts as sorted when the input
// is not of texts.
bool TClusterEngine::HasSortedDisjointRanges() {
  TTableItem* input = MapAttribute();
  if (input == nullptr || input->DataType() == adtString) return false;
  for (const auto& cluster : FClusters) {
    auto* range = dynamic_cast<TRangeTypeCluster*>(cluster.get());
    if (range == nullptr) return false;
    range->ParseBounds(*input);
  }
  for (size_t i = 1; i < FClusters.size(); ++i) {
    const auto& before = static_cast<const TRangeTypeCluster&>(*FClusters[i - 1]);
    const auto& after = static_cast<const TRangeTypeCluster&>(*FClusters[i]);
    if (before.FMaxNumber < after.FMinNumber) continue;
    // Touching ranges are disjoint if at least one side excludes the shared bound, as with 0 to 10
    // with an exclusive end followed by 10 to 20.
    if (before.FMaxNumber == after.FMinNumber && (before.UseLessThan || after.UseGreaterThan)) continue;
    return false;
  }
  return true;
}

void TClusterEngine::ApplyPaletteColors() {
  std::unique_ptr<TColorPalette> palette;
  if (FOwner != nullptr) {
    TTableItem* input = MapAttribute();
    try {
      palette = BuildPalette(*FOwner->Palette(), input != nullptr ? input->DataType() : TAttributeDataType(adtString));
    } catch (const lu::exception&) {
      // A palette that cannot be built must not stop the generation; the fixed colour is used
      // instead.
      palette.reset();
    }
  }
  if (palette == nullptr) {
    for (const auto& cluster : FClusters) cluster->Color = TLUColor{TUID(), "", NoPaletteColor, cmCustom};
    return;
  }
  FOwner->PreparePalette(*palette);
  // The rest category takes no palette colour, so the colours spread over the others alone. The
  // loop below stops at the last colour, and categories behind it keep the colour they have.
  palette->SetColorCount(ClusterCount() - (RestCluster() != nullptr ? 1 : 0));
  const TBasePalette& active = palette->ActivePalette();
  for (int32_t i = 0; i < ClusterCount() && i < active.ColorCount; ++i) {
    const uint32_t rgb = static_cast<uint32_t>(PackRGB(active.ColorOfIndex(i)));
    // Sets the top byte, which the packed RGB value does not supply, to full opacity.
    FClusters[static_cast<size_t>(i)]->Color = TLUColor{TUID(), "", rgb | 0xFF000000u, cmCustom};
  }
}

// Writes the flags as a list, but reads two forms: the list and, for documents older than it, a
// count with one numbered entry per flag. tofromXML() must read the three bound switches before
// this call, as the older form can replace them.
void TClusterEngine::tofromFlags(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  if (ToFrom.isSaving()) {
    const TBXMLNodePtr array = node->AddChild("FFlagsPercStat", lutArray);
    for (uint8_t flag : FFlagsPercStat) {
      bool value = flag != 0;
      ToFrom.tofromBoolValue(array->AddChild(""), value);
    }
    return;
  }
  FFlagsPercStat.clear();
  if (const TBXMLNodePtr array = node->FindChild("FFlagsPercStat")) {
    for (const TBXMLNodePtr& child : array->FChildNodes) {
      bool value = false;
      ToFrom.tofromBoolValue(child, value);
      FFlagsPercStat.push_back(value ? 1 : 0);
    }
  }
  if (!ToFrom.excludesMajor(MajorPercStatFlagsList)) return;
  int32_t count = 0;
  ToFrom.tofromInt(node, count, "FlagsNr", 0);
  // Without a count, the flags read from the list above stay.
  if (count <= 0) return;
  // No more flags than the node has children: a damaged count must not allocate without bound. A flag
  // that is missing reads as true.
  const size_t stored = std::min(static_cast<size_t>(count), ChildNodesOf(node).size());
  std::vector<uint8_t> flags;
  for (size_t i = 0; i < stored; ++i) {
    bool value = true;
    ToFrom.tofromBool(node, value, "Flags" + std::to_string(i), true);
    flags.push_back(value ? 1 : 0);
  }
  FFlagsPercStat = flags;
  const auto at = [&](size_t i) { return i < flags.size() ? flags[i] != 0 : true; };
  // In the older form a count of three or two means the bound switches, not percentage or
  // deviation marks. With three, the first is customminmax; with two, just the open ends are set.
  if (count == 3) {
    customminmax = at(0);
    openbegin = at(1);
    openend = at(2);
  } else if (count == 2) {
    openbegin = at(0);
    openend = at(1);
  }
}

// Stores each category with its class name, which reading uses to create the right class before
// its members are filled. The list is emptied first on reading, so a node without categories gives
// an empty list.
void TClusterEngine::tofromClusters(const TLoadSave& ToFrom, const TBXMLNodePtr& node, TAttributeDataType inputType) {
  const TFormatSettings& format = ToFrom.isJson() ? ApplicationFormat(FOwner) : Internal();
  if (ToFrom.isSaving()) {
    MapAttribute();
    const TBXMLNodePtr array = node->AddChild("Clusters", lutArray);
    for (const auto& cluster : FClusters) {
      const TBXMLNodePtr child = array->AddChild("");
      // Categories name their class alone: the front end's JSON lists no category classes beside it.
      child->GetOrAddChild("$type")->SetValue(ClusterTypeNameOf(*cluster));
      cluster->tofromXML(ToFrom, child, inputType, ApplicationFormat(FOwner));
    }
    return;
  }
  ClearClusters();
  const TBXMLNodePtr array = node->FindChild("Clusters");
  if (!array) return;
  for (const TBXMLNodePtr& child : array->FChildNodes) {
    const TBXMLNodePtr type = child->FindChild("$type");
    const std::string typeName = type ? type->FValue : std::string();
    // This kind is skipped with a warning, as an unknown name passed to CreateClusterByTypeName()
    // would throw and end the loading.
    if (typeName == "CategoryExpression") {
      Log("Warning: Skipped a category expression.");
      continue;
    }
    std::unique_ptr<TCluster> cluster = CreateClusterByTypeName(typeName);
    cluster->tofromXML(ToFrom, child, inputType, format);
    // Added directly and not through InsertCluster(), so the UID stays as the reading left it.
    FClusters.push_back(std::move(cluster));
  }
}

// One routine for both directions, so names and defaults cannot drift apart. The map type is
// handled before the categories because it decides whether they are stored: just an instantiated
// list is, while other types store their settings alone and are marked for regeneration on
// loading.
void TClusterEngine::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  if (ToFrom.isSaving()) RenumberClusters();
  ToFrom.tofromAttributeRefNode(node, FClusterEngineVariableName, "OriginalAttributeName");
  ToFrom.tofromEnum(node, MapType, "MapType", TClusterEngineTypes(cetInstantiated));
  ToFrom.tofromEnum(node, OriginalMapType, "OriginalMapType", TClusterEngineTypes(cetInstantiated));
  ToFrom.tofromInt(node, CategoryCount, "CategoryCount", 10);
  ToFrom.tofromBool(node, GenerateNiceNumbers, "GenerateNiceNumbers", false);
  ToFrom.tofromEnum(node, DateBinning, "DateBinning", TMapDateBinning(mdbMonth));
  // The reference has just been read, so an input found for the previous one no longer counts.
  if (ToFrom.isLoading()) FInputCache = nullptr;
  TAttributeDataType inputType = adtUnknown;
  if (ToFrom.isJson()) {
    TTableItem* input = ToFrom.isSaving() ? MapAttribute() : nullptr;
    int32_t stored = input != nullptr ? input->DataType().ToInt() : 0;
    ToFrom.tofromInt(node, stored, "InputType", -2);
    // A missing or unknown type names the values as texts: the JSON names need a real type.
    inputType = stored >= 0 && stored < adtUnknown ? TAttributeDataType(static_cast<TAttributeDataTypeDef>(stored))
                                                   : TAttributeDataType(adtString);
  }
  ToFrom.tofromString(node, IntervalSize, "IntervalSize", "1");
  ToFrom.tofromString(node, MinValue, "MinValue", "");
  ToFrom.tofromString(node, MaxValue, "MaxValue", "");
  ToFrom.tofromBool(node, openbegin, "openbegin", true);
  ToFrom.tofromBool(node, openend, "openend", true);
  ToFrom.tofromBool(node, customminmax, "customminmax", true);
  tofromFlags(ToFrom, node);
  if (MapType == cetInstantiated) {
    tofromClusters(ToFrom, node, inputType);
  } else if (ToFrom.isLoading()) {
    ClearClusters();
    FNeedsRegeneration = true;
  }
  // Replaces the stored numbers by list positions, which also closes gaps left by skipped
  // categories.
  if (ToFrom.isLoading()) RenumberClusters();
}

// Makes deep copies of the categories, so the two engines share none. Assigning an engine to
// itself must return early, as the list is cleared before it is copied.
void TClusterEngine::Assign(const TClusterEngine& source, bool keepUIDs) {
  if (&source == this) return;
  ClearClusters();
  FClusterEngineVariableName = source.FClusterEngineVariableName;
  MapType = source.MapType;
  OriginalMapType = source.OriginalMapType;
  // The owner here may belong to another table, so the input is looked up again from this side.
  FInputCache = nullptr;
  int32_t number = 0;
  for (const auto& original : source.FClusters) {
    std::unique_ptr<TCluster> cluster;
    // The registry finds the entry that matches the category's class and creates an empty one of
    // that class, since Assign() of a category requires the same kind.
    for (const auto& entry : ClusterRegistry().List) {
      if (entry.type_test(original.get())) {
        cluster = entry.creator();
        break;
      }
    }
    LU_ASSERT_REPORT(cluster != nullptr, "Type unknown", __LINE__, "");
    if (cluster == nullptr) continue;
    LU_ASSERT_REPORT(typeid(*original) == typeid(*cluster), "typeid(*Source->Clusters(i)) == typeid(*Cluster)",
                     __LINE__, "");
    cluster->Assign(*original);
    cluster->Number = number++;
    // Category Assign() does not copy the UID, so it is set here: kept if the copy stands for the
    // same categories, new if both are to exist side by side.
    cluster->FUID = keepUIDs ? original->FUID : TUID::CreateUnique();
    FClusters.push_back(std::move(cluster));
  }
  CategoryCount = source.CategoryCount;
  IntervalSize = source.IntervalSize;
  GenerateNiceNumbers = source.GenerateNiceNumbers;
  DateBinning = source.DateBinning;
  MinValue = source.MinValue;
  MaxValue = source.MaxValue;
  openbegin = source.openbegin;
  openend = source.openend;
  customminmax = source.customminmax;
  FFlagsPercStat = source.FFlagsPercStat;
  RenumberClusters();
}

}  // namespace DudizezAzevoz
