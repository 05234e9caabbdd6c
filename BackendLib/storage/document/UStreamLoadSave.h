#pragma once

#include "UDateTime.h"
#include "UEnumerations.h"
#include "UStreams.h"
#include "lu/enums.h"
#include "lu/typelist.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/URenameState.h"
#include "storage/document/UVersionSet.h"
#include "uid/UUID.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

class TExpressionString;
class TFontSettings;
struct TLoadSaveContext;
struct TR3ConnectionConfig;
struct TLUColor;
struct TActionRef;
struct TChartRef;
struct TControlRef;
struct TDashboardItemRef;
class TGroupedList;
struct TSnapshotFilter;
struct TSnapshotProcessGraphSettings;
struct TSnapshotViewportSettings;
struct TTableItemRef;
struct TTableRef;
struct TUIDAndName;

LU_ENUM(TLoadSaveEnum, lseSaveXML, lseLoadXML, lseSaveJson, lseLoadJson, lseSaveFrontEndJson, lseLoadFrontEndJson,
        lseSaveBinary, lseLoadBinary, lseSaveForHash)

// The format this build writes.
inline const TVersionSet ApplicationCurrentMajorVersion(CurrentMajorFormatVersion, {});
inline const TVersionSet ApplicationCurrentMinorVersion(CurrentMinorFormatVersion, {});

using TAttributeDataTypeSet = enums::EnumSet<TAttributeDataTypeDef, TAttributeDataType::Count>;

template <typename T>
class TMemoryMappedFileArray;

// The load/save context: one walk of a persistent object's tofromXML (or of its
// stream form) in one direction and form, under the version of the data. Every
// member both writes and reads; the mode says which. A plain value, copied freely;
// the attached TLoadSaveContext is borrowed and must outlive the walk.
class TLoadSave {
 public:
  TLoadSave(TLoadSaveEnum mode, TVersionSet major, TVersionSet minor)
      : FMajorVersion(std::move(major)), FMinorVersion(std::move(minor)), FMode(mode) {}

  TLoadSaveEnum Mode() const { return FMode; }
  void SetMode(TLoadSaveEnum mode) { FMode = mode; }
  const TVersionSet& MajorVersion() const { return FMajorVersion; }
  const TVersionSet& MinorVersion() const { return FMinorVersion; }
  void SetMajorVersion(TVersionSet v) { FMajorVersion = std::move(v); }
  void SetMinorVersion(TVersionSet v) { FMinorVersion = std::move(v); }
  TLoadSaveContext* Context() const { return FContext; }
  void SetContext(TLoadSaveContext* context) { FContext = context; }

  bool isSaving() const { return ((0x155 >> FMode.ToInt()) & 1) != 0; }
  bool isLoading() const { return !isSaving(); }
  bool isJson() const { return FMode >= lseSaveJson && FMode <= lseLoadFrontEndJson; }
  bool isFrontEnd() const { return FMode == lseSaveFrontEndJson || FMode == lseLoadFrontEndJson; }
  bool isBinary() const { return FMode == lseSaveBinary || FMode == lseLoadBinary; }
  bool includesMajor(int32_t n) const { return FMajorVersion.includes(n); }
  bool includesMinor(int32_t n) const { return FMinorVersion.includes(n); }
  bool excludesMajor(int32_t n) const { return !includesMajor(n); }
  bool excludesMinor(int32_t n) const { return !includesMinor(n); }
  bool isExactly(const TVersionSet& major, const TVersionSet& minor) const {
    return FMajorVersion == major && FMinorVersion == minor;
  }
  bool isMajorSupportedBy(const TVersionSet& set) const { return FMajorVersion.isSupportedBy(set); }
  // The attached context's kind; rtNone without a context.
  TRenameState State() const;

  // Context helpers; each does nothing without a context.
  void AddReference(const std::string& typeWord, const TUID& uid) const;
  void RemoveLastReference() const;
  // Makes the table of that UID (none when unknown) the context's current table; the current join is
  // cleared.
  void SetContextTable(const TUID& tableUID) const;
  // Only in a listing pass (assertion otherwise): reports value as an ltSetting use.
  void ListSetting(const std::string& value, const std::string& memberName) const;
  // For named groups: true for an identifier that the listing pass excludes, and under roSkipNamedGroups.
  bool SkipsNamedGroup(const TUID& uid) const;
  // Tells the context's member-name callback, when it is set, the member about to be written.
  void ReportMemberName(const std::string& name) const;

