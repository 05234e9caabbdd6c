#pragma once

#include "attributes/UAttribute.h"
#include "storage/arrays/UTypedIndexedVector.h"
#include "tableitems/UWithOutput.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

// The pairs of value indexes of two attributes that occur together on a record, numbered 0, 1, 2, ...
// in the order they first occur: the values of Attribute1 split by those of Attribute0. Chart levels
// below the first use it, and map each combined value back to its two value indexes.
class TAttributeCombinedValueIndexes
    : public TWithOutput<TAttributeCombinedValueIndexes, TWithSettings<TAttributeCombinedValueIndexes, TAttribute>> {
 public:
  // Size products from here on number the pairs through a hash map instead of a table of every pair.
  static constexpr uint64_t DensePairLimit = uint64_t{1} << 25;

  struct TSettings : TSettingsBase {
    TTableItemRef Attribute0;
    TTableItemRef Attribute1;
    // "Attribute0" and "Attribute1", each an attribute reference in a child element.
    void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override;
  };
  struct TOutput : TOutputBase {
    // By combined value index: the value index of each attribute in that pair; -1 for the special ones.
    TValueIndexedMemoryMappedFileArray<TValueIndex> OriginalValueindex0;
    TValueIndexedMemoryMappedFileArray<TValueIndex> OriginalValueindex1;
    TTableItemRef Attribute0;
    TTableItemRef Attribute1;
    // The two arrays, then the two UIDs (names are not stored). Caches of an older form are refused.
    void tofromStream(const TLoadSave& ls, TStream& stream) override;
  };

  using TWithOutput::TWithOutput;

  // The table's attribute for the pair, new or the equal one it holds already; not initialized.
  static TAttributeCombinedValueIndexes* Create(TTable& table, const std::string& name, TTmpAttributeUse use,
                                                AttributeAvailability availability, const TTableItemRef& attribute0,
                                                const TTableItemRef& attribute1);

  // Initializes when needed.
  TValueIndex OriginalValueIndex0(TValueIndex combined);
  TValueIndex OriginalValueIndex1(TValueIndex combined);

  // A combined value stands for its Attribute1 value: expressions over a chart level of pairs show the
  // level's own value. Without Attribute1 (or before it is known) the attribute's own special type.
  // The chart's lower levels read this attribute's texts, numbers and type directly; the inherited
  // forms of a special-value attribute without value texts would fail an assertion there or give
  // empty labels instead of the level's values.
  TAttributeDataType DataType() const override;
  double NumericValue(TValueIndex valueIndex) const override;
  std::string ValueToString(TValueIndex valueIndex, const TFormatSettings& format) const override;
  std::string ValueToString(TValueIndex valueIndex, const TFormatSettings& format, bool separators) const override;
  std::string ValueToDisplayString(TValueIndex valueIndex, const TDisplaySettings& display) const override;
  // The first call after an initialization gives away the record numbers that the pass left, unpacked:
  // a chart asks for them as one flat array at once, and they need not be unpacked again.
  std::vector<TValueIndex> UniqueValueOfDataRecords() const override;
  void ClearOutput() override;
  // Attribute1, whose values the pairs stand for; initializes when needed.
  bool StandsForAttribute(TUID& source) override;
  // OriginalValueIndex1.
  TValueIndex StoodForValueIndex(TValueIndex valueIndex) override;

 protected:
  void InitializeImpl() override;

 private:
  // Attribute1 and the value index in it of the combined value; none when either is unknown.
  std::pair<const TTableItem*, TValueIndex> Source(TValueIndex valueIndex) const;

  // The pair number of every record from the last initialization, until asked for once.
  mutable std::vector<TValueIndex> FUnpackedRecords;
};

// The pairs (x[r], y[r]) numbered in first-occurrence order: per record its pair's number, and per
// number the pair in first0 and first1. sizeX and sizeY count the value indexes of each side, the four
// special ones included. The dense form addresses a table of sizeX * sizeY entries; the other hashes
// the pairs met. Both give the same numbers.
struct TCombinedPairs {
  std::vector<TValueIndex> Records;
  std::vector<TValueIndex> First0;
  std::vector<TValueIndex> First1;
};
TCombinedPairs CombinePairs(const TValueIndex* x, const TValueIndex* y, int32_t records, uint64_t sizeX,
                            uint64_t sizeY, bool dense);

}  // namespace DudizezAzevoz
