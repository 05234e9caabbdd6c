// The typed members of TLoadSave over the document tree.

#include "StringConvert.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "UBase64.h"
#include "model/ULoadSaveContext.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "text/UStringRoutines.h"

#include <boost/lexical_cast.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

namespace DudizezAzevoz {

namespace {

// Compares exactly, without a tolerance. A nan equals nothing, itself included, so the callers
// test for finite values first.
bool ReadsBackAs(const std::string& text, double value) {
  double back = 0;
  return TryStrToFloatFmt(text, back, StandardFormatSettings) && back == value;
}

// The text is read as a double and narrowed before the comparison. Read as a double, "0.1" differs
// from the float 0.1 widened to double, so comparing without the cast would reject a good text.
bool ReadsBackAsFloat(const std::string& text, float value) {
  double back = 0;
  return TryStrToFloatFmt(text, back, StandardFormatSettings) && static_cast<float>(back) == value;
}

// The texts FloatToStrSep writes for values that are not finite. The number readers know no such texts, so
// the member readers take them first: a saved value must come back as it was.
bool NonFiniteFromText(std::string_view text, double& value) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  // The match is exact and case-sensitive. On any other text value stays untouched and the caller
  // goes on to its number reader.
  if (text == "inf")
    value = HUGE_VAL;
  else if (text == "-inf")
    value = -HUGE_VAL;
  else if (text == "nan")
    value = nan;
  else if (text == "-nan")
    value = std::copysign(nan, -1.0);
  else
    return false;
  return true;
}

// Without a precision argument, to_chars writes the fewest digits that still identify the value
// within type T, so the same number can give a longer text as a double than as a float.
template <class T>
std::string ShortestExponentText(T value) {
  // The shortest form of a double fits easily, so the error code is not checked. to_chars adds no
  // terminating zero; the end comes from result.ptr.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  return std::string(buffer, result.ptr);
}

}  // namespace

// The fixed-decimal text keeps files readable and stable; it loses digits of
// very small or very precise values (1e-20 would become "0"), and only then the
// exponent form, which the readers of every version accept, is written instead.
std::string StoredDoubleText(double value) {
  std::string text = FloatToStrSep(value, 0, 15, ".", "");
  if (!std::isfinite(value) || ReadsBackAs(text, value)) return text;
  return ShortestExponentText(value);
}

// Tries three texts, from the most readable to the most exact, and takes the first that reads back
// as the same float.
std::string StoredFloatText(float value) {
  std::string text = FloatToStrSep(value, 0, 6, ".", "");
  if (!std::isfinite(value) || ReadsBackAsFloat(text, value)) return text;
  text = ShortestExponentText(value);
  if (ReadsBackAsFloat(text, value)) return text;
  // The readers go through double and then narrow, and this double rounding can land on a
  // neighbouring float. The digits of the widened value restore that double exactly, so narrowing
  // it gives the float back.
  return ShortestExponentText(static_cast<double>(value));
}

// Without a context the state is rtNone, so the members that test State() before using FContext
// need no null check of their own.
TRenameState TLoadSave::State() const { return FContext ? FContext->Kind : TRenameState(rtNone); }

// Pushes one step of the object path. Each call needs a matching RemoveLastReference, or later
// entries appear under the wrong parent.
void TLoadSave::AddReference(const std::string& typeWord, const TUID& uid) const {
  if (FContext) FContext->ObjectPath.emplace_back(typeWord, uid.ToString());
}

void TLoadSave::RemoveLastReference() const {
  if (FContext && !FContext->ObjectPath.empty()) FContext->ObjectPath.pop_back();
}

// The assertion also covers the context pointer: State() can be rtListUsed only when FContext is
// set, and it is used unchecked below. Callers ask ListsSettings() first.
void TLoadSave::ListSetting(const std::string& value, const std::string& memberName) const {
  const TLoadSave& ToFrom = *this;
  LU_ASSERT(ToFrom.State() == rtListUsed);
  // OnUse gets a copy, so nothing it does to the text reaches the caller's value.
  std::string text = value;
  FContext->OnUse(TUID(), text, ltSetting, memberName, FContext);
}

