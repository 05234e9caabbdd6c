/*
 * Finds out whether a table's records already lie in the order of one item's value indexes, and
 * keeps the answer as a table item. RecordsSorted is the way in: it gets the helper item for its
 * own UID and reads the flag from the initialized output. InitializeImpl then resolves that UID
 * back to the item and checks its value index record by record.
 */
#include "tableitems/system/UTableItemAreRecordsSorted.h"

#include "UAssert.h"
#include "lu/exception.h"
#include "model/UDisplaySettings.h"
#include "model/UModelSettings.h"
#include "service/UProfileTiming.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/USortDataRecords.h"
#include "tableitems/system/UTableItemInstantiatedValueIndexes.h"
#include "tables/UTable.h"
#include "tables/UTableModelContext.h"

#include <cstdint>
#include <memory>
#include <span>
#include <utility>

namespace DudizezAzevoz {

void TForAttributeSettings::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  ToFrom.tofromAttributeRefNode(node, ForAttribute, "ForAttribute");
}

void TTableItemAreRecordsSorted::TOutput::tofromStream(const TLoadSave& ls, TStream& stream) {
  // The flag is streamed as a byte of 0 or 1, and any non-zero byte reads as true. On saving, the
  // last assignment just puts the same value back.
  uint8_t sorted = FSorted ? 1 : 0;
  ls.tofromBinary8(stream, sorted);
  FSorted = sorted != 0;
}

bool TTableItem::RecordsSorted() {
  // The helper is made in this item's own table, which matters because InitializeImpl looks the
  // UID up in the current table only.
  auto* item = TTableItemAreRecordsSorted::Create(*Table(), "is sorted", taAreRecordsSorted, aaPrivate, UID());
  return static_cast<TTableItemAreRecordsSorted::TOutput*>(item->InitializedOutput())->FSorted;
}

TTableItemAreRecordsSorted* TTableItemAreRecordsSorted::Create(TTable& table, const std::string& name,
                                                               TTmpAttributeUse use, AttributeAvailability availability,
                                                               const TUID& uid) {
  auto settings = std::make_unique<TSettings>();
  settings->ForAttribute.UID = uid;
  return AddCacheableTemporaryItem<TTableItemAreRecordsSorted>(table, name, use, availability, std::move(settings));
}

void TTableItemAreRecordsSorted::InitializeImpl() {
  TProfileTiming profile("are Records Sorted", "Initialize", ptcDetailFilterData, UID());
  TTableItem* input = GetDependencyItem(TypedSettings().ForAttribute.UID, loSearchCurrentTableOnly);
  if (!input) throw lu::exception("are-records-sorted table item: input is not optional");
  TTableItemInstantiatedValueIndexes* values = GetInstantiatedValueIndexesItem(*input->Table(), input);
  // Equal neighbours count as sorted: indexes 0, 0, 2, 5 give true, while 0, 2, 1 give false. The
  // span looks at the stored indexes without copying them.
  TypedEditableOutput()->FSorted = AreValueIndexesSorted(
      std::span<const int32_t>(values->FRecordValueIndexes.data(), values->FRecordValueIndexes.size()));
  LU_ASSERT_REPORT(Table() && Table()->ModelSettings(), "Table() && Table()->Application()", __LINE__, "");
  SetComputedDisplaySettings(TableModelSettings(Table()).ApplicationDisplaySettings().OverrideWith(FDisplaySettings));
  profile.End();
}

}  // namespace DudizezAzevoz
