#pragma once

#include "lu/exception.h"
#include "storage/arrays/UMemoryMappedFile.h"
#include "tableitems/UOriginalAttribute.h"
#include "tableitems/UTableItemVirtual.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace DudizezAzevoz {

class TTableJoin;
struct TTableLookupPathEntry;

// Join attributes that stand for one another in a cycle (joins defined through each other).
struct JoinItemCycleError : lu::exception {
  explicit JoinItemCycleError(const std::string& message) : lu::exception(message) {}
};

// An attribute of a join table that stands for an attribute of a source table along one lookup path:
// a join record is translated through the path's record map into a record of the source table, and
// the original attribute answers for that record. A join record without a record of that table (a
// negative map entry), and every record before the join has computed its maps, has no value: value
// index -2, the empty text, 0.0.
class TTableItemJoin : public TTableItemVirtual {
 public:
  // The original attribute once looked up; reset when that item goes.
  TCachedItemPointer<TTableItem> FCachedOriginal;
  TOriginalAttribute OriginalAttribute;
  // The record map of the path; owned by the join table (or by the temporary table of a join node),
  // which sets it when it computes or loads its result. Null until then and after every load.
  const TMemoryMappedFileArray<int32_t>* FPathMap = nullptr;

  explicit TTableItemJoin(TTable* table = nullptr);

  // The original attribute from the data set, kept for later calls; a missing one is the assertion
  // "Object is nullptr".
  TTableItem* GetOriginalAttribute();
  // Initializes the item first, then the original attribute as GetOriginalAttribute gives it.
  TTableItem* TargetItem() const override;
  // The original attribute as cached or found now, without initializing; none when the data set has
  // no item of its UID. For walks along join chains that stop where an original is gone.
  TTableItem* FoundOriginal() const;

  // The base hash, the original attribute's output hash and the own table's output hash.
  luhash_t HashOutput(const luhash_t& settingsHash) override;
  // Also false while the carried sort expression depends on which items the join shows.
  bool HasDeterministicOutputHash() override;
  void OverrideInitialized(int32_t valueIndex) override;
  std::vector<TValueIndex> UniqueValueOfDataRecords() const override;
  bool IsUsableFor(int32_t useKind) const override;
  bool IsValid() const override;
  bool HasDisplaySettings() const override { return false; }
  // The original attribute's palette.
  const TPaletteSettings* Palette() const override;
  // Record -4 gives -1; a record must be a record of the join table (assertion).
  int32_t ValueIndexOfRecord(int32_t record) const override;
  std::vector<TValueIndex> ValueIndexesOfRecords(const std::vector<TDataRecord>& records) const override;
  std::string ValueStringOfRecord(int32_t record) const override;
  double NumericValueOfRecord(int32_t record) const override;
  // The join item that shows the counterpart of the item along the same path; the item itself when it
  // lives in this table.
  TTableItem* MatchItemInTable(TTableItem* item, TBaseOptions options) override;
  // The item's UID stays empty whatever copyUID says: the caller gives the copy its identity. Another
  // class is the assertion "Join".
  void Assign(const TTableItem& source, bool copyUID) override;
  void DeInitialize(std::string_view reason) override;
  std::vector<TCachedTableItemReferenceInvalidator> GetCachedTableItemReferences() override;
  // The item's keys, then "OriginalPathId". A reference scan reports the original attribute as one of
  // its source table; a merge save names the path readably; a load forgets the record map.
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;
  TTableItem* ResolveForTable(TBaseOptions options, const TTable* table) override;
  // For an action, a metric or an aggregate behind the original attribute: the internal copy of it that
  // lives in the join table, its references re-pointed to the join table's items; none for any other
  // item.
  TTableItemAction* AsAction() override;
  TTableItemMetric* AsMetric() override;
  TAttributeAggregate* AsAggregate() override;
  int32_t TmpAttrType() const override;
  AttributeCategory Category() const override;
  bool OnItemRemoved(const TUID& uid) override;
  // The path's prefix and the original attribute's name; "???." and that name in the temporary table
  // of a join node. A path the join no longer has is the assertion "pathinfo not found: <PathId>".
  std::string Name() const override;
  std::string_view ShortName() const override;
  std::string ListName() const override;
  std::string JoinPathDescription() const override;
  std::string PathPrefix() const override;
  std::string DisplayName() const override;

 protected:
  // Depends on the original attribute and takes its display settings, with the sort expression
  // carried over to this table where it can be.
  void InitializeImpl() override;

 private:
  // The original attribute without keeping it; the assertion "Object is nullptr" when missing.
  TTableItem& Original() const;
  // Every read of a record's value begins here: a de-initialized item computes itself first.
  void InitializeForRead() const;
  // The join table, or none in any other table.
  const TTableJoin* Join() const;
  // The lookup entry of the path in a join table; none elsewhere and for a path the join lacks.
  const TTableLookupPathEntry* PathEntry() const;
  // The source record of a join record, negative for none; the record must be in the map (assertion).
  int32_t MappedRecord(int32_t record) const;
  // The join table's internal copy of the resolved original ("__internal_ActualAttrFor_" and its
  // name), made once and then found again. A reference without a counterpart in the join table throws
  // convert_action_error and adds nothing.
  TTableItem* GetActual();

  // The last computation re-pointed a reference of the sort expression to an item of the join, or found
  // none to re-point it to: its result depends on which items the join shows.
  bool FDisplayReadsJoinItems = false;
};

// The original attribute's computed display settings for a join item: the sort expression carried
// over with convert (a failure leaves no sort expression and no custom sort), owned by the join item.
TDisplaySettings CopyDisplaySettingsForJoin(TTableItem& original, const TUID& joinItemUID,
                                            const std::function<TExpressionString(const TExpressionString&,
                                                                                  TTableItem*)>& convert);

}  // namespace DudizezAzevoz