bool TLoadSave::SkipsNamedGroup(const TUID& uid) const {
  if (!FContext) return false;
  // SkipUIDs counts only in a listing pass, while SkipNamedGroups holds in every state.
  return (FContext->Kind == rtListUsed && FContext->SkipUIDs.contains(uid)) || FContext->SkipNamedGroups;
}

void TLoadSave::ReportMemberName(const std::string& name) const {
  if (FContext && FContext->OnMemberName) FContext->OnMemberName(name);
}

bool TLoadSave::ListsSettings() const { return FContext && FContext->Kind == rtListUsed && FContext->ListSettings; }

// JSON carries type descriptions on every save, the other formats only when the context asks for
// them. Loading never writes them.
bool TLoadSave::WritesTypeDescription() const {
  return isSaving() && (isJson() || (FContext && FContext->WriteTypeInfo));
}

// The description is a sibling of the described member: for "Items" it is "Items-$type", with the
// kind, the element count and the type name as children.
void TLoadSave::WriteTypeDescription(const TBXMLNodePtr& node, const std::string& name, const char* kind, int count,
                                     const std::string& typeName) const {
  const auto description = node->GetOrAddChild(name + "-$type");
  description->GetOrAddChild("type")->SetValue(kind);
  description->GetOrAddChild("size")->SetValue(std::to_string(count));
  description->GetOrAddChild("name")->SetValue(typeName);
  description->FMergeType = mtDontMerge;
}

void TLoadSave::WriteTypeTag(const TBXMLNodePtr& node, const std::vector<std::string>& names) const {
  const auto description = node->GetOrAddChild("$type-$type");
  description->GetOrAddChild("type")->SetValue("TypeTag");
  const auto values = description->AddChild("values", lutArray, mtDefault);
  for (const std::string& name : names) values->AddChild("", lutKeyValueList, mtDefault)->SetValue(name);
}

namespace {

// Adds a child without looking for one of the same name. tofromBinaryData relies on this to store
// several pieces under one name.
TBXMLNodePtr AddValueChild(const TBXMLNodePtr& node, const std::string& name, std::string text) {
  auto child = node->AddChild(name, lutKeyValueList, mtDefault);
  child->SetValue(std::move(text));
  return child;
}

}  // namespace

// The common course of a child member: a listing pass reports the text, saving
// writes it as a new value child; loading gets the member's child (or none).
template <class TextOf>
TBXMLNodePtr TLoadSave::ChildMember(const TBXMLNodePtr& node, const std::string& name, TextOf&& textOf) const {
  // Listing does not end the call; the value is still saved or looked up afterwards. textOf runs
  // only for listing and saving, so a plain load never formats the old value.
  if (ListsSettings()) ListSetting(textOf(), name);
  if (isSaving()) {
    AddValueChild(node, name, textOf());
    return nullptr;
  }
  // Null means an absent member here but a finished save above, so callers must test isSaving()
  // before they read null as "use the default".
  return node->FindChild(name);
}

void TLoadSave::tofromInt(const TBXMLNodePtr& node, int32_t& value, const std::string& name, int32_t def) const {
  const auto child = ChildMember(node, name, [&] { return std::to_string(value); });
  if (isSaving()) return;
  int64_t v = 0;
  // Parsing in 64 bits lets the range test see values that don't fit: "3000000000" gives def
  // instead of a wrapped negative number.
  value = child && TryStrToInt64(child->FValue, v) && v >= INT32_MIN && v <= INT32_MAX ? static_cast<int32_t>(v) : def;
}

