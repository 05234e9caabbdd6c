/*
 * Implements the categories that group an attribute's values: sets of texts, ranges between two
 * bounds, and the rest. The base class keeps identity, name, colour and icon and fixes the order
 * of loading and saving, while the kinds supply their values and their generated names. Values and
 * bounds are held as texts in the standard format settings, so a text in other settings is
 * converted before it is compared. A range also caches its bounds as numbers, and whatever changes
 * a bound has to reset ParsedDataType. The registry at the end links type names to classes.
 */
#include "attributes/clustering/UCluster.h"

#include <algorithm>
#include <cmath>

#include "StringConvert.h"
#include "UAssert.h"
#include "attributes/UAttribute.h"
#include "log/ULogging.h"
#include "model/ULoadSaveContext.h"
#include "model/UIcon.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItem.h"

namespace DudizezAzevoz {

namespace {

// Start values for a search of the lowest and highest number. They lie at the opposite ends, so a
// number between them replaces both; if neither is replaced, the lower bound stays above the upper
// one.
constexpr double NoLowerBound = 2147483647.0;
constexpr double NoUpperBound = -2147483647.0;

// A text of other format settings in the standard ones; false when it does not read.
bool ToStandard(std::string& text, const TTableItem* input, const TFormatSettings& settings) {
  // The address of the settings is compared, not the content, so equal settings in another object
  // still go through the conversion. Without an input there is no data type to convert by, and the
  // text is taken as it is.
  if (input == nullptr || &settings == &StandardFormatSettings) return true;
  return ConvertValueString(input->DataType(), text, settings, StandardFormatSettings);
}

}  // namespace

// Null and error records have negative indices and get marker texts, which lets a set of strings
// hold them like ordinary values. Without an input, an ordinary index gives an empty text.
std::string ClusterValueText(int32_t valueIndex, const TTableItem* input) {
  if (valueIndex == -2) return NullClusterMarker;
  if (valueIndex < 0) return ErrorClusterMarker;
  return input != nullptr ? input->ValueToString(valueIndex, StandardFormatSettings) : std::string();
}

TCluster::TCluster(uint32_t color) {
  FUID = TUID::TempId();
  Color.Color = color;
  Color.Type = cmCustom;
}

TCluster::~TCluster() = default;

void TCluster::tofromXMLValues(const TLoadSave&, const TBXMLNodePtr&, TAttributeDataType) {}

// The UID is not copied, so the target keeps its own identity. The icon is cloned, because each
// cluster owns its icon.
void TCluster::Assign(const TCluster& source) {
  Number = source.Number;
  GenerateName = source.GenerateName;
  Name = source.Name;
  Color = source.Color;
  HasIcon = source.HasIcon;
  Open = source.Open;
  if (source.fIcon) {
    fIcon = std::make_unique<TIcon>(*source.fIcon);
  } else {
    LU_ASSERT_REPORT(!fIcon, "!fIcon", __LINE__, "is this correct?");
    fIcon.reset();
  }
}

// A kind that can be tested with a number overrides this; a call that ends up here is reported and
// answers false.
bool TCluster::ContainsNumber(double) const {
  LU_ASSERT_REPORT(false, "false", __LINE__, "");
  return false;
}

double TCluster::LowerBound(const TTableItem*) const { return NoLowerBound; }
double TCluster::UpperBound(const TTableItem*) const { return NoUpperBound; }

// A generated name is worked out at each call, so it follows the current values and the caller's
// format settings.
std::string TCluster::GetName(TAttributeDataType dataType, const TFormatSettings& settings) const {
  LU_ASSERT_REPORT(dataType != adtUnknown, "At != adtUnknown", __LINE__, "");
  return GenerateName ? DefaultName(dataType, settings) : Name;
}

void TCluster::SetIcon(std::unique_ptr<TIcon> icon) {
  fIcon = std::move(icon);
  HasIcon = fIcon != nullptr;
}

// A text equal to the default name switches generation on and is not stored. Naming the range 10
// to 20 "10 - 20" therefore leaves the name generated, and it becomes "10 - 30" when the upper
// bound changes to 30.
void TCluster::SetName(const std::string& text, TAttributeDataType dataType, const TFormatSettings& settings) {
  LU_ASSERT_REPORT(dataType != adtUnknown, "At != adtUnknown", __LINE__, "");
  GenerateName = text == DefaultName(dataType, settings);
  Name = GenerateName ? std::string() : text;
}

void TCluster::SetGenerateName() {
  GenerateName = true;
  Name.clear();
}

// One routine loads and saves, so the order counts in both directions: a flag comes before the
// part it controls, and the values come before a loaded JSON name is judged.
void TCluster::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node, TAttributeDataType dataType,
                         const TFormatSettings& settings) {
  ToFrom.tofromUID(node, FUID, "UID");
  if (ToFrom.Context() != nullptr && ToFrom.Context()->IdentityKeyCallback) ToFrom.Context()->IdentityKeyCallback("UID");
  // Older documents gave every load new identities.
  if (ToFrom.isLoading() && ToFrom.excludesMinor(MinorStableClusterUIDs)) FUID = TUID::CreateUnique();
  std::string loadedName;
  if (ToFrom.isJson()) {
    if (ToFrom.isSaving()) {
      // JSON gets the name as shown, generated or not. Loading does not read the flag back but
      // derives it from the name in the last step.
      ToFrom.tofromBool(node, GenerateName, "GenerateName", false);
      loadedName = GetName(dataType, settings);
    }
    ToFrom.tofromString(node, loadedName, "Name", "");
  } else {
    // Outside JSON a name is stored only when it is not generated, and a missing flag counts as
    // generated.
    ToFrom.tofromBool(node, GenerateName, "GenerateName", true);
    if (!GenerateName) ToFrom.tofromString(node, Name, "Name", "");
  }
  ToFrom.tofromBool(node, Open, "Open", true);
  ToFrom.tofromColor(node, Color, "Color", 0xFFFFFFFF);
  ToFrom.tofromBool(node, HasIcon, "Icon", false);
  if (ToFrom.isLoading()) {
    // When loading, the flag decides whether there is an icon object for the next step to fill;
    // when saving, the icon that exists is written.
    if (HasIcon) {
      fIcon = std::make_unique<TIcon>();
    } else {
      fIcon.reset();
    }
  }
  if (fIcon) {
    // The picture travels with the category, so copies and merges keep it.
    const bool ownNode = !ToFrom.isJson() && ToFrom.isLoading() && ToFrom.excludesMajor(MajorClusterIconElement);
    // Documents from before the icon element have the icon's keys in the cluster's own node, so
    // they are read from there. Otherwise the icon has a child node, "RawImage" in JSON and
    // "IconImage" elsewhere.
    fIcon->tofromXML(ToFrom, ownNode ? node : node->GetOrAddChild(ToFrom.isJson() ? "RawImage" : "IconImage"));
  }
  tofromXMLValues(ToFrom, node, dataType);
  // Must come after the values are loaded, because SetName compares with the default name built
  // from them. Any earlier, the generated name of a range would be compared with that of an empty
  // range and be kept as a fixed name.
  if (ToFrom.isJson() && ToFrom.isLoading()) SetName(loadedName, dataType, settings);
}

