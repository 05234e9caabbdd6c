/*
 * Sorts the values of an input attribute into categories and gives each record the position of its
 * category as value index. Initialization regenerates the categories where needed, numbers them,
 * maps every distinct input value to a category once and then fills the records from that table.
 * Lookups by text share a lazily built hash index whose plain category pointers have to be dropped
 * when the categories change. The second half serves the map editor: a request is read into a
 * temporary map, one task from a table edits its categories, and the edited map goes back as JSON.
 * Such edits address categories by position, so the order in which they are deleted, inserted or
 * moved matters.
 */
#include "attributes/UAttributeMap.h"

#include "Palette/UPalette.h"
#include "StringConvert.h"
#include "UAssert.h"
#include "json/UJSONBuilder.h"
#include "json/UParseJson.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "lu/on_leave.h"
#include "model/UDisplaySettings.h"
#include "model/UModelReader.h"
#include "model/UModelSettings.h"
#include "service/UProfileTiming.h"
#include "service/UTaskTable.h"
#include "service/UTimings.h"
#include "storage/UGroupedList.h"
#include "storage/document/UBXMLContainer.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "storage/streams/UHashStream.h"
#include "tables/UTable.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <utility>

namespace DudizezAzevoz {

namespace {

// The format in which values are compared with category texts. It returns a reference on purpose:
// FindCategoryOfTextInitialized compares addresses to see that no conversion is needed.
const TFormatSettings& Internal() { return StandardFormatSettings; }

const char* const NewValueText = "New value";
// Records that land in a category with this name get the empty value index instead of the
// category's position; see StoreRecordValues.
const char* const NullCategoryName = "LUNULL";

TLoadSave FrontEndJsonLoad() {
  return TLoadSave(lseLoadFrontEndJson, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
}

// Turning JSON into a BXML tree lets the same tofromXML methods read client requests and stored
// documents.
TBXMLNodePtr JsonNode(const rapidjson::Value& value) {
  TBXMLNodePtr node = MakeBXMLNode("root");
  JSONToBXML(value, node);
  return node;
}

TBXMLNodePtr ParseJsonObject(const std::string& text) {
  rapidjson::Document document;
  ParseJson(document, text, JsonExpectObject, false);
  return JsonNode(document);
}

// Empty text gives a default item rather than an error, so callers have to check separately
// whether an item was sent.
TGroupedListItem ParseItem(const std::string& text) {
  TGroupedListItem item;
  if (!text.empty()) item.tofromXML(FrontEndJsonLoad(), ParseJsonObject(text));
  return item;
}


// The position an item names: the whole "itemid" of a category, the part before the first '_' of a value.
int32_t ItemPosition(const TGroupedListItem& item) {
  const std::string& id = item.ItemId;
  // A value item "3_2" gives 3 and a category item "3" gives 3 as well. Without a '_' find returns
  // npos, and substr then takes the whole id.
  return StrToInt32(item.Type == "category" ? std::string_view(id) : std::string_view(id).substr(0, id.find('_')));
}

// The cast to unsigned char is needed because std::tolower is undefined for negative values other
// than EOF, which bytes above 127 become where char is signed. Folding goes byte by byte, so
// letters encoded in several bytes are not folded as a unit.
char FoldCase(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

}  // namespace

// The hash and equality objects hold the address of this object's flag, so both follow a change of
// the rule at once. It also ties the map to this object: the flag must live as long as FMap and
// stay at the same address.
TCategoryTextIndex::TCategoryTextIndex() : FMap(1024, THash{&FCaseSensitive}, TEqual{&FCaseSensitive}) {
  FMap.max_load_factor(1.0f);
}

// Ignoring case, "AB" and "ab" both give 97 * 65599 + 98 = 6363201; with case, "AB" gives 65 *
// 65599 + 66 = 4264001. Longer texts wrap around in 32 bits, which is well defined for unsigned
// numbers. It must fold exactly as TEqual does, or equal texts would land in different buckets.
uint32_t TCategoryTextIndex::HashText(std::string_view text, bool caseSensitive) {
  uint32_t h = 0;
  for (const char c : text) h = h * 65599u + static_cast<unsigned char>(caseSensitive ? c : FoldCase(c));
  return h & 0x7FFFFFFFu;
}

bool TCategoryTextIndex::TEqual::operator()(const std::string& a, const std::string& b) const {
  if (*CaseSensitive) return a == b;
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return FoldCase(x) == FoldCase(y); });
}

void TCategoryTextIndex::SetCaseSensitive(bool caseSensitive) {
  if (caseSensitive == FCaseSensitive) return;
  // The hash and equality read the flag: the entries are re-entered under the new rule, the first of
  // texts that become equal keeping its category.
  std::vector<std::pair<std::string, TCluster*>> entries(FMap.begin(), FMap.end());
  // The map is emptied before the flag changes, because entries placed by the old hash could not
  // be found under the new one.
  FMap.clear();
  FCaseSensitive = caseSensitive;
  for (auto& [text, cluster] : entries) FMap.emplace(std::move(text), cluster);
}

bool TCategoryTextIndex::Add(const std::string& text, TCluster* cluster) { return FMap.emplace(text, cluster).second; }

TCluster* TCategoryTextIndex::Find(const std::string& text) const {
  const auto it = FMap.find(text);
  return it == FMap.end() ? nullptr : it->second;
}

TAttributeMap::TAttributeMap(TTable* table, std::unique_ptr<TSettingsBase> settings)
    : TWithSettings(table, std::move(settings)), FClusterEngine(std::make_unique<TClusterEngine>(this)) {
  // The values of a map are category names, so its own type is text whatever the type of the
  // input.
  FDataType = adtString;
}

TAttributeMap::~TAttributeMap() = default;

void TAttributeMap::TSettings::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  ToFrom.tofromBool(node, CaseSensitive, "CaseSensitive", false);
}

