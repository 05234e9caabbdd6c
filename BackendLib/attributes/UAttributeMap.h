#pragma once

#include "attributes/UAttribute.h"
#include "attributes/clustering/UClusterEngine.h"
#include "service/URequestUpdate.h"
#include "tableitems/UWithOutput.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace DudizezAzevoz {

class TProfileTiming;
class TTable;
struct TGroupedListItem;

// Text-to-category lookup of a map attribute; keys match with or without regard to letter case.
class TCategoryTextIndex {
 public:
  TCategoryTextIndex();

  bool CaseSensitive() const { return FCaseSensitive; }
  // Rebuilds the index under the new rule.
  void SetCaseSensitive(bool caseSensitive);
  void Reserve(size_t count) { FMap.reserve(count); }
  void Clear() { FMap.clear(); }
  bool Empty() const { return FMap.empty(); }
  // False (and no change) when the text is already held.
  bool Add(const std::string& text, TCluster* cluster);
  // Null when the text is not held.
  TCluster* Find(const std::string& text) const;

  // h = h * 65599 + byte, over the bytes folded to one case when the rule ignores case, to 31 bits.
  static uint32_t HashText(std::string_view text, bool caseSensitive);

 private:
  struct THash {
    const bool* CaseSensitive;
    size_t operator()(const std::string& text) const { return HashText(text, *CaseSensitive); }
  };
  struct TEqual {
    const bool* CaseSensitive;
    bool operator()(const std::string& a, const std::string& b) const;
  };
  bool FCaseSensitive = true;
  std::unordered_map<std::string, TCluster*, THash, TEqual> FMap;
};

// Gives every record the value category that holds the record's value of the input attribute: the
// categories are the attribute's texts, the category's position its value index. Values no category
// holds go to the last rest category, or stay empty without one.
class TAttributeMap : public TWithSettings<TAttributeMap, TAttribute> {
 public:
  struct TSettings : TSettingsBase {
    bool CaseSensitive = false;

    void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override;
  };

  // A lookup cache of the categories' texts, built on the first text lookup after a change.
  mutable bool TextIndexBuilt = false;
  mutable TCategoryTextIndex TextIndex;

  explicit TAttributeMap(TTable* table, std::unique_ptr<TSettingsBase> settings = nullptr);
  ~TAttributeMap() override;

  TClusterEngine& ClusterEngine() const { return *FClusterEngine; }
  bool CaseSensitive() const { return TypedSettings().CaseSensitive; }
  // De-initializes with "set map case sensitive" when the flag changes.
  void SetCaseSensitive(bool caseSensitive);
  void ApplyCaseSensitivity();
  bool HasRangeCategory() const;
  // The category of a value text in the given format: null when the text does not convert to the
  // internal format or no category (and no rest category) holds it.
  TCluster* FindCategoryOfText(const std::string& text, const TFormatSettings& format);
  void BuildTextIndex(TCategoryTextIndex& index) const;
  void FreezeCategoryName(TCluster& category);

  // The map editor's tasks on the categories; the reply text is empty, a JSON object or (for
  // "ExportCategories") plain text. An unknown task throws "Unknown task for map " and the task.
  std::string HandleTask(const TRequestParameters& params);

  luhash_t HashOutput(const luhash_t& settingsHash) override;
  void tofromAttrCache(const TLoadSave& ToFrom, TStream* stream) override;
  void CalcPictureCount() override;
  bool IsUsableFor(int32_t useKind) const override;
  using TAttribute::ValueToString;
  std::string ValueToString(TValueIndex valueIndex, const TFormatSettings& format, bool separators) const override;
  std::string ValueToDisplayString(TValueIndex valueIndex, const TDisplaySettings& display) const override;
  double NumericValue(TValueIndex valueIndex) const override;
  void NumericValues(int32_t count, double* out) const override;
  // Source must be a map attribute (assertion "a").
  void Assign(const TTableItem& source, bool copyUID) override;
  void DeInitialize(std::string_view reason) override;
  const TIcon* GetValuePicture(int32_t valueIndex) override;
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override;
  // The category's number; -3 when no category holds the text.
  TValueIndex StringToValueIndex(const std::string& text, int32_t match) const override;
  TValueIndex StringToValueIndexExact(const std::string& text) const override;
  TTableItem* ResolveForTable(TBaseOptions options, const TTable* table) override;
  void SetTable(TTable* table) override;
  void PreparePalette(TColorPalette& palette) const override;
  // Where x lies among the categories for the palette's colours.
  double RelativeValue(const TColorPalette& palette, double x) const override;
  // The mid point comes from the first attribute down the chain of map inputs that is no map.
  void ApplyPaletteMidPoint(TColorPalette& palette, TMidPointType type, const TAttribute* other) const override;

 protected:
  void InitializeImpl() override;

 private:
  // The map editor's tasks of HandleTask.
  friend class TAttributeMapTasks;

  std::unique_ptr<TClusterEngine> FClusterEngine;
  // Set while ResolveForTable follows the input.
  bool FResolving = false;

  TAttributeDataType InputDataType() const;
  // FindCategoryOfText on a map that is initialized or initializing: builds only the text index.
  TCluster* FindCategoryOfTextInitialized(const std::string& text, const TFormatSettings& format) const;
  TCluster* CategoryOfItem(const TGroupedListItem& item);
  TStringsTypeCluster* ValueCategoryOfItem(const TGroupedListItem& item);
  int32_t InsertPosition(const TGroupedListItem& item, bool hasItem);
  std::string DragTask(const std::string& task, const TRequestParameters& params);
  std::string ExportCategories();
  // The category position of every input value index from -4 on (entry 0 is -4).
  std::vector<int32_t> MapInputValues(TTableItem& input, int32_t restPosition, TProfileTiming& profile);
  void StoreRecordValues(TTableItem* input, const std::vector<int32_t>& mapping, int32_t restPosition);
};

// The request "MapAttributeList": the map attribute in "contextData" edited by HandleTask in the table;
// the reply is the task's text with "rawdata" "true", else {"attribute": the edited attribute, "data":
// the task's reply or {}}. A context that is not a map attribute throws "Cast failed".
std::string HandleMapAttributeList(const TRequestParameters& params, TTable& table);

}  // namespace DudizezAzevoz
