// Where the designer's attributes, colours and texts are used: one scan over the whole application,
// answered as a flat list of tree nodes.

#include "StringConvert.h"
#include "UTextHelpers.h"
#include "application/document/UApplication.h"
#include "application/document/UColorManager.h"
#include "application/document/USerializationVisitors.h"
#include "checks/UReferenceNodeName.h"
#include "dashboards/UNavInfo.h"
#include "data/UAttributeUnion.h"
#include "json/UJSONBuilder.h"
#include "lu/exception.h"
#include "model/UExpressionString.h"
#include "model/ULUColor.h"
#include "model/ULoadSaveContext.h"
#include "storage/UGroupedList.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "storage/streams/UHashStream.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKivTokensText.h"
#include "views/UViewTaskItems.h"

#include <boost/regex.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

// Where one use lies: the objects around it, outermost first, as (kind word, identifier), ending in
// ("XMLtag", the tag of the property that holds it).
using TLocationPath = std::vector<std::pair<std::string, std::string>>;

// The uses found per key, in the order the keys were first entered, so that the reply lists its roots
// in the order the items were sought and the texts first matched.
template <class Key>
class TResultMap {
 public:
  bool Contains(const Key& key) const { return FIndex.contains(key); }
  size_t size() const { return FEntries.size(); }
  // A copy: entering further keys moves the entries.
  Key KeyAt(size_t i) const { return FEntries[i].first; }
  // The key's uses, entered empty on first use.
  std::vector<TLocationPath>& Entry(const Key& key) {
    const auto [it, added] = FIndex.emplace(key, FEntries.size());
    if (added) FEntries.emplace_back(key, std::vector<TLocationPath>());
    return FEntries[it->second].second;
  }
  void Add(const Key& key) { Entry(key); }
  // Drops every entry but the key's (its entry stays when it has one).
  void KeepOnly(const Key& key) {
    std::vector<std::pair<Key, std::vector<TLocationPath>>> kept;
    for (auto& entry : FEntries)
      if (entry.first == key) kept.push_back(std::move(entry));
    FEntries = std::move(kept);
    FIndex.clear();
    for (size_t i = 0; i < FEntries.size(); ++i) FIndex.emplace(FEntries[i].first, i);
  }
  const std::vector<std::pair<Key, std::vector<TLocationPath>>>& Entries() const { return FEntries; }

 private:
  std::vector<std::pair<Key, std::vector<TLocationPath>>> FEntries;
  std::unordered_map<Key, size_t> FIndex;
};

constexpr uint32_t KindBit(TListUsedTypeDef kind) { return uint32_t{1} << static_cast<int>(kind); }

// The kinds of the modes that seek UIDs of every sort: attribute to colour reference.
constexpr uint32_t AllReferenceKinds = 0x7F;
constexpr uint32_t AttributeKinds = KindBit(ltAttribute) | KindBit(ltBaseref) | KindBit(ltTable);

// The kind that names the roots of a tree: attributes by table and name, colours by name, texts not at all.
constexpr TListUsedTypeDef UIDTreeKind = ltAttribute;
constexpr TListUsedTypeDef ColorTreeKind = ltColorRef;
constexpr TListUsedTypeDef TextTreeKind = ltString;

// What one request seeks, read from its options.
struct TReferenceSearch {
  bool Separate = true;
  uint32_t Kinds = AllReferenceKinds;
  TUID Primary;
  bool Expand = true;
  bool ColorSearch = false;
  std::string SearchText;
  bool MatchCase = false;
  bool MatchRegex = false;
  std::string SettingTag;
  TResultMap<TUID> Sought;
};

// The first 16 bytes of the digest in their own order as upper-case hexadecimal digits; the hash
// keeps them as two little-endian words.
std::string DigestHex(const THash128& hash) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(32);
  for (const uint64_t word : {hash.FFirst, hash.FSecond}) {
    for (int byte = 0; byte < 8; ++byte) {
      const auto value = static_cast<uint8_t>(word >> (8 * byte));
      text += Digits[value >> 4];
      text += Digits[value & 0xF];
    }
  }
  return text;
}

