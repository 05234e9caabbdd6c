#pragma once

#include "storage/arrays/UMemoryMappedFile.h"
#include "tableitems/UOutputBase.h"
#include "tableitems/UTableItemDummy.h"
#include "tableitems/UWithOutput.h"
#include "uid/UUIDAndName.h"
#include "views/UTreeLevelArrays.h"

#include <cstdint>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TTableItemControl;

// The records of its table that a control's selection keeps, kept as the control's companion
// "ControlSelectedRecords": a boolean item, 1 ("True") for a kept record and 0 ("False") otherwise.
class TTableItemSelectedRecords
    : public TWithOutput<TTableItemSelectedRecords,
                         TWithBasedOnTableItem<TTableItemSelectedRecords, TTableItemDummy, TTableItemControl,
                                               TControlRef>> {
 public:
  class TOutput : public TOutputBase {
   public:
    // One element per record of the table: 1 kept, 0 excluded.
    TMemoryMappedFileArray<bool_t> FSelected;
    bool FCircularReference = false;

    // FSelected in the array's stream form, then FCircularReference as one byte; also the output hash.
    void tofromStream(const TLoadSave& ToFrom, TStream& stream) override;
  };

  explicit TTableItemSelectedRecords(TTable* table = nullptr);

  // The table's companion of the control, new or the equal one it holds already; not initialized.
  static TTableItemSelectedRecords* Create(TTable& table, const TTableItemControl& control);

  // Only while initializing; -4 marks every record circular.
  void OverrideInitialized(int32_t valueIndex) override;
  int32_t UniqueValueCount() const override { return 2; }
  // -4 for every record of a circular selection, -3 after a fatal error, -1 for the record index -4.
  int32_t ValueIndexOfRecord(int32_t record) const override;
  std::vector<TValueIndex> UniqueValueOfDataRecords() const override;
  std::string ValueStringOfRecord(int32_t record) const override;
  std::string ValueToString(TValueIndex valueIndex, const TFormatSettings& settings) const override;
  std::string ValueToDisplayString(TValueIndex valueIndex, const TDisplaySettings& settings) const override;
  double NumericValueOfRecord(int32_t record) const override { return NumericValue(ValueIndexOfRecord(record)); }
  double NumericValue(TValueIndex valueIndex) const override { return valueIndex; }
  TAttributeDataType DataType() const override { return adtBoolean; }

 protected:
  // Every record is kept unless the control, filtering an attribute of this table without a filter
  // expression of its own, selects something: then only the records of selected values are kept. A
  // filter expression is not evaluated here; its records stay kept. A missing control is the error
  // "based-on table item not found or of wrong type".
  void InitializeImpl() override;
};

}  // namespace DudizezAzevoz