// The flag changes only after de-initialization, since the stored record values and the text index
// were made under the old rule. The categories get the new rule later, through
// ApplyCaseSensitivity.
void TAttributeMap::SetCaseSensitive(bool caseSensitive) {
  if (caseSensitive == CaseSensitive()) return;
  DeInitialize("set map case sensitive");
  static_cast<TSettings&>(*FSettings).CaseSensitive = caseSensitive;
}

// Categories keep their own copy of the rule, so this must run before they are searched or edited.
// InitializeImpl and HandleTask both begin their work on the categories with it.
void TAttributeMap::ApplyCaseSensitivity() {
  const bool caseSensitive = CaseSensitive();
  for (int32_t i = 0; i < FClusterEngine->ClusterCount(); ++i) {
    TCluster* cluster = FClusterEngine->Clusters(i);
    if (auto* values = dynamic_cast<TStringsTypeCluster*>(cluster)) values->SetCaseSensitive(caseSensitive);
    if (auto* range = dynamic_cast<TRangeTypeCluster*>(cluster)) range->CaseSensitive = caseSensitive;
  }
}

// A single range category switches the whole map from the text index to searching the categories:
// BuildTextIndex then leaves the index empty, and MapInputValues asks the engine for each value.
bool TAttributeMap::HasRangeCategory() const {
  for (int32_t i = 0; i < FClusterEngine->ClusterCount(); ++i) {
    if (FClusterEngine->Clusters(i)->ClusterType() == ctRangeTypeCluster) return true;
  }
  return false;
}

TAttributeDataType TAttributeMap::InputDataType() const {
  const TTableItem* input = FClusterEngine->MapAttribute();
  return input != nullptr ? input->DataType() : TAttributeDataType(adtString);
}

namespace {

const TFormatSettings& ApplicationFormat(const TTableItem& item) {
  const TTable* table = item.Table();
  const IModelSettings* applicationSettings = table != nullptr ? table->ModelSettings() : nullptr;
  return applicationSettings != nullptr ? applicationSettings->ApplicationDisplaySettings().Format
                                        : StandardFormatSettings;
}

}  // namespace

void TAttributeMap::InitializeImpl() {
  TProfileTiming profile("Initialize attribute map", "Setup", ptcDetailAttributeMap, UID());
  CheckCancel();
  TClusterEngine& engine = *FClusterEngine;
  const TUID inputUID = engine.FClusterEngineVariableName.UID;
  if (!inputUID.empty()) GetDependencyItem(inputUID, loSearchCurrentTableAndGlobals);
  // The index holds plain pointers to categories, so it is dropped before generating or updating
  // can change them.
  TextIndex.Clear();
  TextIndexBuilt = false;
  engine.ForgetInputAttribute();
  ApplyCaseSensitivity();
  Timings().Lap("Map Attribute", "Initialize", "Start map attribute", "");
  SetDataType(adtString);
  TTableItem* input = engine.MapAttribute();
  // The input has to be ready first, because the mapping below reads its distinct values and their
  // count.
  if (input != nullptr) input->EnsureInitialized();

  if (engine.MapType != cetInstantiated && engine.NeedsRegeneration()) engine.Generate();
  // The type is compared by number, so the enumeration must keep the types from cetIdentity to
  // cetEqualBinSizeCount together and in order.
  if (engine.MapType.ToInt() >= cetIdentity && engine.MapType.ToInt() <= cetEqualBinSizeCount) engine.UpdateClusters();

  const int32_t count = engine.ClusterCount();
  const TAttributeDataType inputType = InputDataType();
  const TFormatSettings& format = ApplicationFormat(*this);
  PrepareUniqueValues(0);
  // Stays empty without a rest category; with several, the last one wins because the loop
  // overwrites it.
  int32_t restPosition = EmptyValueIndex;
  for (int32_t i = 0; i < count; ++i) {
    TCluster* cluster = engine.Clusters(i);
    // The number is the value index that records will store, so this loop has to run before
    // MapInputValues reads it. With three categories of which the last is the rest, the numbers
    // are 0, 1 and 2 and restPosition is 2.
    cluster->Number = i;
    // One name is added per category, even if two are equal: the names must stay parallel to the
    // category positions, which the assertion after the loop checks.
    UniqueValuesString.Add(cluster->GetName(inputType, format));
    if (cluster->ClusterType() == ctOtherTypeCluster) restPosition = i;
  }
  FUniqueValueCount = count;
  LU_ASSERT_MSG(static_cast<int32_t>(UniqueValuesString.Count()) == FUniqueValueCount,
                "UniqueValuesString.size() == FUniqueValueCount");
  Timings().Lap("Map Attribute", "Initialize", "Create clusters", "");

  std::vector<int32_t> mapping;
  if (input != nullptr) {
    profile.Next("Calculate: hash");
    mapping = MapInputValues(*input, restPosition, profile);
    profile.Next("Unique values - Set for each record");
  } else {
    profile.Next("Calculate: Map Attribute nil");
  }
  // Needs FUniqueValueCount and the names from the loop above, as it sizes the packed array by the
  // count and looks for the name that means empty.
  StoreRecordValues(input, mapping, restPosition);
  Timings().Lap("Map Attribute", input != nullptr ? "Unique values" : "Calculate",
                input != nullptr ? "Set for each record" : "Calculate: Map Attribute nil", "");
  profile.Next("Finalize");
  UniqueValueOfDataRecord.Compact(Table()->DataCount());
  Timings().Lap("Map Attribute", "Unique values", "Repack array", "");
  FinishUniqueValues(FUniqueValueCount);
  CheckCancel();
  LogAttr("End Init attribute " + LogName());
  LU_ASSERT_MSG(Table() && Table()->ModelReader(), "Table() && Table()->Application()");
  const IModelSettings* settings = Table()->ModelSettings();
  // The display settings of the attribute itself take precedence over those of the application, or
  // over the defaults where the table has no model settings.
  SetComputedDisplaySettings(
      (settings ? settings->ApplicationDisplaySettings() : TDisplaySettings()).OverrideWith(FDisplaySettings));
  profile.End();
}