void TCluster::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  LU_ASSERT_REPORT(ToFrom.includesMajor(MajorMergeableDocuments) && !ToFrom.isJson(),
                   "ToFrom.includesMajor(29) && !ToFrom.isJson()", __LINE__, "call overloaded instead");
  // Outside JSON the name needs neither type nor settings, and the string and range kinds ignore
  // the type when they load and save their values, so fixed arguments will do.
  tofromXML(ToFrom, node, adtSpecialValue, StandardFormatSettings);
}

// The names are set once the kind's name generation exists.
TStringsTypeCluster::TStringsTypeCluster() : TCluster(0xFFFFFF00) {
  // The text differs from the default of an empty set, so it is kept as a fixed name until SetName
  // or SetGenerateName changes it.
  SetName("New value category", adtString, StandardFormatSettings);
}

// A single value names its category, shown in the caller's format settings; none or several give
// the fixed text. The conversion works on a copy, so the stored text is still intact to fall back
// on.
std::string TStringsTypeCluster::DefaultName(TAttributeDataType dataType, const TFormatSettings& settings) const {
  if (FUniqueStringsInCluster.Count() != 1) return "Multi-String Cluster";
  const std::string& stored = FUniqueStringsInCluster[0];
  std::string text = stored;
  if (ConvertValueString(dataType, text, StandardFormatSettings, settings)) return text;
  Log("Warning: Cluster contains invalid value: '" + stored + "' is not a valid " + enums::EnumName(dataType) + ".");
  return stored;
}