// The option of that name as text; a missing member is empty.
std::string OptionText(const TBXMLNodePtr& root, const char* name) {
  const TBXMLNodePtr child = root->FindChild(name);
  return child ? child->Value() : std::string();
}

// The options of "data", read in a fixed order so that the first bad one is the one reported.
void ReadSearchOptions(const std::string& data, TReferenceSearch& search) {
  const TBXMLNodePtr root = ParseJsonObjectNode(data);
  search.Separate = StrToBool(OptionText(root, "SeparateItemGroups"));
  const std::string active = OptionText(root, "Active");
  if (active == "Attr") {
    search.Kinds = AttributeKinds;
    search.Primary = TUID::FromString(OptionText(root, "SearchAttribute"));
    if (!search.Primary.empty()) search.Sought.Add(search.Primary);
    search.Expand = StrToBool(OptionText(root, "AlsoShowVirtual"));
  } else if (active == "Text") {
    search.Kinds = 0;
    if (StrToBool(OptionText(root, "FindInWholeExpression"))) {
      search.Kinds |= KindBit(ltWholeExpression);
    } else {
      if (StrToBool(OptionText(root, "FindInComments"))) search.Kinds |= KindBit(ltComment);
      if (StrToBool(OptionText(root, "FindInFunctions"))) search.Kinds |= KindBit(ltFunction);
      if (StrToBool(OptionText(root, "FindInExpressionConstText")))
        search.Kinds |= KindBit(ltStringLiteralInExpression);
    }
    if (StrToBool(OptionText(root, "FindInOtherText")))
      search.Kinds |= KindBit(ltApplicationString) | KindBit(ltString);
    search.SettingTag = OptionText(root, "FindInProjectSettings");
    if (!search.SettingTag.empty()) search.Kinds |= KindBit(ltSetting);
    search.SearchText = OptionText(root, "SearchText");
    search.MatchCase = StrToBool(OptionText(root, "MatchCase"));
    search.MatchRegex = StrToBool(OptionText(root, "MatchRegex"));
  } else if (active == "Color") {
    TLUColor color;
    FrontEndLoad().tofromColor(root, color, "Color", 0xFF00FF00);
    if (!color.UID.empty()) {
      search.Sought.Add(color.UID);
      search.ColorSearch = true;
    }
  }
}

// The UIDs of the selected designer items: the table item of an attribute item, the table of a table
// item, and for any item the colour, dashboard or dashboard item of its item UID.
void ReadSelectedItems(const TApplication& application, const std::string& items, TReferenceSearch& search) {
  for (const TSmallGroupedListItem& item : ParseSmallGroupedListItems(items)) {
    if (item.Type == glAttribute || item.Type == glNonBaseAttribute) {
      if (const TTableItem* found = application.GetTableItemOfListItem(item)) search.Sought.Add(found->UID());
    }
    if (item.Type == glTable) {
      if (const TTable* found = application.GetTableOfListItem(item)) search.Sought.Add(found->UID());
    }
    const TUID& uid = item.Item.UID;
    if (uid.empty()) continue;
    if (application.ColorManager().FindColor(uid) != nullptr) search.Sought.Add(uid);
    if (application.NavInfo().FindDashboard(uid) != nullptr) search.Sought.Add(uid);
    if (application.NavInfo().FindDashboardItem(uid) != nullptr) search.Sought.Add(uid);
  }
}

TTableItem* Resolution(TTableItem* item) { return item->ResolveForTable(boResolveUnionAttributes, nullptr); }