// Works once per distinct input value, not per record, so the cost of a search does not grow with
// the number of records. Entry v + 4 belongs to value index v: with 3 distinct values there are 7
// entries, the first four for the markers -4 to -1 and entry 4 for value 0.
std::vector<int32_t> TAttributeMap::MapInputValues(TTableItem& input, int32_t restPosition, TProfileTiming& profile) {
  TClusterEngine& engine = *FClusterEngine;
  const int32_t unique = input.UniqueValueCount();
  std::vector<int32_t> mapping(static_cast<size_t>(unique) + 4, EmptyValueIndex);
  const auto numberOf = [](const TCluster* cluster) { return cluster != nullptr ? cluster->Number : EmptyValueIndex; };
  if (HasRangeCategory()) {
    // Sorted ranges that do not overlap allow the engine's FindCluster; otherwise the categories
    // are tried by FindClusterLinear. A miss gives the empty index here, which StoreRecordValues
    // later replaces by the rest position.
    const bool sorted = engine.HasSortedDisjointRanges();
    const char* step = sorted ? "Calculate: non overlapping sorted ranges" : "Calculate: linear search";
    profile.Next(step);
    for (int32_t v = -4; v < unique; ++v)
      mapping[static_cast<size_t>(v + 4)] = numberOf(sorted ? engine.FindCluster(v) : engine.FindClusterLinear(v));
    Timings().Lap("Map Attribute", "Calculate", step, "");
    return mapping;
  }
  TCategoryTextIndex index;
  BuildTextIndex(index);
  for (int32_t v = -4; v < unique; ++v) {
    // The negative indexes have no text of their own and are looked up by marker texts: one for
    // the empty value, one shared by the other markers. A category that lists such a marker
    // therefore collects those records; without one they go to the rest category.
    const std::string key = v == EmptyValueIndex ? std::string(NullClusterMarker)
                            : v < 0              ? std::string(ErrorClusterMarker)
                                                 : input.ValueToString(v, Internal());
    const TCluster* found = index.Find(key);
    mapping[static_cast<size_t>(v + 4)] = found != nullptr ? found->Number : restPosition;
  }
  Timings().Lap("Map Attribute", "Calculate", "Calculate: hash", "");
  return mapping;
}

// Turns the table of MapInputValues into one stored value per record. Without an input the table
// is empty and all records get the same value: the rest category, or empty when there is none.
void TAttributeMap::StoreRecordValues(TTableItem* input, const std::vector<int32_t>& mapping, int32_t restPosition) {
  std::vector<uint8_t> emptyByName(static_cast<size_t>(FUniqueValueCount), 0);
  for (int32_t i = 0; i < FUniqueValueCount; ++i)
    emptyByName[static_cast<size_t>(i)] = UniqueValuesString.Get(static_cast<uint64_t>(i)) == NullCategoryName ? 1 : 0;
  const auto finalValue = [&](int32_t c) {
    // The rest category is applied before the name test, so a rest category named "LUNULL" gives
    // empty too. With categories "A", "LUNULL" and a rest "Other" at 2, position 0 stays 0,
    // position 1 becomes empty and empty becomes 2.
    if (c == EmptyValueIndex) c = restPosition;
    if (c >= 0 && emptyByName[static_cast<size_t>(c)] != 0) c = EmptyValueIndex;
    return c;
  };
  const int32_t records = Table()->DataCount();
  UniqueValueOfDataRecord = TArrayOfValueIndexPacked();
  UniqueValueOfDataRecord.SetLength(records);
  // The width of the packed entries follows from the number of categories and is set before the
  // first value is stored.
  UniqueValueOfDataRecord.SetBitsFor(FUniqueValueCount);
  if (input == nullptr) {
    const int32_t value = finalValue(EmptyValueIndex);
    for (int32_t r = 0; r < records; ++r) UniqueValueOfDataRecord.Set(r, value);
  } else {
    // Takes off the four marker entries, which leaves the number of distinct input values the
    // table was built for.
    const int32_t unique = static_cast<int32_t>(mapping.size()) - 4;
    for (int32_t r = 0; r < records; ++r) {
      const int32_t v = input->ValueIndexOfRecord(r);
      // An index outside the input's range (a marker such as the rest index) holds no value.
      const int32_t c = v >= -4 && v < unique ? mapping[static_cast<size_t>(v + 4)] : EmptyValueIndex;
      UniqueValueOfDataRecord.Set(r, finalValue(c));
    }
  }
}

