#pragma once

#include "Palette/UPalette.h"
#include "UEnumerations.h"
#include "lu/enums.h"
#include "model/ULUColor.h"
#include "storage/arrays/UArrayOfValueIndexPacked.h"
#include "storage/arrays/UMemoryMappedFile.h"
#include "storage/document/UBXMLDocument.h"
#include "tableitems/UOutputBase.h"
#include "tableitems/UTableItem.h"
#include "uid/UUIDAndName.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace DudizezAzevoz {

class TIcon;
class TStream;
struct TFormatSettings;

// How a number or text that is not among the unique values is matched to a value index.
LU_ENUM(TUVMatch, maClosest, maFirstViBelow, maFirstViAbove, luFirstViAboveUnclamped, luFirstViBelowUnclamped)

// A table item that gives every record a value: the sorted unique values of one data type and, per
// record, a packed index into them. The kinds fill the stores while they initialize; this base
// converts between value indexes, texts and numbers, orders unique values, and keeps palettes,
// pictures, the persisted settings and the attribute's part of the cache and the output hash.
class TAttribute : public TTableItem {
 public:
  std::vector<std::unique_ptr<TIcon>> Pasfotos;
  std::unique_ptr<TIcon> PasfotoPlaceholder;
  bool FHasPasfotos = false;
  TAttributeDataType FDataType = adtString;
  TTableItemRef FDrilldownAttribute;
  TMemoryMappedStrings UniqueValuesString;
  TMemoryMappedFileArray<double> UniqueValuesDouble;
  TMemoryMappedFileArray<TDateTime> UniqueValuesDateTime;
  TMemoryMappedFileArray<int64_t> UniqueValuesInt64;
  TArrayOfValueIndexPacked UniqueValueOfDataRecord;
  int32_t FUniqueValueCount = 0;
  // Empty, one value, or false then true.
  std::vector<uint8_t> UniqueValuesBool;
  TPaletteSettings FPalette;
  bool ValueIsColorValue = false;
  int32_t FColumnWidth = 0;
  TLUColor EmptyValueColor{TUID(), "", 0xFFE0E0E0u, cmCustom};

  explicit TAttribute(TTable* table = nullptr, std::unique_ptr<TSettings> settings = nullptr);
  ~TAttribute() override;

  // Overridden item operations.
  luhash_t HashOutput(const luhash_t& settingsHash) override;
  void ClearOutput() override;
  // Every record gets the value index; no unique values.
  void OverrideInitialized(int32_t valueIndex) override;
  int32_t UniqueValueCount() const override;
  // Record -4 gives -1; a record outside the table is the assertion "false".
  int32_t ValueIndexOfRecord(int32_t record) const override;
  void Assign(const TTableItem& source, bool copyUID) override;
  void AssignProperties(const TTableItem& source) override;
  void DeInitialize(std::string_view reason) override;
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override;

  // The base part, the value arrays and the unique-value count, in the stream form. Reading drops
  // the pictures.
  void tofromAttrCache(const TLoadSave& ToFrom, TStream* stream) override;
  void tofromValueArrays(const TLoadSave& ToFrom, TStream& stream);

  // Values of records.
  std::vector<TValueIndex> UniqueValueOfDataRecords() const override;
  // Positions below 0 give the empty value.
  std::vector<TValueIndex> ValueIndexesOfRecords(const std::vector<TDataRecord>& records) const override;
  // One pass over the packed words for the stored records.
  void ValueIndexesOfRun(int32_t first, int32_t count, TValueIndex* out) const override;
  // In the standard format settings.
  std::string ValueStringOfRecord(int32_t record) const override;
  std::string ValueStringOfRecord(int32_t record, const TFormatSettings& format) const;
  double NumericValueOfRecord(int32_t record) const override;