// Adds what the sought items stand for and what derives from them (join items, unions whose sources
// resolve to one item, unions over a sought source), pass after pass until a pass adds nothing.
void ExpandSought(TMultiDataSet& dataSet, TResultMap<TUID>& sought) {
  size_t before = 0;
  do {
    before = sought.size();
    for (size_t i = 0; i < sought.size(); ++i) {
      TTableItem* item = dataSet.GetAttributeByUID(sought.KeyAt(i));
      const TTableItem* resolved = item != nullptr ? Resolution(item) : nullptr;
      if (resolved != nullptr) sought.Add(resolved->UID());
    }
    for (TTable* table : dataSet.GetTables()) {
      for (TTableItem* attribute : table->GetAttributes()) {
        const TTableItem* resolved = Resolution(attribute);
        if (resolved != nullptr && sought.Contains(resolved->UID())) sought.Add(attribute->UID());
        const auto* unionAttribute = dynamic_cast<const TAttributeUnion*>(attribute);
        if (unionAttribute == nullptr) continue;
        for (const TOriginalAttribute& original : unionAttribute->FOriginalAttributes) {
          const TTableItem* source = dataSet.GetAttributeByUID(original.Attribute.UID);
          if (source != nullptr && sought.Contains(source->UID())) {
            sought.Add(unionAttribute->UID());
            break;
          }
        }
      }
    }
  } while (sought.size() != before);
}

// A whole expression as the designer reads it, with the names of the tables the scan is in.
std::string ExpressionDisplayText(const std::string& text, const TLoadSaveContext& context) {
  const TExpressionStringSettings settings(eslNone, ertNone, TKivAvailableScopesSet::FromBits(0x3F), genNoHTML);
  std::vector<TTable*> tables = context.CurrentTables();
  std::erase(tables, nullptr);
  return FormatForDisplay(TExpressionString(settings, text), context.DataSet, tables, nullptr);
}

// The test of the search text against one searchable text.
class TTextTest {
 public:
  explicit TTextTest(const TReferenceSearch& search) : FSearch(search) {
    if (!search.MatchRegex || search.SearchText.empty()) return;
    // Anchors match only at the ends of the whole text and "." stops at a line end, as the client's
    // own ECMAScript search does.
    auto flags = boost::regex::ECMAScript | boost::regex::optimize | boost::regex::no_mod_m | boost::regex::no_mod_s;
    if (!search.MatchCase) flags |= boost::regex::icase;
    try {
      FRegex.emplace(search.SearchText, flags);
    } catch (const boost::regex_error& e) {
      throw lu::exception(e.what());
    }
  }

  // A pattern too complex to match fails with the library's error instead of running on; the library
  // throws that one as a plain runtime error.
  bool Matches(const std::string& text) const {
    if (FRegex) {
      try {
        return boost::regex_search(text, *FRegex);
      } catch (const std::runtime_error& e) {
        throw lu::exception(e.what());
      }
    }
    return FSearch.MatchCase ? Contains(text, FSearch.SearchText) : ContainsText(text, FSearch.SearchText);
  }

 private:
  const TReferenceSearch& FSearch;
  std::optional<boost::regex> FRegex;
};

// Writes the nodes of a reference tree, each node id once.
class TReferenceTreeWriter {
 public:
  TReferenceTreeWriter(TListUsedTypeDef kind, TApplication& application) : FKind(kind), FApplication(application) {}

  // Emits the node unless its id was written before; its id either way.
  std::string AddReferenceTreeNode(const std::string& itemId, const std::string& type, const std::string& parentId,
                                   const std::string& idChain, int64_t rootCount) {
    std::string nodeId = DigestHex(HashBytes(idChain.data(), static_cast<int32_t>(idChain.size())));
    if (!FEmitted.insert(nodeId).second) return nodeId;
    TJSONObject node;
    node.Add("itemid", itemId).Add("nodeid", nodeId).Add("type", type).Add("parentid", parentId);
    node.Add("rootcount", rootCount);
    AddReferenceNodeName(FKind, FApplication, FApplication, type, itemId, node);
    FArray.AddObject(node);
    return nodeId;
  }