void TStringsTypeCluster::tofromXMLValues(const TLoadSave& ToFrom, const TBXMLNodePtr& node, TAttributeDataType) {
  if (ToFrom.isSaving()) {
    const TBXMLNodePtr array = node->AddChild("Strings", lutArray);
    LU_ASSERT_REPORT(array && array->FChildNodes.empty() && array->FValue.empty(),
                     "XMLNode && XMLNode->size() == 0 && XMLNode->Text().empty()", __LINE__, "");
    // Each text is a copy, so the stored set stays as it is whatever OnUse does with the argument.
    // The copy is what gets written.
    for (std::string text : FUniqueStringsInCluster.Strings()) {
      // A listing pass sees the category's values.
      if (ToFrom.State() == rtListUsed) ToFrom.Context()->OnUse(TUID(), text, ltString, "Cluster Value", ToFrom.Context());
      array->AddChild("")->SetValue(text);
    }
    return;
  }
  // Loading replaces the old values, and a document without "Strings" leaves the set empty.
  FUniqueStringsInCluster.Clear();
  const TBXMLNodePtr array = node->FindChild("Strings");
  if (!array) return;
  LU_ASSERT_REPORT(array->FChildNodes.empty() || array->isArray(), "XMLNode->empty() || XMLNode->isArray()",
                   __LINE__, "");
  for (const TBXMLNodePtr& item : array->FChildNodes) FUniqueStringsInCluster.Add(item->FValue);
}

// The source has to be of the same kind: the base copies the shared properties, and the values
// need the cast.
void TStringsTypeCluster::Assign(const TCluster& source) {
  TCluster::Assign(source);
  const auto* r = dynamic_cast<const TStringsTypeCluster*>(&source);
  LU_ASSERT_REPORT(r, "r", __LINE__, "");
  FUniqueStringsInCluster = r->FUniqueStringsInCluster;
}

// The comparison is between texts: the number is formatted with the standard decimal separator and
// is found only if a stored value is spelled the same way.
bool TStringsTypeCluster::ContainsNumber(double number) const {
  const std::string text = FloatToStrSep(number, 0, 6, StandardFormatSettings.DecimalSeparator(), "");
  return FUniqueStringsInCluster.IndexOf(text) >= 0;
}

// A text that cannot be converted for the input's data type is in no category.
bool TStringsTypeCluster::ContainsText(const std::string& text, const TTableItem* input,
                                       const TFormatSettings& settings) {
  std::string standard = text;
  if (!ToStandard(standard, input, settings)) return false;
  return FUniqueStringsInCluster.IndexOf(standard) >= 0;
}

// Also finds null and error records, since ClusterValueText gives their indices the marker texts a
// set may contain.
bool TStringsTypeCluster::ContainsValueIndex(int32_t valueIndex, const TTableItem* input) {
  return FUniqueStringsInCluster.IndexOf(ClusterValueText(valueIndex, input)) >= 0;
}