void TAttributeMap::BuildTextIndex(TCategoryTextIndex& index) const {
  index.Clear();
  if (HasRangeCategory()) return;
  // The rule is set while the index is empty, so nothing has to be re-entered and the categories
  // are then added in their own order.
  index.SetCaseSensitive(CaseSensitive());
  // Only a starting size; categories with more than two texts on average still fit, at the cost of
  // rehashing.
  index.Reserve(static_cast<size_t>(FClusterEngine->ClusterCount()) * 2);
  // A text listed in two categories belongs to the earlier one, because Add refuses a text already
  // held. A rest category adds no texts, so a miss is answered with null and the caller picks the
  // rest category itself.
  for (int32_t i = 0; i < FClusterEngine->ClusterCount(); ++i) {
    TCluster* cluster = FClusterEngine->Clusters(i);
    if (cluster->ClusterType() == ctStringsTypeCluster) {
      for (const std::string& text : static_cast<TStringsTypeCluster&>(*cluster).FUniqueStringsInCluster.Strings())
        index.Add(text, cluster);
      continue;
    }
    LU_ASSERT_MSG(cluster->ClusterType() == ctOtherTypeCluster,
                  "FClusterEngine.Clusters(i)->GetClusterType() == ctOtherTypeCluster");
  }
}

TCluster* TAttributeMap::FindCategoryOfText(const std::string& text, const TFormatSettings& format) {
  // A call made while the map is initializing must not start a second initialization.
  if (!Initialized() && !Initializing()) Initialize();
  return FindCategoryOfTextInitialized(text, format);
}

TCluster* TAttributeMap::FindCategoryOfTextInitialized(const std::string& text, const TFormatSettings& format) const {
  TTableItem* input = FClusterEngine->MapAttribute();
  std::string internal = text;
  // The category texts are in the internal format, so a text in another format is converted first.
  // Without an input there is no data type to convert by, and the text is taken as it is.
  if (input != nullptr && &format != &Internal() &&
      !ConvertValueString(input->DataType(), internal, format, Internal()))
    return nullptr;
  if (!TextIndexBuilt) {
    TextIndexBuilt = true;
    BuildTextIndex(TextIndex);
  }
  // The index is empty when the map has a range category or when no category lists a text. The
  // categories are then asked in order and the first that contains the text is returned.
  if (!TextIndex.Empty()) {
    TCluster* found = TextIndex.Find(internal);
    return found != nullptr ? found : FClusterEngine->RestCluster();
  }
  for (int32_t i = 0; i < FClusterEngine->ClusterCount(); ++i) {
    TCluster* cluster = FClusterEngine->Clusters(i);
    if (cluster->ContainsText(internal, input, Internal())) return cluster;
  }
  return nullptr;
}

// Call this before changing the texts of a category: it stores the present name and stops further
// generation, so the edit does not rename the category. It has no effect when the input is not
// text.
void TAttributeMap::FreezeCategoryName(TCluster& category) {
  if (InputDataType() != adtString) return;
  category.Name = category.GetName(adtString, ApplicationFormat(*this));
  category.GenerateName = false;
}

// The categories are kept in the engine, so they are saved in hash mode and joined with the base
// hash. A change to a category that shows in this saved form changes the result.
luhash_t TAttributeMap::HashOutput(const luhash_t& settingsHash) {
  const luhash_t base = TAttribute::HashOutput(settingsHash);
  auto document = NewBXMLDocument();
  const TBXMLNodePtr root = document->DocumentElementByName("root");
  FClusterEngine->tofromXML(WriteVersionInfo(*document, lseSaveForHash), root);
  THashStream stream;
  document->WriteToStream(stream);
  return HashList({base, stream.Finalize()});
}

void TAttributeMap::tofromAttrCache(const TLoadSave& ToFrom, TStream* stream) {
  TAttribute::tofromAttrCache(ToFrom, stream);
  if (!ToFrom.isLoading()) return;
  TextIndexBuilt = false;
  // A map restored from the cache gets its categories renumbered here, since StringToValueIndex
  // answers with those numbers.
  FClusterEngine->RenumberClusters();
}

void TAttributeMap::CalcPictureCount() {
  FPictureCount = 0;
  for (int32_t i = 0; i < FClusterEngine->ClusterCount(); ++i) {
    if (FClusterEngine->Clusters(i)->Icon() != nullptr) ++FPictureCount;
  }
}

// Kind 0 accepts any map that is not hidden. The other kinds need at least one category and a
// record with a non-empty value, except that kind 1 also accepts a map without an input. The scan
// stops at the first such record; without a table there are no records and the answer is false.
bool TAttributeMap::IsUsableFor(int32_t useKind) const {
  if (FAvailability == aaHidden) return false;
  if (useKind == 0) return true;
  if (FClusterEngine->ClusterCount() == 0) return false;
  if (useKind == 1 && FClusterEngine->MapAttribute() == nullptr) return true;
  const int32_t records = Table() != nullptr ? Table()->DataCount() : 0;
  for (int32_t r = 0; r < records; ++r) {
    if (ValueIndexOfRecord(r) != EmptyValueIndex) return true;
  }
  return false;
}