  // The versions in the binary stream form: two bases, then both extra sets from major 75 on.
  // Loading refuses a number that no version of the product wrote ("Invalid version number: ").
  void tofromStreamVersion(TStream& stream);

  // Raw bytes of a fixed-size value, little-endian as in memory.
  template <class T>
  void tofromBinary8(TStream& stream, T& value) const {
    tofromBinaryRaw<1>(stream, value);
  }
  template <class T>
  void tofromBinary16(TStream& stream, T& value) const {
    tofromBinaryRaw<2>(stream, value);
  }
  template <class T>
  void tofromBinary32(TStream& stream, T& value) const {
    tofromBinaryRaw<4>(stream, value);
  }
  template <class T>
  void tofromBinary64(TStream& stream, T& value) const {
    tofromBinaryRaw<8>(stream, value);
  }
  template <class T>
  void tofromBinary128(TStream& stream, T& value) const {
    tofromBinaryRaw<16>(stream, value);
  }
  // A 32-bit length and the bytes. Texts of data below minor version 10 that are
  // not UTF-8 are converted from Windows-1252. Binary modes only (assertion).
  void tofromBinaryString(TStream& stream, std::string& value) const;
  void tofromBinaryUID(TStream& stream, TUID& uid) const;
  void tofromBinaryIntSet(TStream& stream, std::set<int32_t>& set) const;
  // A 32-bit count of size; loading a negative count throws negativeMessage.
  int32_t tofromBinaryCount(TStream& stream, std::size_t size, const char* negativeMessage) const;
  // A 32-bit count, then key and value of each entry in key order; loading replaces the map.
  void tofromBinaryIntMap(TStream& stream, std::map<int32_t, int32_t>& map, const char* negativeMessage) const;
  // A 32-bit count, then each UID as by tofromBinaryUID, in set order; loading replaces the set.
  void tofromBinaryUIDSet(TStream& stream, std::set<TUID>& set) const;
  // A 32-bit count, then the UID of each reference in list order; loading replaces the list with
  // references that have no name. The list grows as entries arrive, so a damaged count fails at the
  // end of the stream instead of allocating first, and a negative one reads as an empty list.
  void tofromBinaryControlRefUIDs(TStream& stream, std::vector<TControlRef>& list) const;
  // A 32-bit count, then each UID as by tofromBinaryUID, in list order; loading replaces the list. The
  // list grows as entries arrive, so a damaged count fails at the end of the stream instead of
  // allocating first, and a negative one reads as an empty list.
  void tofromBinaryUIDVector(TStream& stream, std::vector<TUID>& list) const;
  // A 32-bit count, then the strings in ascending order; loading replaces the set (a failure while
  // reading the count leaves it as it was) and drops repeats.
  void tofromBinaryStringSet(TStream& stream, std::set<std::string>& set) const;
  // A 32-bit count, then the keys in ascending order (so that equal maps give equal bytes); the
  // mapped strings are not stored and load empty.
  void tofromBinaryUIDMapKeys(TStream& stream, std::unordered_map<TUID, std::string>& map) const;
  // A bool as one byte; loading takes any byte but 0 as true.
  void tofromBinaryBool(TStream& stream, bool& value) const {
    uint8_t byte = value ? 1 : 0;
    tofromBinary8(stream, byte);
    value = byte != 0;
  }
  // An enumeration as an int32. Saving never checks; loading refuses a number outside 0 to N - 1
  // ("Invalid enum value: " and the number), negative ones too.
  template <class E, int N>
  void tofromBinaryEnum(TStream& stream, enums::EnumValue<E, N>& value) const {
    value = static_cast<E>(tofromBinaryEnumNumber(stream, value.ToInt(), N));
  }
  // The same for a number of count values: returns the number written or read.
  int32_t tofromBinaryEnumNumber(TStream& stream, int32_t number, int32_t count) const;
  // A colour: its UID as text, its ARGB value and its kind as a checked enumeration. The name is not
  // stored; loading clears it.
  void tofromBinaryColor(TStream& stream, TLUColor& color) const;
  // The string tofromBinaryString reads; in a save mode it writes an empty string.
  std::string ReadBinaryString(TStream& stream) const;
  // A reference whose UID is read by tofromBinaryUID; its name is empty.
  TTableItemRef ReadBinaryItemRef(TStream& stream) const;

  // Sets the merge type of the member's node when saving.
  void SetMergeType(const TBXMLNodePtr& node, const std::string& name, TMergeType mergeType) const;