  // Conversions. An index at or above the count gives the empty text here, and is the assertion
  // "V.Index < FUniqueValueCount" for the display text.
  std::string ValueToString(TValueIndex valueIndex, const TFormatSettings& format) const override;
  virtual std::string ValueToString(TValueIndex valueIndex, const TFormatSettings& format, bool separators) const;
  std::string ValueToDisplayString(TValueIndex valueIndex, const TDisplaySettings& display) const override;
  double NumericValue(TValueIndex valueIndex) const override;
  // NumericValue of the value indexes 0 .. count - 1 into out, in one pass over the stores.
  virtual void NumericValues(int32_t count, double* out) const;
  // The match is a TUVMatch; others match closest. Searches the sorted values, no texts.
  TValueIndex DoubleToValueIndex(double x, int32_t match) const;
  TValueIndex StringToValueIndex(const std::string& text, int32_t match) const override;
  // -1 unless the found value's stored text is the text byte for byte.
  TValueIndex StringToValueIndexExact(const std::string& text) const override;
  // The texts and the special type have no range: the assertion "false".
  virtual bool ValueInRange(int32_t valueIndex, double low, double high, bool lowExclusive, bool highExclusive) const;
  double MinValue() const override;
  double MaxValue() const override;

  // Settings and properties.
  TAttributeDataType DataType() const override;
  virtual void SetDataType(TAttributeDataType type);
  virtual bool HasPasfotos() const { return FHasPasfotos; }
  const TPaletteSettings* Palette() const override { return &FPalette; }
  // The values are shown with the palette: the items that colour them read it through the display hash.
  std::optional<luhash_t> PaletteSettingsHash() const override;
  // States stored while NaNs were merged into one value carry no version term and are not reused.
  std::optional<luhash_t> StoredStateVersion() const override;
  int32_t ColumnWidth() const override { return FColumnWidth; }
  // The item in this table (or the broken-reference ghost); none for an item of another table.
  TTableItem* DrilldownAttribute() override;
  // The picture a unique text encodes; the placeholder for a value without one. None unless the
  // attribute holds texts with pictures.
  const TIcon* GetValuePicture(TValueIndex valueIndex) override;
  void SetPalette(const TPaletteSettings& settings);
  // Whether the palette built for the values is continuous; never for texts.
  virtual bool PaletteFlag() const;

  // Palettes.
  // Position of x among the values, 0 to 1, for the palette being prepared; values above the range give 1.
  // The attribute's own rule reads its palette settings, not the palette.
  virtual double RelativeValue(const TColorPalette& palette, double x) const;
  virtual void ApplyPaletteMidPoint(TColorPalette& palette, TMidPointType type, const TAttribute* other) const;
  virtual void PreparePalette(TColorPalette& palette) const;
  void ApplyDivergingMidPoint(TColorPalette& palette) const;
  TDisplaySettings OverrideDisplaySettings(const TDisplaySettings& base, const TDisplaySettings& overriding) const;

  // The stores of the unique values.
  int32_t StoredUniqueValueCount() const;
  TAttributeStores AttributeStores() const override {
    return {&UniqueValueOfDataRecord, &UniqueValuesInt64, &UniqueValuesDouble, &FDataType};
  }

 protected:
  // Ends an initialization with one text for every record; only while initializing.
  void InitializeToValue(const std::string& text);
  // On a cancel request: every record shows "User cancelled" and InitializeError ends the run.
  void CheckCancel();
  // Sorts the collected values of the data type ascending without duplicates; entry i of TUV2SUV
  // becomes the sorted index of collected value i. Every NaN is a value of its own, after the numbers.
  void SortUniqueValues(std::vector<int32_t>& TUV2SUV);
  // Empties the other stores and sizes that of the data type to n (texts: emptied for appending).
  void PrepareUniqueValues(int32_t n);
  // Empties the other stores and fixes that of the data type at n values.
  void FinishUniqueValues(int32_t n);
  // The record's value index, without initializing.
  int32_t StoredValueIndex(int32_t record) const;

 private:
  // A const read made while the item is uninitialized runs the whole (non-const) Initialize first:
  // the stores are the result of that computation, so every const read shares the one non-const step.
  void InitializeFromConstRead() const;
  void InitializeFromConstReadUnlessInitializing() const;
  int32_t RecordOf(int32_t record) const { return FInGlobalTable ? 0 : record; }
  double StoredNumber(int32_t valueIndex) const;
  // Of the first count stored values, those before the NaN values (which follow every number).
  int32_t CountBeforeNaN(int32_t count) const;
  void ClearPictures();
  // Throws TLoadAttrCacheException when a loaded count or value index does not fit the stores.
  void CheckLoadedValues() const;
};

}  // namespace DudizezAzevoz