std::string TAttributeMap::ValueToString(TValueIndex valueIndex, const TFormatSettings& format, bool separators) const {
  const int32_t count = UniqueValueCount();
  // Marker indexes and those past the end belong to no category, so the base class words them. For
  // the others the name is asked from the category again, so that it follows the requested format.
  if (valueIndex < 0 || valueIndex >= count) return TAttribute::ValueToString(valueIndex, format, separators);
  return FClusterEngine->Clusters(valueIndex)->GetName(InputDataType(), format);
}

std::string TAttributeMap::ValueToDisplayString(TValueIndex valueIndex, const TDisplaySettings& display) const {
  return ValueToString(valueIndex, display.Format, false);
}

// A category is represented by its lower bound; an index past the last category gives 1.
double TAttributeMap::NumericValue(TValueIndex valueIndex) const {
  if (valueIndex >= UniqueValueCount()) return 1;
  const TCluster* cluster = FClusterEngine->Clusters(valueIndex);
  return cluster != nullptr ? cluster->LowerBound(FClusterEngine->MapAttribute()) : 1;
}

void TAttributeMap::NumericValues(int32_t count, double* out) const {
  for (int32_t v = 0; v < count; ++v) out[v] = NumericValue(v);
}

const TIcon* TAttributeMap::GetValuePicture(int32_t valueIndex) {
  if (valueIndex < 0 || valueIndex >= UniqueValueCount()) return nullptr;
  return FClusterEngine->Clusters(valueIndex)->Icon();
}

void TAttributeMap::Assign(const TTableItem& source, bool copyUID) {
  TAttribute::Assign(source, copyUID);
  const auto* a = dynamic_cast<const TAttributeMap*>(&source);
  LU_ASSERT_MSG(a, "Please use same descendant class for procedure assign.");
  // The test follows the assertion so that the null pointer is not used should the assertion let
  // the code go on.
  if (a == nullptr) return;
  FClusterEngine->ClearClusters();
  FClusterEngine->Assign(*a->FClusterEngine, copyUID);
  static_cast<TSettings&>(*FSettings).CaseSensitive = a->CaseSensitive();
}

void TAttributeMap::DeInitialize(std::string_view reason) {
  TAttribute::DeInitialize(reason);
  TextIndexBuilt = false;
}

void TAttributeMap::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  TAttribute::tofromXML(ToFrom, node);
  if (ToFrom.isSaving()) {
    FClusterEngine->tofromXML(ToFrom, node->AddChild("Map"));
    return;
  }
  TextIndexBuilt = false;
  const TBXMLNodePtr map = node->FindChild("Map");
  // A document without a "Map" node is read through an empty one, so the engine still runs its
  // load code.
  FClusterEngine->tofromXML(ToFrom, map ? map : MakeBXMLNode("Map"));
  // Older documents keep the input reference on the attribute's own node. It is set after the
  // engine has been read, or that load could replace it.
  if (ToFrom.excludesMajor(MajorMapInputInEngine)) {
    TTableItemRef input;
    ToFrom.tofromAttributeRefNode(node, input, "InputDataAttribute");
    FClusterEngine->SetInputAttributeUID(input.UID);
  }
}

// For an input that is not text the answer is the category containing the number, and text that
// does not parse counts as 0. For text input, or without an input, it is the category that lists
// the text, else the rest category.
TValueIndex TAttributeMap::StringToValueIndex(const std::string& text, int32_t) const {
  // The category numbers are those of the last initialization.
  UniqueValueCount();
  const TTableItem* input = FClusterEngine->MapAttribute();
  const TCluster* cluster = nullptr;
  if (input != nullptr && input->DataType() != adtString) {
    double number = 0;
    if (!TryStrToFloatFmt(text, number, Internal())) number = 0;
    cluster = FClusterEngine->FindClusterForNumber(number);
  } else {
    // UniqueValueCount above has initialized the map (or it is initializing).
    cluster = FindCategoryOfTextInitialized(text, Internal());
  }
  return cluster != nullptr ? cluster->Number : ErrorValueIndex;
}

// Compares with the names of the categories, not with the texts they hold. For a category "North"
// holding "N", this finds "North" while StringToValueIndex finds "N". Of two equal names the first
// is returned.
TValueIndex TAttributeMap::StringToValueIndexExact(const std::string& text) const {
  const int32_t count = UniqueValueCount();
  for (int32_t v = 0; v < count; ++v) {
    if (ValueToString(v, Internal(), false) == text) return v;
  }
  return UnknownValueIndex;
}

// Returns what stands behind the map when the options ask for it: the binning option follows only
// maps made for bar binning, the maps option follows all. If A reads from B and B from A, A finds
// its flag set on the second visit and stops. A map that is not followed answers with itself only
// for its own table or for no table.
TTableItem* TAttributeMap::ResolveForTable(TBaseOptions options, const TTable* table) {
  const bool follow = (options & boResolveMaps) || ((options & boResolveBinning) && TempAttributeFor == taBarBinning);
  TTableItem* input = follow ? FClusterEngine->MapAttribute() : nullptr;
  // Maps whose inputs lead back to a map being resolved stop there instead of recursing.
  if (input != nullptr && input != this && !FResolving) {
    FResolving = true;
    // Resets the flag when an exception leaves the method too; otherwise the map would refuse to
    // follow its input from then on.
    lu::on_leave resolved([this] { FResolving = false; });
    return input->ResolveForTable(options, table);
  }
  return table && table != Table() ? nullptr : this;
}