  // The root of one result and below it the path of each of its uses.
  void WriteEntry(const std::string& key, const std::vector<TLocationPath>& uses) {
    const std::string rootId = AddReferenceTreeNode(key, "foundobject", "-1", key, static_cast<int64_t>(uses.size()));
    for (const TLocationPath& path : uses) {
      std::string parentId = rootId;
      std::string chain = key;
      for (const auto& [kindWord, identifier] : path) {
        chain += "|" + identifier;
        parentId = AddReferenceTreeNode(identifier, kindWord, parentId, chain, 0);
      }
    }
  }

  std::string Finish() { return FArray.GetJSON(); }

 private:
  TListUsedTypeDef FKind;
  TApplication& FApplication;
  TJSONArray FArray;
  std::unordered_set<std::string> FEmitted;
};

std::string WriteReferenceTree(TListUsedTypeDef kind, TApplication& application, const TResultMap<TUID>& results) {
  TReferenceTreeWriter writer(kind, application);
  for (const auto& [uid, uses] : results.Entries()) writer.WriteEntry(uid.ToString(), uses);
  return writer.Finish();
}

std::string WriteTextReferenceTree(TListUsedTypeDef kind, TApplication& application,
                                   const TResultMap<std::string>& results) {
  TReferenceTreeWriter writer(kind, application);
  for (const auto& [text, uses] : results.Entries()) writer.WriteEntry(text, uses);
  return writer.Finish();
}

}  // namespace

std::string TApplication::FindReferences(const TRequestParameters& params) {
  TReferenceSearch search;
  const std::string data = RequestParameter(params, "data");
  if (!data.empty()) {
    ReadSearchOptions(data, search);
  } else {
    ReadSelectedItems(*this, RequestParameter(params, "items"), search);
  }

  // The definitions of the items sought as such are not searched; those found by the expansion are.
  std::set<TUID> skip;
  for (const auto& entry : search.Sought.Entries()) skip.insert(entry.first);
  if (!search.Separate && search.Sought.size() > 0) search.Primary = search.Sought.KeyAt(0);
  if (search.Expand) ExpandSought(MultiDataSet(), search.Sought);

  const TTextTest textTest(search);
  TResultMap<std::string> texts;
  const auto onUse = [&](const TUID& uid, std::string& value, TListUsedType kind, const std::string& tag,
                         TLoadSaveContext* context) {
    if ((search.Kinds & KindBit(kind)) == 0) return;
    if (!search.SettingTag.empty() && tag != search.SettingTag) return;
    const auto location = [&] {
      TLocationPath path = context->ObjectPath;
      path.emplace_back("XMLtag", tag);
      return path;
    };
    if (!uid.empty() && search.Sought.Contains(uid))
      search.Sought.Entry(search.Separate ? uid : search.Primary).push_back(location());
    if (search.SearchText.empty()) return;
    const std::string searchable = kind == ltWholeExpression ? ExpressionDisplayText(value, *context) : value;
    if (textTest.Matches(searchable))
      texts.Entry(search.Separate ? searchable : search.SearchText).push_back(location());
  };
  TReplaceOptions options{roSkipVirtualAttributes, roSkipDependencyValues, roAlsoListUsedStrings};
  if (!search.SettingTag.empty()) options.Include(roSkipDisabledValues).Include(roAlsoListSettings);
  ScanSerializedObject(*this, *MakeISerialize(*this), onUse, options, skip);

  if (!search.Separate) search.Sought.KeepOnly(search.Primary);
  if (search.Sought.size() > 0)
    return WriteReferenceTree(search.ColorSearch ? ColorTreeKind : UIDTreeKind, *this, search.Sought);
  return WriteTextReferenceTree(TextTreeKind, *this, texts);
}

}  // namespace DudizezAzevoz