  // Child members: saving appends a value child named by the member; loading
  // finds it, and a missing child or unreadable text stores the default.
  void tofromInt(const TBXMLNodePtr& node, int32_t& value, const std::string& name, int32_t def) const;
  void tofromUInt(const TBXMLNodePtr& node, uint32_t& value, const std::string& name, uint32_t def) const;
  void tofromUIntAsInt(const TBXMLNodePtr& node, uint32_t& value, const std::string& name, uint32_t def) const;
  void tofromByte(const TBXMLNodePtr& node, uint8_t& value, const std::string& name, uint8_t def) const;
  // Unreadable or missing gives -1.
  void tofromInt64(const TBXMLNodePtr& node, int64_t& value, const std::string& name) const;
  // An unreadable text throws boost::bad_lexical_cast.
  void tofromUInt64(const TBXMLNodePtr& node, uint64_t& value, const std::string& name, uint64_t def) const;
  // Written so that reading gives back exactly the same value.
  void tofromDouble(const TBXMLNodePtr& node, double& value, const std::string& name, double def) const;
  void tofromFloat(const TBXMLNodePtr& node, float& value, const std::string& name, float def) const;
  void tofromDateTime(const TBXMLNodePtr& node, TDateTime& value, const std::string& name, TDateTime def) const;
  void tofromBool(const TBXMLNodePtr& node, bool& value, const std::string& name, bool def) const;

  // Value members: the text of the given node; unreadable text throws lu::parse_error.
  void tofromIntValue(const TBXMLNodePtr& node, int32_t& value) const;
  void tofromUIntValue(const TBXMLNodePtr& node, uint32_t& value) const;
  void tofromDoubleValue(const TBXMLNodePtr& node, double& value) const;
  void tofromBoolValue(const TBXMLNodePtr& node, bool& value) const;

  // Texts. Data below major 28 held Windows-1252 and is converted on load.
  // Not for the binary modes, nor for front-end JSON away from the current version (assertions).
  void tofromTreeText(const TBXMLNodePtr& node, std::string& text) const;
  void tofromTreeTextChild(const TBXMLNodePtr& node, std::string& text, const std::string& name,
                           const std::string& def) const;
  // As tofromTreeTextChild; a listing pass also reports the text as ltString.
  void tofromString(const TBXMLNodePtr& node, std::string& text, const std::string& name, const std::string& def) const;
  // The text unchanged in every mode.
  void tofromStringSetting(const TBXMLNodePtr& node, std::string& text, const std::string& name,
                           const std::string& def) const;
  void tofromStringListSetting(const TBXMLNodePtr& node, std::vector<std::string>& list, const std::string& name) const;
  void tofromStringList(const TBXMLNodePtr& node, std::vector<std::string>& list, const std::string& name) const;
  // A whole document tree in the binary form as one string under key, its root's tag name under key
  // + "Name"; a null tree writes nothing and an empty string reads as null. Loading restores the merge
  // types that "_MergeType" children record.
  void tofromNodeTree(const TBXMLNodePtr& node, TBXMLNodePtr& tree, const std::string& key) const;

  // Base64 pieces named by the member (1 MiB each in XML and hash saves). Loading
  // fills at most length bytes and returns how many it filled.
  int64_t tofromBinaryData(const TBXMLNodePtr& node, void* buffer, int64_t length, const std::string& name) const;
  // A 32-bit ARGB value; data below minor 24 kept it signed under name + "32".
  void tofromColorValue(const TBXMLNodePtr& node, uint32_t& value, const std::string& name, uint32_t def) const;
  // A whole percentage; data before major 91 stored a fraction of 1, read with def / 100 and rounded half
  // away from zero. A fraction whose percentage no int32 holds (a damaged file) loads def.
  void tofromPercentInt(const TBXMLNodePtr& node, int32_t& value, const std::string& name, int32_t def) const;
  void tofromDataTypeSet(const TBXMLNodePtr& node, TAttributeDataTypeSet& set, const std::string& name,
                         TAttributeDataTypeSet def) const;
  // The form before major 78: fourteen "Accepts..." booleans.
  void tofromLegacyDataTypeFlags(const TBXMLNodePtr& node, TAttributeDataTypeSet& set, const std::string& name) const;
  // XML data below major 28 gets a fresh identifier (tofromUID) or the empty one (tofromUIDOrNull).
  void tofromUID(const TBXMLNodePtr& node, TUID& uid, const std::string& name) const;
  void tofromUIDOrNull(const TBXMLNodePtr& node, TUID& uid, const std::string& name) const;