void TLoadSave::tofromUInt(const TBXMLNodePtr& node, uint32_t& value, const std::string& name, uint32_t def) const {
  const auto child = ChildMember(node, name, [&] { return std::to_string(value); });
  if (isSaving()) return;
  int64_t v = 0;
  // The cast keeps the low 32 bits, so a text written from a signed value works too: "-1" loads as
  // 4294967295.
  value = child && TryStrToInt64(child->FValue, v) ? static_cast<uint32_t>(v) : def;
}

// Stores the same 32 bits as a signed number: 4278190080 is written as "-16777216" and comes back
// unchanged. def takes the same route, so it also survives the round trip.
void TLoadSave::tofromUIntAsInt(const TBXMLNodePtr& node, uint32_t& value, const std::string& name,
                                uint32_t def) const {
  auto bits = static_cast<int32_t>(value);
  tofromInt(node, bits, name, static_cast<int32_t>(def));
  value = static_cast<uint32_t>(bits);
}

void TLoadSave::tofromByte(const TBXMLNodePtr& node, uint8_t& value, const std::string& name, uint8_t def) const {
  int32_t v = value;
  tofromInt(node, v, name, def);
  value = static_cast<uint8_t>(v);
}

void TLoadSave::tofromInt64(const TBXMLNodePtr& node, int64_t& value, const std::string& name) const {
  const auto child = ChildMember(node, name, [&] { return std::to_string(value); });
  if (isSaving()) return;
  int64_t v = 0;
  // There is no default parameter: an absent or unreadable member loads as -1.
  value = child && TryStrToInt64(child->FValue, v) ? v : -1;
}

void TLoadSave::tofromUInt64(const TBXMLNodePtr& node, uint64_t& value, const std::string& name, uint64_t def) const {
  const auto child = ChildMember(node, name, [&] { return std::to_string(value); });
  if (isSaving()) return;
  // Values above the int64_t maximum would not pass TryStrToInt64, hence lexical_cast. It throws
  // boost::bad_lexical_cast on an unreadable text, so def stands in only for an absent child.
  value = child ? boost::lexical_cast<uint64_t>(child->FValue) : def;
}

// Data older than major 28 wrote numbers with the legacy separators.
double TLoadSave::LoadFloating(const TBXMLNodePtr& child, double def) const {
  // JSON is read with the standard separators whatever major version the data names.
  const TFormatSettings& settings =
      isJson() || includesMajor(MajorStandardNumberTexts) ? StandardFormatSettings : LegacyFormatSettings;
  // This is the null that ChildMember returns for an absent member.
  if (!child) return def;
  double value = 0;
  if (NonFiniteFromText(child->FValue, value)) return value;
  return StrToFloatDefFmt(child->FValue, def, settings);
}

void TLoadSave::tofromDouble(const TBXMLNodePtr& node, double& value, const std::string& name, double def) const {
  const auto child = ChildMember(node, name, [&] { return StoredDoubleText(value); });
  if (isSaving()) return;
  value = LoadFloating(child, def);
}

void TLoadSave::tofromFloat(const TBXMLNodePtr& node, float& value, const std::string& name, float def) const {
  // ChildMember does not fit here because the two texts differ: the listing shows the value in its
  // double form, the file gets the shorter float form.
  if (ListsSettings()) ListSetting(StoredDoubleText(value), name);
  if (isSaving()) {
    AddValueChild(node, name, StoredFloatText(value));
    return;
  }
  // A stored "1e39" therefore gives def, while "inf" stays an infinity because it is not finite to
  // begin with.
  const double loaded = LoadFloating(node->FindChild(name), def);
  // A finite text beyond the float range is as unreadable as any other text, not an infinity.
  value =
      std::isfinite(loaded) && std::fabs(loaded) > std::numeric_limits<float>::max() ? def : static_cast<float>(loaded);
}

// A date is stored as its plain day number, so the separators, the exponent form and the default
// all work as in tofromDouble.
void TLoadSave::tofromDateTime(const TBXMLNodePtr& node, TDateTime& value, const std::string& name,
                               TDateTime def) const {
  double days = value.Val();
  tofromDouble(node, days, name, def.Val());
  value = TDateTime(days);
}

