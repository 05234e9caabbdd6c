#pragma once

#include "data/UAttributeDatasource.h"
#include "model/UMergeTypes.h"
#include "tableitems/UOriginalAttribute.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace DudizezAzevoz {

class TMergeConflict;
class TTable;
class TTableJoin;
struct Nodes;

// The attribute of a union table that stands for one attribute shared by its branches: one original
// attribute per branch, each with the lookup path that leads to it. A record takes the value that the
// original of its branch has for the record's source record. The originals may differ in type; the
// union settles on one common type, writes every original value as text under fixed format settings
// and reads those texts back as its input column.
//
// Its Name is "?U." followed by the stored name, the union name; the stored name may hold the dots
// of a join path ("Cases.Color").
class TAttributeUnion : public TAttributeDatasourceBase {
 public:
  // The branches, in branch order. Two entries are the same when both UIDs are equal.
  std::vector<TOriginalAttribute> FOriginalAttributes;
  // Of the last computation: how many distinct texts of the originals did not read back in the
  // common type (they show as errors), and the first few of them.
  int32_t FUnconvertedCount = 0;
  std::vector<std::string> FUnconvertedSamples;

  static constexpr const char* NamePrefix = "?U.";
  static constexpr size_t MaxUnconvertedSamples = 5;

  explicit TAttributeUnion(TTable* table = nullptr);
  ~TAttributeUnion() override;

  // Its texts come from its branches, not from a column of a data source: exports that name columns
  // after their sources leave it out.
  bool HasSourceColumn() const override { return false; }

  // The settings the union writes and reads its texts in: no detection, "." decimals, a space
  // between thousands, "YYYY-M-D" dates, "h:nn[:ss[[.zzz]]]" times, dollars, "en-us".
  static void ApplyFixedFormatSettings(TFormatSettingsManager& settings);
  // The running common type after one more original of type next: the same type stays; integer
  // and double give double; date and date-time give date-time; anything else text. No type yet
  // (nullopt) takes next.
  static TAttributeDataType CombineDataTypes(std::optional<TAttributeDataType> running, TAttributeDataType next);
  // The first input data type that reads into the type; idtString for a type none reads.
  static TInputDataType InputDataTypeFor(TAttributeDataType type);

  // Branches.
  int32_t OriginalCount() const { return static_cast<int32_t>(FOriginalAttributes.size()); }
  // The item of branch index (0 to OriginalCount() - 1, not checked) in the data set of the union's
  // table; none when no item has its UID, the broken-reference ghost for a broken reference.
  TTableItem* GetOriginalAttribute(int32_t index) const;
  bool HasBranch(const TUID& original, const TUID& path) const;
  bool HasBranchForPath(const TUID& path) const;
  // Appends the branch (names empty) without de-initializing; callers that change a computed union
  // de-initialize it themselves.
  void AddBranch(const TUID& original, const TUID& path);
  // The originals that the data set holds, in entry order; entries that find nothing are skipped.
  std::vector<TTableItem*> OriginalAttributes() const;
  // The stored name: the union name without "?U.".
  const std::string& UnionName() const { return FName; }
  // Moves the entries of that original into a new union attribute of the same table, under this
  // union's name made unique; none (and nothing changed) when no entry names it.
  TAttributeUnion* SplitOffAttribute(const TUID& original);

  // The item merge's step for union attributes: when mine and theirs are both unions, their lists of
  // originals merge keyed by path (a difference lists the entries by path, table and original; a
  // merge that cannot decide keeps base's entries, then mine's and theirs' new ones), then the
  // item's other keys; true then. False for any other pair: the caller merges the ordinary way.
  static bool ThreewayMerge(const Pointers<TTableItem>& ptrs, Nodes& nodes, MergeResult result,
                            TMergeConflict& parent, TMergeIgnoredKeys& ignored);

  // Item operations.
  const TPaletteSettings* Palette() const override;
  // False when initialized with fatal errors, when an original is missing, or when an original is not valid.
  bool IsValid() const override;
  TTableItem* MatchItemInTable(TTableItem* item, TBaseOptions options) override;
  // Another class is the assertion "AM".
  void Assign(const TTableItem& source, bool copyUID) override;
  // The data-source keys, then "OriginalAttributes" (and "OriginalAttributesJSON" in the JSON saves,
  // written only). A reference scan reports each original as one of its own table.
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override;
  // The union itself for its own table and without boResolveUnionAttributes; the first original's
  // answer with boResolveUnionByFirstOriginal; with boResolveUnionAttributes the item every original
  // resolves to when they agree (a missing original is the assertion "Object is nullptr").
  TTableItem* ResolveForTable(TBaseOptions options, const TTable* table) override;
  // The first original's use; a later original with another use is logged.
  int32_t TmpAttrType() const override;
  // Drops the entries of the removed item and that dependency; true when no entry is left.
  bool OnItemRemoved(const TUID& uid) override;
  std::string Name() const override;
  // After the stored name's last ".".
  std::string_view ShortName() const override;
  // "HIDDEN:" and the Name when hidden; the union name when the table finds this union by it; else
  // the Name.
  std::string ListName() const override;
  // The stored name up to and including its last ".".
  std::string JoinPathDescription() const override;
  std::string PathPrefix() const override;
  // The own display name when set, else the first original's (assertion "OriginalCount() > 0").
  std::string DisplayName() const override;

 protected:
  void InitializeImpl() override;

 private:
  struct TKeptOriginal;
  // The union table, initialized; failures as InitializeError.
  TTableJoin& InitializedUnionTable();
  std::vector<TKeptOriginal> SetupOriginals(TTableJoin& table, TAttributeDataType& common);
  void CollectUnconverted(const TDataSetColumn& column);
  void WriteOriginalTypes(const TBXMLNodePtr& node) const;
};

}  // namespace DudizezAzevoz