  // The document form of the versions; extras from major 153 on. Loading refuses
  // numbers as the stream form does.
  void tofromVersion(const TBXMLNodePtr& node, const std::string& majorName, const std::string& minorName);
  void tofromIntSet(const TBXMLNodePtr& node, std::set<int32_t>& set, const std::string& name) const;
  // A list of UIDs: an array under name with one element per UID (each as tofromXMLOrNull); loading
  // replaces the list, and a missing array loads as an empty one.
  void tofromUIDVector(const TBXMLNodePtr& node, std::vector<TUID>& list, const std::string& name) const;

  // An enumeration as its number; a number outside it loads the default. JSON
  // saves (and contexts that ask for it) add the "-$type" description.
  template <class E, int N>
  void tofromEnum(const TBXMLNodePtr& node, enums::EnumValue<E, N>& value, const std::string& name,
                  enums::EnumValue<E, N> def) const {
    int32_t number = value.ToInt();
    tofromInt(node, number, name, def.ToInt());
    if (isLoading()) value = number >= 0 && number < N ? static_cast<E>(number) : static_cast<E>(def);
    if (WritesTypeDescription()) WriteTypeDescription(node, name, "EnumValue", N, enums::EnumTypeName<E>());
  }

  // An enumeration kept as a plain number, so that a value a newer version wrote survives a
  // round trip; described like tofromEnum's values for the forms that carry descriptions.
  void tofromEnumNumber(const TBXMLNodePtr& node, int32_t& value, const std::string& name, int32_t def, int count,
                        const std::string& typeName) const {
    tofromInt(node, value, name, def);
    if (WritesTypeDescription()) WriteTypeDescription(node, name, "EnumValue", count, typeName);
  }

  // An enumeration member that keeps the number read even where no value of the enumeration has it,
  // so that the member's own checks refuse it and a save writes it back; through tofromEnumNumber.
  template <class E, int N>
  void tofromEnumKeepingNumber(const TBXMLNodePtr& node, enums::EnumValue<E, N>& value, const std::string& name,
                               enums::EnumValue<E, N> def) const {
    int32_t number = value.ToInt();
    tofromEnumNumber(node, number, name, def.ToInt(), N, enums::EnumTypeName<E>());
    if (isLoading()) value = static_cast<E>(number);
  }

  // An optional member. The element named by the member is always there (found or added); saving
  // gives it a child "data" only when the member holds a value, and tofromData(data node, value)
  // writes the value there. Loading takes a value exactly when the element has children, read by
  // tofromData from "data" (the type's default value when "data" is missing); otherwise none.
  template <class T, class F>
  void tofromOptional(const TBXMLNodePtr& node, std::optional<T>& value, const std::string& name,
                      F&& tofromData) const {
    const TBXMLNodePtr element = node->GetOrAddChild(name);
    if (isSaving()) {
      if (value) tofromData(element->GetOrAddChild("data"), *value);
      return;
    }
    if (element->FChildNodes.empty()) {
      value.reset();
      return;
    }
    T loaded{};
    if (const TBXMLNodePtr data = element->FindChild("data")) tofromData(data, loaded);
    // Emplaced rather than assigned: some members (dashboard-item settings) cannot be assigned.
    value.reset();
    value.emplace(std::move(loaded));
  }

  // A set of enumerators: a number outside JSON, N booleans in JSON.
  template <class E, int N>
  void tofromEnumSet(const TBXMLNodePtr& node, enums::EnumSet<E, N>& set, const std::string& name,
                     enums::EnumSet<E, N> def) const {
    static_assert(N <= 32, "stored as a 32-bit number");
    uint32_t bits = static_cast<uint32_t>(set.Bits());
    tofromEnumBits(node, bits, name, static_cast<uint32_t>(def.Bits()), N);
    if (isLoading()) set = enums::EnumSet<E, N>::FromBits(bits);
    if (WritesTypeDescription()) WriteTypeDescription(node, name, "EnumSet", N, enums::EnumTypeName<E>());
  }