void TLoadSave::tofromBool(const TBXMLNodePtr& node, bool& value, const std::string& name, bool def) const {
  const auto child = ChildMember(node, name, [&] { return std::string(value ? "True" : "False"); });
  if (isSaving()) return;
  bool v = false;
  value = child && TryStrToBool(child->FValue, v) ? v : def;
}

// The node itself is the value here, not the parent of a named child. There is no default to fall
// back on, and a listing uses the node's own name, which is empty for array items.
void TLoadSave::tofromIntValue(const TBXMLNodePtr& node, int32_t& value) const {
  if (ListsSettings()) ListSetting(std::to_string(value), node->FName);
  if (isSaving()) {
    node->SetValue(std::to_string(value));
  } else {
    value = StrToInt32(node->FValue);
  }
}

void TLoadSave::tofromUIntValue(const TBXMLNodePtr& node, uint32_t& value) const {
  // The listing shows eight hexadecimal digits, but the stored text is decimal.
  if (ListsSettings()) ListSetting(IntToHex(value, 8), node->FName);
  if (isSaving()) {
    node->SetValue(std::to_string(value));
  } else {
    // Read through 64 bits because values above 2147483647 don't fit a signed 32-bit number.
    value = static_cast<uint32_t>(StrToInt64(node->FValue));
  }
}

void TLoadSave::tofromDoubleValue(const TBXMLNodePtr& node, double& value) const {
  if (ListsSettings()) ListSetting(StoredDoubleText(value), node->FName);
  if (isSaving()) {
    // The test in the else branch already stores the value when it recognises a non-finite text.
    // Unlike LoadFloating, this reader uses the standard separators for every version.
    node->SetValue(StoredDoubleText(value));
  } else if (!NonFiniteFromText(node->FValue, value)) {
    value = StrToFloatFmt(node->FValue, StandardFormatSettings);
  }
}

void TLoadSave::tofromBoolValue(const TBXMLNodePtr& node, bool& value) const {
  if (ListsSettings()) ListSetting(value ? "True" : "False", node->FName);
  if (isSaving()) {
    // Written as "1" or "0", whereas the named member in tofromBool writes "True" or "False".
    node->SetValue(value ? "1" : "0");
  } else {
    value = StrToBool(node->FValue);
  }
}

void TLoadSave::tofromTreeText(const TBXMLNodePtr& node, std::string& text) const {
  if (ListsSettings()) ListSetting(text, node->FName);
  const TLoadSave& ToFrom = *this;
  LU_ASSERT_AT(!ToFrom.isBinary(), 524, "Can't save tree structure as binary");
  // Texts that earlier builds wrote at their later minor version (213) are of the current form: stored
  // exports and a client's copies of them still load.
  const TVersionSet& minor = ToFrom.MinorVersion();
  // The major version must match exactly and the minor one must have no extras, but its base may
  // lie anywhere from CurrentMinorFormatVersion to LatestMinorFormatVersionWritten.
  const bool latestForm = ToFrom.MajorVersion() == ApplicationCurrentMajorVersion && minor.FExtra.empty() &&
                          minor.FBase >= CurrentMinorFormatVersion && minor.FBase <= LatestMinorFormatVersionWritten;
  // Only JSON on the front end has to be in the latest form; other combinations pass whatever
  // their version.
  LU_ASSERT_REPORT(!(ToFrom.isJson() && ToFrom.isFrontEnd()) || latestForm,
                   "!(ToFrom.isJson() && ToFrom.isFrontEnd()) || "
                   "ToFrom.isExactly(ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion)",
                   525, "JSON is assumed to be the latest version");
  if (isSaving()) {
    node->SetValue(text);
  } else if (includesMajor(MajorUTF8Texts)) {
    text = node->FValue;
  } else {
    // Data from before MajorUTF8Texts holds Windows-1252 bytes. They are converted on loading
    // only; saving writes the text as it stands.
    text = Windows1252ToUTF8(node->FValue);
  }
}

