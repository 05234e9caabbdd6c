#pragma once

#include "storage/arrays/UMemoryMappedFile.h"
#include "tableitems/UOutputBase.h"
#include "tableitems/UTableItem.h"
#include "tableitems/UWithOutput.h"
#include "uid/UUIDAndName.h"
#include "views/UTreeLevelArrays.h"

#include <cstdint>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TTableItemControl;

// The records of its table that a control's selection keeps, kept as the control's companion
// "ControlSelectedRecords": a boolean item, 1 ("True") for a kept record and 0 ("False") otherwise,
// usable wherever an attribute is.
class TTableItemSelectedRecords
    : public TWithOutput<TTableItemSelectedRecords,
                         TWithBasedOnTableItem<TTableItemSelectedRecords, TTableItem, TTableItemControl, TControlRef>> {
 public:
  class TOutput : public TOutputBase {
   public:
    // One element per record of the table: 1 kept, 0 excluded.
    TMemoryMappedFileArray<bool_t> FSelected;
    bool FCircularReference = false;

    // FSelected in the array's stream form, then FCircularReference as one byte.
    void tofromStream(const TLoadSave& ToFrom, TStream& stream) override;
  };

  explicit TTableItemSelectedRecords(TTable* table = nullptr);

  // The table's companion of the control, new or the equal one it holds already; not initialized.
  static TTableItemSelectedRecords* Create(TTable& table, const TTableItemControl& control);

  // Derived from what the selection was computed from, not from the marks: the base output hash, the
  // settings hash and a fresh input hash over the current dependencies.
  luhash_t HashOutput(const luhash_t& settingsHash) override;
  // Only while initializing; -4 marks every record circular.
  void OverrideInitialized(int32_t valueIndex) override;
  // The value slots initialize the item first. -4 for every record of a circular selection, -3
  // after a fatal error; -1 for the record index -4.
  std::vector<TValueIndex> UniqueValueOfDataRecords() const override;
  int32_t ValueIndexOfRecord(int32_t record) const override;
  // The error text after a fatal error, else "True" or "False".
  std::string ValueStringOfRecord(int32_t record) const override;
  std::string ValueToDisplayString(TValueIndex valueIndex, const TDisplaySettings& settings) const override;
  std::string ValueToString(TValueIndex valueIndex, const TFormatSettings& settings) const override;
  double NumericValueOfRecord(int32_t record) const override { return NumericValue(ValueIndexOfRecord(record)); }
  double NumericValue(TValueIndex valueIndex) const override { return valueIndex; }
  int32_t UniqueValueCount() const override;
  // A number in the default format settings, truncated; a text that is no number throws the
  // conversion's error. A number beyond the 32-bit range names no value (-1).
  TValueIndex StringToValueIndex(const std::string& text, int32_t mode) const override;
  // A boolean text: 1 for true, 0 for false; any other text throws the conversion's error.
  TValueIndex StringToValueIndexExact(const std::string& text) const override;
  double MinValue() const override { return 0.0; }
  double MaxValue() const override { return 1.0; }
  TAttributeDataType DataType() const override { return adtBoolean; }
  // The data type is fixed: a broken invariant (assertion).
  void SetDataType(TAttributeDataType type);

 protected:
  // Every record starts kept. A control that filters an attribute of this table without a filter
  // expression of its own clears the records of the values it does not select (unless its default
  // filter expression is "true" or it is inactive). Any other control's filter expression, or its
  // default one, is evaluated as a temporary attribute of this table: the records where it gives
  // zero are cleared. Then the control's display settings become this item's.
  void InitializeImpl() override;

 private:
  void InitializeFromConstRead() const;
  bool HasFatalErrorsAfterInit() const;
  // The expression path: clears the records where the expression gives zero.
  void DeselectByExpression(TTableItemControl& control, const std::string& expression, TOutput& output);
};

}  // namespace DudizezAzevoz