  // The type header of a polymorphic member, in save modes only: "$type" with the registered name, and
  // in the JSON save modes "$type-$type" with every registered name of the family in list order.
  template <class Base, class... Args>
  void SaveTypeName(const TBXMLNodePtr& node, const std::string& typeName,
                    const lu::TypeList<Base, Args...>& family) const {
    if (!isSaving()) return;
    node->GetOrAddChild("$type")->SetValue(typeName);
    if (FMode == lseSaveJson || FMode == lseSaveFrontEndJson) WriteTypeTag(node, family.Names());
  }

  // Makes this a load context with the versions of the document's header (version 0 without one).
  void FromVersionInfo(const TBXMLDocument& document);

  // The form every owner saves and loads its arrays in. Defined with the arrays
  // (storage/arrays/UMemoryMappedFile.h).
  template <typename T>
  void tofromArray(TStream& stream, TMemoryMappedFileArray<T>& array) const;

  // Reference members (UXMLRoutinesReferences.cpp): a record's UID and name,
  // with the work of the whole-application passes. The Node variants keep the
  // record in a child named by the member.
  void tofromRef(const TBXMLNodePtr& node, TUIDAndName& ref, const std::string& name) const;
  void tofromAttributeRef(const TBXMLNodePtr& node, TTableItemRef& ref, const std::string& name) const;
  void tofromControlRef(const TBXMLNodePtr& node, TControlRef& ref, const std::string& name) const;
  void tofromActionRef(const TBXMLNodePtr& node, TActionRef& ref, const std::string& name) const;
  void tofromTableRef(const TBXMLNodePtr& node, TTableRef& ref, const std::string& name) const;
  void tofromChartRef(const TBXMLNodePtr& node, TChartRef& ref, const std::string& name) const;
  void tofromDashboardItemRef(const TBXMLNodePtr& node, TDashboardItemRef& ref, const std::string& name) const;
  void tofromRefNode(const TBXMLNodePtr& node, TUIDAndName& ref, const std::string& name) const;
  void tofromAttributeRefNode(const TBXMLNodePtr& node, TTableItemRef& ref, const std::string& name) const;
  void tofromControlRefNode(const TBXMLNodePtr& node, TControlRef& ref, const std::string& name) const;
  void tofromActionRefNode(const TBXMLNodePtr& node, TActionRef& ref, const std::string& name) const;
  void tofromTableRefNode(const TBXMLNodePtr& node, TTableRef& ref, const std::string& name) const;
  // Nothing for a null list.
  void tofromAttributeRefList(const TBXMLNodePtr& node, std::vector<TTableItemRef>* list,
                              const std::string& name) const;
  // Loading keeps the first of records with the same UID (unconverted ones all stay).
  void tofromUIDNameList(const TBXMLNodePtr& node, std::vector<TControlRef>& list, const std::string& name) const;
  void tofromTableItemRefArray(const TBXMLNodePtr& node, std::vector<TTableItemRef>& list,
                               const std::string& name) const;
  void tofromControlRefArray(const TBXMLNodePtr& node, std::vector<TControlRef>& list, const std::string& name) const;

  // The array node of a list key: the child of that name, added as an array when missing.
  TBXMLNodePtr tofromList(const TBXMLNodePtr& node, const std::string& key) const;
  // The lists of a dashboard-state snapshot and of a grouped list, each given the list's array node
  // (UXMLRoutinesSnapshot.cpp). Saving adds one unnamed element per entry in list order; loading
  // replaces the list with one new entry per element, in stored order.
  void tofromSnapshotFilterValuesList(const TBXMLNodePtr& array, std::vector<TSnapshotFilter>& list) const;
  // Saving writes the UIDs in ascending order, so that equal sets give equal documents; loading drops
  // repeats.
  void tofromUIDSet(const TBXMLNodePtr& array, std::set<TUID>& set) const;
  void tofromSnapshotViewportList(const TBXMLNodePtr& array, std::vector<TSnapshotViewportSettings>& list) const;
  void tofromSnapshotProcessGraphList(const TBXMLNodePtr& array,
                                      std::vector<TSnapshotProcessGraphSettings>& list) const;
  // The entry's "DashelRef" child and the graph's own end-user keys in the entry's node; a missing key
  // reads the stored form's default (100, -1, false, 2, 20.0, -1.0, false), not a new entry's value.
  void tofromSnapshotProcessGraphSettings(const TBXMLNodePtr& node, TSnapshotProcessGraphSettings& entry) const;
  // The items read point to no list.
  void tofromGroupedListItems(const TBXMLNodePtr& array, TGroupedList& list) const;