void TLoadSave::tofromTreeTextChild(const TBXMLNodePtr& node, std::string& text, const std::string& name,
                                    const std::string& def) const {
  if (isSaving()) {
    tofromTreeText(node->AddChild(name, lutKeyValueList, mtDefault), text);
    return;
  }
  // Only an absent child gives def. A child that is present but empty loads as an empty text.
  const auto child = node->FindChild(name);
  if (child) {
    tofromTreeText(child, text);
  } else {
    text = def;
  }
}

void TLoadSave::tofromString(const TBXMLNodePtr& node, std::string& text, const std::string& name,
                             const std::string& def) const {
  // Reported in every listing pass, even when ListSettings is off, unlike the texts that go
  // through ListSetting.
  if (State() == rtListUsed) FContext->OnUse(TUID(), text, ltString, name, FContext);
  tofromTreeTextChild(node, text, name, def);
}

void TLoadSave::tofromDisplayText(const TBXMLNodePtr& node, std::string& text, const std::string& name,
                                  const std::string& def) const {
  if (State() == rtListUsed) {
    FContext->OnUse(TUID(), text, ltApplicationString, name, FContext);
    // Returning here keeps the text from being reported a second time as ltString by tofromString;
    // it also means a listing pass writes no child for it.
    return;
  }
  tofromString(node, text, name, def);
}

void TLoadSave::tofromStringSetting(const TBXMLNodePtr& node, std::string& text, const std::string& name,
                                    const std::string& def) const {
  const auto child = ChildMember(node, name, [&] { return std::string(text); });
  if (isSaving()) return;
  // Takes the stored text as it is, without the character conversion and the version assertion of
  // tofromTreeText.
  text = child ? child->FValue : def;
}

void TLoadSave::tofromStringListSetting(const TBXMLNodePtr& node, std::vector<std::string>& list,
                                        const std::string& name) const {
  // Each entry is reported on its own under the list's name. tofromStringList reports nothing
  // itself, so no entry is listed twice.
  if (ListsSettings()) {
    for (const auto& text : list) ListSetting(text, name);
  }
  tofromStringList(node, list, name);
}

void TLoadSave::tofromStringList(const TBXMLNodePtr& node, std::vector<std::string>& list,
                                 const std::string& name) const {
  if (isSaving()) {
    const auto array = node->AddChild(name, lutArray, mtDefault);
    // The items have no names; their order alone carries the list.
    for (const auto& text : list) array->AddChild("", lutKeyValueList, mtDefault)->SetValue(text);
    return;
  }
  list.clear();
  for (const auto& item : ChildNodesOf(node->FindChild(name))) list.push_back(item->FValue);
}

namespace {

// Children before their parent, so that a parent's own record is read after its subtree's.
void RestoreMergeTypes(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  // An explicit stack of nodes, each with the index of its next child, so a deep tree does not use
  // up the call stack. A root with children A and B, where A holds A1, is handled as A1, A, B,
  // root.
  std::vector<std::pair<TBXMLNodePtr, size_t>> stack{{node, 0}};
  while (!stack.empty()) {
    auto& [at, next] = stack.back();
    if (next < at->FChildNodes.size()) {
      // The child is copied and the index advanced before emplace_back, which may move the stack's
      // storage and leave at and next dangling.
      const TBXMLNodePtr child = at->FChildNodes[next++];
      stack.emplace_back(child, 0);
      continue;
    }
    // Holds the node beyond pop_back, which destroys the entry that at refers to.
    const TBXMLNodePtr done = at;
    stack.pop_back();
    // Nodes without a record keep the merge type they already have.
    if (done->FType != lutKeyValueList || !done->FindChild("_MergeType")) continue;
    TMergeType mergeType = done->FMergeType;
    ToFrom.tofromEnum(done, mergeType, "_MergeType", TMergeType(mtDefault));
    done->FMergeType = mergeType;
  }
}

}  // namespace