void TAttributeMap::SetTable(TTable* table) {
  TTableItem::SetTable(table);
  // The remembered input was found from the former table and has to be looked up again.
  FClusterEngine->ForgetInputAttribute();
}

void TAttributeMap::PreparePalette(TColorPalette& palette) const {
  const int32_t count = FClusterEngine->ClusterCount();
  // A rest category takes no palette colour: five categories including one rest give four colours.
  palette.SetColorCount(count - (FClusterEngine->RestCluster() != nullptr ? 1 : 0));
  ApplyDivergingMidPoint(palette);
}

// Gives a place from 0 to 1 along the palette, with the colours at even steps. With 5 colours,
// category 2 lies at 2 / 4 = 0.5. An x that no category holds, or an empty palette, gives 0.
double TAttributeMap::RelativeValue(const TColorPalette& palette, double x) const {
  TClusterEngine& engine = *FClusterEngine;
  // The categories' numbers are used as colour positions below, so they must match the present
  // order.
  engine.RenumberClusters();
  const TCluster* c = engine.FindClusterForNumber(x);
  const int32_t n = palette.ActivePalette().ColorCount;
  if (c == nullptr || n <= 0 || engine.ClusterCount() == 0) return 0.0;
  const TTableItem* input = engine.MapAttribute();
  const TCluster& first = *engine.Clusters(0);
  // One colour has no steps, and dividing by n - 1 would divide by zero. The place then only tells
  // below, within or above the first category.
  if (n == 1) {
    if (x <= first.LowerBound(input)) return 0.0;
    if (x >= first.UpperBound(input)) return 1.0;
    return 0.5;
  }
  const int32_t a = c->Number;
  const double steps = static_cast<double>(n - 1);
  if (a < n) {
    // An x that the next category contains as well, such as a shared bound, is put halfway between
    // both colours: for categories 2 and 3 of 5 colours, 2.5 / 4 = 0.625.
    const bool inNext = a + 1 < engine.ClusterCount() && engine.Clusters(a + 1)->ContainsNumber(x);
    return (a + (inNext ? 0.5 : 0.0)) / steps;
  }
  // Reached when the category's number is past the colours, as for a rest category in last place.
  // Below the first category gives 0, a gap between two neighbours gives the middle of their
  // colours (between 1 and 2 of 5 colours, 1.5 / 4 = 0.375), and the remaining cases give 1.
  if (x <= first.LowerBound(input)) return 0.0;
  for (int32_t i = 0; i + 1 < n; ++i) {
    if (x >= engine.Clusters(i)->UpperBound(input) && x < engine.Clusters(i + 1)->LowerBound(input))
      return (i + 0.5) / steps;
  }
  return 1.0;
}

void TAttributeMap::ApplyPaletteMidPoint(TColorPalette& palette, TMidPointType type, const TAttribute* other) const {
  const TAttribute* item = other != nullptr ? other : this;
  std::set<const TAttribute*> visited;
  // A chain of maps that leads back to one of them ends there.
  while (const auto* map = dynamic_cast<const TAttributeMap*>(item)) {
    if (!visited.insert(map).second) break;
    const auto* input = dynamic_cast<const TAttribute*>(map->FClusterEngine->MapAttribute());
    // A map without a usable input ends the walk and is itself passed on to the base class.
    if (input == nullptr || input == map) break;
    item = input;
  }
  TAttribute::ApplyPaletteMidPoint(palette, type, item);
}

TCluster* TAttributeMap::CategoryOfItem(const TGroupedListItem& item) {
  if (item.Type != "category") LU_ASSERT_MSG(item.Type == "clustervalue", "Item.Type == \"clustervalue\"");
  return FClusterEngine->Clusters(ItemPosition(item));
}

// Null for a range or rest category, which lists no texts; the tasks take that as nothing to edit.
TStringsTypeCluster* TAttributeMap::ValueCategoryOfItem(const TGroupedListItem& item) {
  TCluster* cluster = CategoryOfItem(item);
  return cluster->ClusterType() == ctStringsTypeCluster ? static_cast<TStringsTypeCluster*>(cluster) : nullptr;
}

int32_t TAttributeMap::InsertPosition(const TGroupedListItem& item, bool hasItem) {
  const int32_t count = FClusterEngine->ClusterCount();
  if (hasItem && !item.Type.empty() && !item.ItemId.empty()) {
    // The item comes with a client's request: one the map does not have is refused before anything
    // changes, instead of reaching the assertions of the category lookup.
    if (item.Type != "category" && item.Type != "clustervalue") throw lu::exception("Invalid item type: " + item.Type);
    if (ItemPosition(item) >= count) throw lu::exception("The map has no category " + item.ItemId + ".");
    // A negative position names the default category, which is in no place of the list.
    return FClusterEngine->IndexOfCluster(CategoryOfItem(item)) + 1;
  }
  // Without an item the new category goes to the end, but before a rest category in last place: of
  // 4 categories, position 3 with such a rest and 4 without.
  return count > 0 && FClusterEngine->Clusters(count - 1)->ClusterType() == ctOtherTypeCluster ? count - 1 : count;
}