  // Colour, font, connection and image members (UXMLRoutinesComposite.cpp).
  // Listing reports the colour instead; data before major 56 held a plain ARGB value.
  void tofromColor(const TBXMLNodePtr& node, TLUColor& color, const std::string& name, uint32_t def) const;
  // Loading data before major 64 only: folds an old opacity (or, inverted, transparency) into the alpha byte.
  void tofromLegacyAlpha(const TBXMLNodePtr& node, const std::string& name, TLUColor& color, double fullScale,
                         double def, bool invert) const;
  // A missing font element resets the font to Roboto 12 in opaque white.
  void tofromFont(const TBXMLNodePtr& node, TFontSettings& font, const std::string& name) const;
  // The binary form of a font record (rendering/UFontSettings.cpp): the toolkit font as a counted byte
  // array, Size, Style, Name, Applied and Color. A negative or overlong count fails with "Stream Read Error".
  void tofromBinaryFont(TStream& stream, TFontSettings& font) const;
  // The password is read from old files but never written.
  void tofromSapConnection(const TBXMLNodePtr& node, TR3ConnectionConfig& connection, const std::string& name) const;
  // The bytes of a retired image element; anything but a plain load throws "Saving TImage obsolete.".
  std::string tofromLegacyImage(const TBXMLNodePtr& node, const std::string& name) const;
  // A text the user sees; a listing pass reports it as ltApplicationString instead (dashboards).
  void tofromDisplayText(const TBXMLNodePtr& node, std::string& text, const std::string& name,
                         const std::string& def) const;

  // Expression members (UXMLRoutinesExpressions.cpp). The text on the node itself,
  // or, under a whole-application pass, that pass's work on the text.
  void tofromExpression(const TBXMLNodePtr& node, TExpressionString& expression, const std::string& name) const;
  // The expression in a child named by the member; a missing child loads the
  // default text. Front-end saves with a data set add name + "_Display".
  void tofromExpressionString(const TBXMLNodePtr& node, TExpressionString& expression, const std::string& name,
                              const std::string& def) const;

 private:
  template <size_t Size, class T>
  void tofromBinaryRaw(TStream& stream, T& value) const {
    static_assert(sizeof(T) == Size && std::is_trivially_copyable_v<T>, "a value of the member's width");
    // Output hashes stream these bytes: a value with padding would hash whatever the padding holds.
    static_assert(std::has_unique_object_representations_v<T> || std::is_floating_point_v<T>,
                  "no padding bytes: write the members one by one");
    if (isSaving()) {
      WriteRaw(stream, &value, Size);
    } else {
      ReadRaw(stream, &value, Size);
    }
  }
  static void WriteRaw(TStream& stream, const void* data, size_t size);
  static void ReadRaw(TStream& stream, void* data, size_t size);

  // After the numbers of a version header went by: checks the rules of the
  // extra sets and, when loading, takes the versions.
  void SettleVersions(bool hasExtras, int32_t MajorVersionBase, std::set<int32_t> MajorVersionExtra,
                      int32_t MinorVersionBase, std::set<int32_t> MinorVersionExtra);
  bool ListsSettings() const;
  template <class TextOf>
  TBXMLNodePtr ChildMember(const TBXMLNodePtr& node, const std::string& name, TextOf&& textOf) const;
  double LoadFloating(const TBXMLNodePtr& child, double def) const;
  bool WritesTypeDescription() const;
  void WriteTypeTag(const TBXMLNodePtr& node, const std::vector<std::string>& names) const;
  void WriteTypeDescription(const TBXMLNodePtr& node, const std::string& name, const char* kind, int count,
                            const std::string& typeName) const;
  void tofromEnumBits(const TBXMLNodePtr& node, uint32_t& bits, const std::string& name, uint32_t def, int count) const;
  void tofromUIDChild(const TBXMLNodePtr& node, TUID& uid, const std::string& name, bool orNull) const;

  TVersionSet FMajorVersion;
  TVersionSet FMinorVersion;
  TLoadSaveEnum FMode;
  TLoadSaveContext* FContext = nullptr;
};

// The load context of a JSON document from the client, in that mode: the document's versions, or this
// program's when it carries no version header.
TLoadSave FrontEndLoadContext(const TBXMLDocument& document, TLoadSaveEnum mode);

// The texts that doubles and floats are stored as: the fixed-decimal text when it
// reads back exactly, otherwise the shortest exponent form that does.
std::string StoredDoubleText(double value);
std::string StoredFloatText(float value);

}  // namespace DudizezAzevoz