void TLoadSave::tofromNodeTree(const TBXMLNodePtr& node, TBXMLNodePtr& tree, const std::string& key) const {
  if (isSaving()) {
    // A null tree writes nothing; on loading, the missing bytes turn back into a null tree.
    if (!tree) return;
    TStringStream stream;
    tree->WriteToStream(stream);
    std::string bytes = stream.TakeData();
    std::string name = tree->FName;
    tofromString(node, bytes, key, "");
    // The name is stored apart from the bytes because loading needs it to make the root node
    // before it reads the stream.
    tofromString(node, name, key + "Name", "");
    return;
  }
  std::string bytes;
  tofromString(node, bytes, key, "");
  if (bytes.empty()) {
    tree = nullptr;
    return;
  }
  std::string name;
  tofromString(node, name, key + "Name", "");
  TBXMLNodePtr loaded = MakeBXMLNode(name);
  TStringStream stream(std::move(bytes));
  loaded->ReadFromStream(stream);
  RestoreMergeTypes(*this, loaded);
  // Assigned last, so if reading the stream throws, the caller keeps its old tree.
  tree = std::move(loaded);
}

int64_t TLoadSave::tofromBinaryData(const TBXMLNodePtr& node, void* buffer, int64_t length,
                                    const std::string& name) const {
  if (isSaving()) {
    if (length < 1) return 0;
    // XML and hash output is cut into pieces of 1048576 bytes, other modes write one piece.
    // 2500000 bytes give two full pieces and one of 402848.
    const int64_t pieceSize = FMode == lseSaveXML || FMode == lseSaveForHash ? 1048576 : length;
    const auto* bytes = static_cast<const char*>(buffer);
    for (int64_t offset = 0; offset < length; offset += pieceSize) {
      const int64_t size = std::min(pieceSize, length - offset);
      // Each piece is encoded by itself. A full piece is not a multiple of three bytes, so its
      // text ends in padding, and the texts must be decoded one by one, not joined first.
      AddValueChild(node, name, Base64Encode(std::string(bytes + offset, static_cast<size_t>(size)), 0));
    }
    return length;
  }
  auto* out = static_cast<char*>(buffer);
  int64_t filled = 0;
  for (const auto& child : node->FChildNodes) {
    if (child->FName != name) continue;
    const std::string decoded = Base64Decode(child->FValue, 0);
    // Never copies past the buffer: with length 10 and two pieces of 6 bytes, 6 and then 4 are
    // taken and the rest is dropped.
    const int64_t n = std::min<int64_t>(static_cast<int64_t>(decoded.size()), std::max<int64_t>(0, length - filled));
    if (n > 0) std::memcpy(out + filled, decoded.data(), static_cast<size_t>(n));
    filled += n;
  }
  // May be less than length when the data is shorter; the remaining bytes of the buffer are left
  // as they were.
  return filled;
}

void TLoadSave::tofromColorValue(const TBXMLNodePtr& node, uint32_t& value, const std::string& name,
                                 uint32_t def) const {
  // Older data keeps the colour as a signed number under the name with "32" appended. Saving
  // always uses the unsigned form under the plain name.
  if (isLoading() && excludesMinor(MinorUnsignedColorValues)) {
    tofromUIntAsInt(node, value, name + "32", def);
  } else {
    tofromUInt(node, value, name, def);
  }
}