// One request of the map editor with its item read; the tasks work on the map's categories.
class TAttributeMapTasks {
 public:
  TAttributeMapTasks(TAttributeMap& map, const TRequestParameters& params)
      : Map(map), Params(params), Engine(*map.FClusterEngine), Format(ApplicationFormat(map)) {
    const std::string itemText = RequestParameter(params, "item");
    Item = ParseItem(itemText);
    HasItem = !itemText.empty();
    Items = GroupedListItemsFromJson(RequestParameter(params, "items"));
    // A list in "items" takes precedence over the single "item". Delete goes through the whole
    // list, while the tasks for one item use its first entry.
    if (!Items.empty()) {
      Item = Items.front();
      HasItem = true;
    }
  }

  std::string Run(const std::string& task);

 private:
  // The map and the parameters are held by reference, so this object must not outlive the request;
  // HandleTask creates it for a single Run.
  TAttributeMap& Map;
  const TRequestParameters& Params;
  TClusterEngine& Engine;
  const TFormatSettings& Format;
  TGroupedListItem Item;
  bool HasItem = false;
  std::vector<TGroupedListItem> Items;

  std::string Delete();
  std::string Rename();
  std::string AddValueCategory() {
    auto values = std::make_unique<TStringsTypeCluster>();
    values->SetSingleValue("New Value");
    return AddCategory(std::move(values));
  }
  std::string AddRangeCategory() {
    auto range = std::make_unique<TRangeTypeCluster>();
    range->Name = "New range category";
    // Turns off name generation so that the name given above stays.
    range->GenerateName = false;
    return AddCategory(std::move(range));
  }
  std::string AddCategory(std::unique_ptr<TCluster> added);
  std::string AddRestCategory() {
    Engine.AddRestCluster();
    return TJSONObject().Add("newindex", Engine.ClusterCount()).GetJSON();
  }
  std::string AddStringValue();
  std::string AddEmptyValue() { return AddMarkerValue(NullClusterMarker); }
  std::string AddErrorValue() { return AddMarkerValue(ErrorClusterMarker); }
  std::string AddMarkerValue(const std::string& marker);
  std::string SortCategories() {
    Engine.SortClusters();
    return {};
  }
  std::string ExportCategories() { return Map.ExportCategories(); }
  // Several task names can lead here, so the name is passed on: DragTask tells "DragBefore" from
  // the others by it.
  std::string Drag() { return Map.DragTask(RequestParameter(Params, "task"), Params); }
};

std::string TAttributeMapTasks::Run(const std::string& task) {
  struct TTask {
    const char* Name;
    std::string (TAttributeMapTasks::*Member)();
  };
  // The rows come from the .def file, which pairs a task name with a member of this class. A new
  // task needs a row there and a member function of that name without parameters.
  static const TTask tasks[] = {
#define MAP_ATTRIBUTE_TASK(name, member, parameters) {name, &TAttributeMapTasks::member},
#include "attributes/UAttributeMapTasks.def"
  };
  const TTask* found = FindTaskRow(tasks, task);
  if (!found) throw lu::exception("Unknown task for map " + task);
  return (this->*found->Member)();
}

std::string TAttributeMapTasks::Delete() {
  std::set<int32_t> deleted;
  for (const TGroupedListItem& each : Items) {
    if (each.Type == "clustervalue") {
      TStringsTypeCluster* values = Map.ValueCategoryOfItem(each);
      if (values == nullptr) continue;
      Map.FreezeCategoryName(*values);
      // The text is found by the item's name; of the item's id only the category position is used.
      values->FUniqueStringsInCluster.Delete(values->FUniqueStringsInCluster.IndexOf(each.Name));
    } else if (each.Type == "category") {
      // Categories are only noted here, because removing one at once would shift the positions
      // named by the items still to come. The set also drops an item that was sent twice.
      deleted.insert(ItemPosition(each));
    }
  }
  // Deletes from the highest position down so that the remaining positions stay valid: with 1 and
  // 3, removing 1 first would make 3 mean the former category 4.
  for (auto it = deleted.rbegin(); it != deleted.rend(); ++it) Engine.DeleteCluster(*it);
  return {};
}

std::string TAttributeMapTasks::Rename() {
  const std::string newName = RequestParameter(Params, "newname");
  if (Item.Type == "category") {
    Map.CategoryOfItem(Item)->SetName(newName, Map.InputDataType(), Format);
  } else if (TStringsTypeCluster* values = Map.ValueCategoryOfItem(Item)) {
    THashedStringListN& texts = values->FUniqueStringsInCluster;
    const int32_t position = texts.IndexOf(Item.Name);
    // Deleting and inserting at the same position keeps the order of the texts.
    texts.Delete(position);
    texts.Insert(position, newName);
  }
  return {};
}

std::string TAttributeMapTasks::AddCategory(std::unique_ptr<TCluster> added) {
  const int32_t position = Map.InsertPosition(Item, HasItem);
  Engine.InsertCluster(std::move(added), position);
  return TJSONObject().Add("newindex", position).GetJSON();
}