// Texts that do not read as numbers are passed over. For "3", "x" and "10" the lower bound is 3
// and the upper bound 10; without a single number the start value is returned.
double TStringsTypeCluster::LowerBound(const TTableItem*) const {
  double lowest = NoLowerBound;
  double value = 0;
  for (const std::string& text : FUniqueStringsInCluster.Strings()) {
    if (TryStrToFloatSep(text, value, ".", "")) lowest = std::min(lowest, value);
  }
  return lowest;
}

double TStringsTypeCluster::UpperBound(const TTableItem*) const {
  double highest = NoUpperBound;
  double value = 0;
  for (const std::string& text : FUniqueStringsInCluster.Strings()) {
    if (TryStrToFloatSep(text, value, ".", "")) highest = std::max(highest, value);
  }
  return highest;
}

// Meant for a set that is still empty. The name is then generated from this one value.
void TStringsTypeCluster::SetSingleValue(const std::string& text) {
  LU_ASSERT_REPORT(FUniqueStringsInCluster.Count() == 0, "FUniqueStringsInCluster.Count() == 0", __LINE__, "");
  FUniqueStringsInCluster.Add(text);
  SetGenerateName();
}

TRangeTypeCluster::TRangeTypeCluster() : TCluster(0xFFFF0000) {
  SetName("New range category", adtString, StandardFormatSettings);
}

// With only FMin "10" the name is ">= 10", with only FMax "10" it is "< 10", and with 10 and 20 it
// is "10 - 20" under the default separator. An integer range from 5 to 6 is called "5", provided
// both bounds could be converted.
std::string TRangeTypeCluster::DefaultName(TAttributeDataType dataType, const TFormatSettings& settings) const {
  if (FMin.empty() && FMax.empty()) return {};
  std::string low = FMin;
  std::string high = FMax;
  bool converted = true;
  if (!high.empty() && !ConvertValueString(dataType, high, StandardFormatSettings, settings)) {
    Log("Warning: Failed to reformat max cluster value.");
    // Goes back to the stored text, whatever the failed conversion left in the copy, and rules out
    // the short name for ranges of width one.
    high = FMax;
    converted = false;
  }
  if (!low.empty() && !ConvertValueString(dataType, low, StandardFormatSettings, settings)) {
    Log("Warning: Failed to reformat min cluster value.");
    low = FMin;
    converted = false;
  }
  if (FMin.empty()) return "< " + high;
  if (FMax.empty()) return ">= " + low;
  // Whole-number ranges of width one name their only value.
  if (converted && dataType == adtInteger &&
      StringToDoubleForDataType(dataType, FMax, -100, StandardFormatSettings) -
              StringToDoubleForDataType(dataType, FMin, -100, StandardFormatSettings) ==
          1)
    return low;
  return low + MinMaxSeparator + high;
}

void TRangeTypeCluster::tofromXMLValues(const TLoadSave& ToFrom, const TBXMLNodePtr& node, TAttributeDataType) {
  ToFrom.tofromString(node, FMin, "FMin", "");
  ToFrom.tofromString(node, FMax, "FMax", "");
  ToFrom.tofromBool(node, UseLessThan, "UseLessThan", false);
  ToFrom.tofromBool(node, UseGreaterThan, "UseGreaterThan", false);
  ToFrom.tofromString(node, MinMaxSeparator, "MinMaxSeparator", " - ");
  // Marks the cached numbers as stale. ContainsValueIndex deals with string inputs before it looks
  // at this field, so for the other types adtString always differs and the bounds are parsed
  // again.
  if (ToFrom.isLoading()) ParsedDataType = adtString;
}

void TRangeTypeCluster::Assign(const TCluster& source) {
  TCluster::Assign(source);
  const auto* r = dynamic_cast<const TRangeTypeCluster*>(&source);
  LU_ASSERT_REPORT(r, "r", __LINE__, "");
  FMin = r->FMin;
  FMax = r->FMax;
  UseGreaterThan = r->UseGreaterThan;
  UseLessThan = r->UseLessThan;
  // The cached numbers are not copied with the texts, so they have to count as stale here.
  ParsedDataType = adtString;
}