void TLoadSave::tofromPercentInt(const TBXMLNodePtr& node, int32_t& value, const std::string& name,
                                 int32_t def) const {
  if (isSaving() || includesMajor(MajorIconPercentIntegers)) {
    tofromInt(node, value, name, def);
    return;
  }
  // Older data holds a fraction, so the default is scaled down as well: 50 becomes 0.5 and returns
  // as 50 when the member is absent.
  double fraction = def / 100.0;
  tofromDouble(node, fraction, name, def / 100.0);
  // Rounding is needed because the product can fall just short: 0.29 * 100 is slightly below 29
  // and a bare cast would give 28.
  const double percent = std::round(fraction * 100);
  // Converting a double outside the int32_t range is undefined, and the text may also name an
  // infinity or a nan, so both are tested before the cast.
  value = std::isfinite(percent) && std::abs(percent) < 2147483647.0 ? static_cast<int32_t>(percent) : def;
}

// JSON gets one "True" or "False" per bit, lowest bit first: bits 5 with count 4 gives True,
// False, True, False. Other formats store a single number. count must not exceed 32, the width of
// the shifted value.
void TLoadSave::tofromEnumBits(const TBXMLNodePtr& node, uint32_t& bits, const std::string& name, uint32_t def,
                               int count) const {
  if (!isJson()) {
    tofromUInt(node, bits, name, def);
    return;
  }
  auto array = node->FindChild(name);
  // This also happens on loading, so an absent array is read as an empty one and gives no bits;
  // def serves the number form only.
  if (!array) array = node->AddChild(name, lutArray, mtDefault);
  if (isSaving()) {
    for (int i = 0; i < count; ++i) array->AddChild("")->SetValue((bits >> i) & 1u ? "True" : "False");
    return;
  }
  bits = 0;
  const auto& items = array->FChildNodes;
  // Items beyond count are ignored, and bits without an item or with an unreadable one stay clear.
  for (int i = 0; i < count && i < static_cast<int>(items.size()); ++i) {
    bool set = false;
    if (TryStrToBool(items[static_cast<size_t>(i)]->FValue, set) && set) bits |= 1u << i;
  }
}

void TLoadSave::tofromDataTypeSet(const TBXMLNodePtr& node, TAttributeDataTypeSet& set, const std::string& name,
                                  TAttributeDataTypeSet def) const {
  if (isSaving() || includesMajor(MajorDataTypeSetBits)) {
    tofromEnumSet(node, set, name, def);
  } else {
    tofromLegacyDataTypeFlags(node, set, name);
  }
  if (isLoading() && excludesMinor(MinorDataTypesWithoutDeprecated)) {
    // The mask 0x2600 clears bits 9, 10 and 13. It runs after either reader, because the legacy
    // flags can set these bits too, 9 and 10 even by default.
    set = TAttributeDataTypeSet::FromBits(set.Bits() & ~uint32_t{0x2600});
  }
}

void TLoadSave::tofromLegacyDataTypeFlags(const TBXMLNodePtr& node, TAttributeDataTypeSet& set,
                                          const std::string& name) const {
  // The position in this table is the bit number, so the order must not change. The empty last
  // suffix makes the member name just "Accepts".
  static const char* const Suffixes[TAttributeDataType::Count] = {
      "Text",     "Integer",    "Double",      "DateTime",    "Date",         "Time",    "Duration",
      "Currency", "Percentage", "ConstString", "ConstDouble", "SpecialValue", "Boolean", ""};
  const auto child = node->GetOrAddChild(name);
  uint32_t bits = 0;
  for (int i = 0; i < TAttributeDataType::Count; ++i) {
    bool flag = ((set.Bits() >> i) & 1u) != 0;
    // Absent flags count as set for bits 0 to 10 and as clear from bit 11 on, so an element
    // without any flags loads as 0x7FF.
    tofromBool(child, flag, std::string("Accepts") + Suffixes[i], i < 11);
    if (flag) bits |= 1u << i;
  }
  set = TAttributeDataTypeSet::FromBits(bits);
}