std::string TAttributeMapTasks::AddStringValue() {
  // An item without an id is turned away before the lookup, which needs a position to read from
  // the id.
  TStringsTypeCluster* values = Item.ItemId.empty() ? nullptr : Map.ValueCategoryOfItem(Item);
  if (values == nullptr) return {};
  Map.FreezeCategoryName(*values);
  THashedStringListN& texts = values->FUniqueStringsInCluster;
  std::string text = NewValueText;
  // Gives "New value", then "New value1", "New value2" and so on until the category does not hold
  // the text yet. The text is added at the end, which is why the reply uses the last index.
  for (int32_t n = 1; texts.IndexOf(text) >= 0; ++n) text = NewValueText + std::to_string(n);
  texts.Add(text);
  return TJSONObject()
      .Add("clusterindex", Engine.IndexOfCluster(values))
      .Add("valueindex", texts.Count() - 1)
      .GetJSON();
}

// Adds the text under which MapInputValues looks up empty or error values, so their records fall
// into this category at the next initialization.
std::string TAttributeMapTasks::AddMarkerValue(const std::string& marker) {
  if (TStringsTypeCluster* values = Map.ValueCategoryOfItem(Item)) {
    Map.FreezeCategoryName(*values);
    values->FUniqueStringsInCluster.Add(marker);
  }
  return {};
}

std::string TAttributeMap::HandleTask(const TRequestParameters& params) {
  // The map may come straight from a request and not be initialized, so its categories have not
  // yet received the rule on letter case.
  ApplyCaseSensitivity();
  return TAttributeMapTasks(*this, params).Run(RequestParameter(params, "task"));
}

// Writes one line per category: its name and, for a category of texts, each text after a tab.
// Range and rest categories give only their name.
std::string TAttributeMap::ExportCategories() {
  std::string text;
  for (int32_t i = 0; i < FClusterEngine->ClusterCount(); ++i) {
    TCluster* cluster = FClusterEngine->Clusters(i);
    text += cluster->GetName(adtString, Internal());
    if (cluster->ClusterType() == ctStringsTypeCluster) {
      for (const std::string& value : static_cast<TStringsTypeCluster&>(*cluster).FUniqueStringsInCluster.Strings())
        text += "\t" + value;
    }
    text += "\r\n";
  }
  return text;
}

std::string TAttributeMap::DragTask(const std::string& task, const TRequestParameters& params) {
  const std::string sourceText = RequestParameter(params, "sourceObj");
  const std::string targetText = RequestParameter(params, "targetObj");
  if (sourceText.empty() || targetText.empty()) return {};
  const TGroupedListItem source = ParseItem(sourceText);
  const TGroupedListItem target = ParseItem(targetText);
  const bool before = task == "DragBefore";
  if (source.Type == "category" && target.Type == "category") {
    const int32_t from = FClusterEngine->IndexOfCluster(CategoryOfItem(source));
    // The target position is counted with the moved category still in the list: dropping category
    // 0 after category 2 gives from 0 and to 3.
    const int32_t to = FClusterEngine->IndexOfCluster(CategoryOfItem(target)) + (before ? 0 : 1);
    FClusterEngine->MoveCluster(from, to);
    return {};
  }
  if (source.Type != "clustervalue" || (target.Type != "category" && target.Type != "clustervalue")) return {};
  TStringsTypeCluster* from = ValueCategoryOfItem(source);
  TStringsTypeCluster* to = ValueCategoryOfItem(target);
  // Values can only move between categories that list texts; with a range or rest category on
  // either side nothing changes.
  if (from == nullptr || to == nullptr) return {};
  // Both names are fixed before either list changes, as the move alters the texts of both
  // categories.
  FreezeCategoryName(*from);
  FreezeCategoryName(*to);
  from->FUniqueStringsInCluster.Delete(from->FUniqueStringsInCluster.IndexOf(source.Name));
  if (target.Type == "category") {
    to->FUniqueStringsInCluster.Add(source.Name);
    return {};
  }
  // The position is looked up after the source was removed, which keeps it right within one
  // category: moving A after C in A, B, C leaves B, C, finds C at 1 and inserts at 2, giving B, C,
  // A.
  const int32_t position = to->FUniqueStringsInCluster.IndexOf(target.Name) + (before ? 0 : 1);
  to->FUniqueStringsInCluster.Insert(position, source.Name);
  return {};
}

std::string HandleMapAttributeList(const TRequestParameters& params, TTable& table) {
  const TBXMLNodePtr root = ParseJsonObject(RequestParameter(params, "contextData"));
  const TBXMLNodePtr type = root->FindChild("$type");
  // The type is checked before loading, so data of another attribute type is not read as a map.
  if (!type || type->Value() != "AttributeMap") throw lu::exception("Cast failed");
  // The designer edits a copy: the temporary attribute never joins the table.
  TAttributeMap map(&table);
  map.tofromXML(FrontEndJsonLoad(), root);
  const std::string reply = map.HandleTask(params);
  // A caller that asks for raw data gets the task's text alone, without the edited attribute.
  if (RequestParameter(params, "rawdata") == "true") return reply;
  TJSONObject answer;
  // Written after the task has run, so the reply carries the edited categories; the caller gets
  // the changes only through this text, as the map ends with this function.
  answer.AddRaw("attribute", TableItemToJsonText(map, lseSaveFrontEndJson));
  if (reply.empty()) {
    answer.AddRaw("data", "{}");
  } else if (reply.front() == '{') {
    answer.AddRaw("data", reply);
  } else {
    answer.Add("data", reply);
  }
  return answer.GetJSON();
}

}  // namespace DudizezAzevoz