namespace {

// A bound text as a number: with the decimal point first, then in the standard format settings; an empty
// text is the open side. False when the text reads as neither.
bool BoundNumber(const std::string& text, double open, double& number) {
  if (text.empty()) {
    number = open;
    return true;
  }
  return TryStrToFloatSep(text, number, ".", "") || TryStrToFloat(text, number, StandardFormatSettings);
}

}  // namespace

// The bounds follow the category's flags and an empty bound is open, as in ContainsValueIndex, not a half-open
// interval that refuses an empty bound: this test finds the category of a number's text for the map's
// StringToValueIndex and the view's range widening, and with the half-open rule the value of an open-ended
// category ("< 10", ">= 100") or the inclusive upper bound of a range would find no category though its records
// are shown in one (a plainly wrong result).
bool TRangeTypeCluster::ContainsNumber(double number) const {
  double low = 0;
  double high = 0;
  // A bound that does not read as a number makes the test fail for every number. With the bounds
  // 10 and 20 and UseLessThan set, 10 is inside and 20 is not.
  if (!BoundNumber(FMin, -INFINITY, low) || !BoundNumber(FMax, INFINITY, high)) return false;
  return InRange(number, low, high);
}

bool TRangeTypeCluster::InRange(double value, double low, double high) const {
  // An inclusive bound takes a value that equals it within the rounding of a computed number.
  const bool aboveLow = value > low || (!UseGreaterThan && SameValue(value, low));
  const bool belowHigh = value < high || (!UseLessThan && SameValue(value, high));
  return aboveLow && belowHigh;
}

bool TRangeTypeCluster::ContainsText(const std::string& text, const TTableItem* input,
                                     const TFormatSettings& settings) {
  // How texts are ordered depends on the input's data type, so without an input nothing matches.
  // The bounds go along as texts and are not taken from the number cache.
  if (input == nullptr) return false;
  std::string standard = text;
  if (!ToStandard(standard, input, settings)) return false;
  return input->ValueStringInRange(standard, FMin, FMax, UseGreaterThan, UseLessThan, CaseSensitive);
}

// Null and error records have negative indices and are in no range. Strings are compared as texts,
// and the other types as numbers against the cached bounds.
bool TRangeTypeCluster::ContainsValueIndex(int32_t valueIndex, const TTableItem* input) {
  if (valueIndex < 0 || input == nullptr) return false;
  const TAttributeDataType type = input->DataType();
  if (type == adtString)
    return input->ValueStringInRange(input->ValueToString(valueIndex, StandardFormatSettings), FMin, FMax,
                                     UseGreaterThan, UseLessThan, CaseSensitive);
  // Parses at the first use after a change and again when the data type differs; repeated tests on
  // one type then cost no further parsing.
  if (ParsedDataType != type) ParseBounds(*input);
  // The kinds without numbers take the plain rule below: the attribute's range test asserts on them.
  const bool numeric = type != adtSpecialValue && type != adtUnknown && type != adtDeprecated0 && type != adtDeprecated1;
  if (const auto* attribute = dynamic_cast<const TAttribute*>(input); attribute != nullptr && numeric)
    return attribute->ValueInRange(valueIndex, FMinNumber, FMaxNumber, UseGreaterThan, UseLessThan);
  return InRange(input->NumericValue(valueIndex), FMinNumber, FMaxNumber);
}

double TRangeTypeCluster::LowerBound(const TTableItem* input) const {
  return input != nullptr ? input->StringToDoubleOrZero(FMin, StandardFormatSettings) : NoLowerBound;
}

double TRangeTypeCluster::UpperBound(const TTableItem* input) const {
  return input != nullptr ? input->StringToDoubleOrZero(FMax, StandardFormatSettings) : NoUpperBound;
}