namespace {

// orNull matters only for old XML files, where true gives a null identifier and false a new one.
// Elsewhere an empty text gives the null identifier in both cases.
void tofromUIDText(const TLoadSave& ToFrom, TUID& uid, const TBXMLNodePtr& node, bool orNull) {
  if (ToFrom.isSaving()) {
    node->SetValue(uid.ToString());
  } else if (ToFrom.Mode() == lseLoadXML && ToFrom.excludesMajor(MajorStableUIDs)) {
    // Identifiers of such old files are not stable; each load makes its own.
    uid = orNull ? TUID() : TUID::CreateUnique();
  } else {
    uid = node->FValue.empty() ? TUID() : TUID::FromString(node->FValue);
  }
}

}  // namespace

void TUID::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) { tofromUIDText(ToFrom, *this, node, false); }

void TUID::tofromXMLOrNull(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  tofromUIDText(ToFrom, *this, node, true);
}

void TLoadSave::tofromUID(const TBXMLNodePtr& node, TUID& uid, const std::string& name) const {
  // GetOrAddChild serves both directions, so loading an absent member adds an element to the tree.
  uid.tofromXML(*this, node->GetOrAddChild(name));
}

void TLoadSave::tofromUIDOrNull(const TBXMLNodePtr& node, TUID& uid, const std::string& name) const {
  uid.tofromXMLOrNull(*this, node->GetOrAddChild(name));
}

void TLoadSave::tofromIntSet(const TBXMLNodePtr& node, std::set<int32_t>& set, const std::string& name) const {
  auto array = node->FindChild(name);
  if (!array) array = node->AddChild(name, lutArray, mtDefault);
  if (isSaving()) {
    // A std::set iterates in ascending order, so equal sets are written as equal texts.
    for (int32_t v : set) tofromIntValue(array->AddChild(""), v);
    return;
  }
  set.clear();
  for (const auto& item : array->FChildNodes) {
    int32_t v = 0;
    tofromIntValue(item, v);
    // Duplicates in the data collapse and the stored order does not matter.
    set.insert(v);
  }
}

void TLoadSave::tofromUIDVector(const TBXMLNodePtr& node, std::vector<TUID>& list, const std::string& name) const {
  if (isSaving()) {
    const auto array = node->AddChild(name, lutArray, mtDefault);
    // Null identifiers are kept, and so are order and duplicates, as the list is not a set.
    for (TUID& uid : list) uid.tofromXMLOrNull(*this, array->AddChild(""));
    return;
  }
  list.clear();
  const auto array = node->FindChild(name);
  if (!array) return;
  for (const auto& item : array->FChildNodes) {
    TUID uid;
    // For old XML files each entry becomes a null identifier, but the list keeps its length.
    uid.tofromXMLOrNull(*this, item);
    list.push_back(uid);
  }
}

void TLoadSave::tofromVersion(const TBXMLNodePtr& node, const std::string& majorName, const std::string& minorName) {
  int32_t MajorVersionBase = FMajorVersion.FBase;
  int32_t MinorVersionBase = FMinorVersion.FBase;
  std::set<int32_t> MajorVersionExtra = FMajorVersion.FExtra;
  std::set<int32_t> MinorVersionExtra = FMinorVersion.FExtra;
  tofromInt(node, MajorVersionBase, majorName, 0);
  tofromInt(node, MinorVersionBase, minorName, 0);
  // The major base just read decides whether the extras are looked for, so it has to be read
  // first. Skipping them for older data also matters because tofromIntSet would add empty arrays
  // to the node.
  const bool hasExtras = MajorVersionBase >= MajorDocumentVersionExtras;
  if (hasExtras) {
    tofromIntSet(node, MajorVersionExtra, majorName + "Extra");
    tofromIntSet(node, MinorVersionExtra, minorName + "Extra");
  }
  // Everything is read into locals and handed over in one step, so the reads above still work with
  // the versions held before. Without extras in the data the sets still hold the old members'
  // values, and hasExtras tells SettleVersions which case it has.
  SettleVersions(hasExtras, MajorVersionBase, std::move(MajorVersionExtra), MinorVersionBase,
                 std::move(MinorVersionExtra));
}

}  // namespace DudizezAzevoz