namespace {

// A leading marker character (of a longer text) makes the bound exclusive and is dropped.
void SetBoundText(const std::string& text, char marker, std::string& bound, bool& exclusive) {
  // For a minimum, ">10" gives the exclusive bound "10" and "10" an inclusive one. A lone ">" is
  // too short to carry a marker and becomes the bound itself.
  exclusive = text.size() > 1 && text[0] == marker;
  bound = exclusive ? text.substr(1) : text;
}

}  // namespace

// Replacing the text makes the cached number stale, hence the reset. Code that assigns FMin
// directly has to do the same.
void TRangeTypeCluster::SetMinText(const std::string& text) {
  SetBoundText(text, '>', FMin, UseGreaterThan);
  ParsedDataType = adtString;
}

void TRangeTypeCluster::SetMaxText(const std::string& text) {
  SetBoundText(text, '<', FMax, UseLessThan);
  ParsedDataType = adtString;
}

// The number is stored as text, because the text is the lasting form of a bound and the cached
// number is derived from it. Going through SetMinText also sets the exclusive flag anew and resets
// the cache.
void TRangeTypeCluster::SetMinFromNumber(const TTableItem& input, double number) {
  SetMinText(input.DoubleToString(number, StandardFormatSettings, false));
}

void TRangeTypeCluster::SetMaxFromNumber(const TTableItem& input, double number) {
  SetMaxText(input.DoubleToString(number, StandardFormatSettings, false));
}

void TRangeTypeCluster::SetMinFromValueIndex(const TTableItem& input, int32_t valueIndex) {
  SetMinText(input.ValueToString(valueIndex, StandardFormatSettings));
}

void TRangeTypeCluster::SetMaxFromValueIndex(const TTableItem& input, int32_t valueIndex) {
  SetMaxText(input.ValueToString(valueIndex, StandardFormatSettings));
}

void TRangeTypeCluster::ParseBounds(const TTableItem& input) {
  // Recording the type is what makes the cache valid for ContainsValueIndex. Strings stop after
  // that, as they have no numbers to parse.
  ParsedDataType = input.DataType();
  if (ParsedDataType == adtString) return;
  const TParsedRange range = input.ParseRange(FMin, FMax);
  FMinNumber = range.Low;
  FMaxNumber = range.High;
}

TOtherTypeCluster::TOtherTypeCluster() : TCluster(0xFFFFFFFF) {
  IsRest = true;
  SetName("Not defined", adtString, StandardFormatSettings);
}

namespace {

// Each MODEL_CLUSTER_TYPE line in the .def file becomes one entry that pairs a class with its type
// name, so a new kind is registered there and not here. The names are checked before the list is
// handed out.
TClusterTypeList BuildClusterRegistry() {
  TClusterTypeList registry{
#define MODEL_CLUSTER_TYPE(Class, name) lu::StringAndType<Class>(name),
#include "attributes/clustering/UClusterTypes.def"
  };
  registry.CheckNames("ClusterTypeList");
  return registry;
}

}  // namespace

// A static inside a function is built at the first call, so start-up code in other source files
// can use the registry whatever the order in which they are initialized.
const TClusterTypeList& ClusterRegistry() {
  static const TClusterTypeList registry = BuildClusterRegistry();
  return registry;
}

namespace {

// Built and checked at start-up, before anything reads it.
[[maybe_unused]] const bool ClusterRegistryChecked = (ClusterRegistry(), true);

}  // namespace

std::unique_ptr<TCluster> CreateClusterByTypeName(const std::string& name) {
  return ClusterRegistry().CreateByTypeName(name);
}

// The reverse of CreateClusterByTypeName: the name it gives for a registered class is the one that
// creates an object of that class again.
std::string ClusterTypeNameOf(const TCluster& cluster) { return ClusterRegistry().TypeNameOf(&cluster); }

}  // namespace DudizezAzevoz
