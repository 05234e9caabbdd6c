/*
 * Turns the texts in an attribute's settings into sorted unique values and one value index per
 * record. The constructor and SetValues just store the texts; parsing waits for InitializeImpl.
 * That method collects the distinct values in first-met order, moves them to the store for the
 * data type, sorts them and translates each record's index to the sorted order. Negative indices
 * stand for empty and error values and pass through unchanged.
 */
#include "attributes/UAttributePlain.h"

#include "StringConvert.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UTable.h"

#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>

namespace DudizezAzevoz {

void TAttributePlain::TSettings::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  // A document without the key reads its values as strings.
  ToFrom.tofromEnum(node, ValuesType, "ValuesType", TAttributeDataType(adtString));
  ToFrom.tofromStringList(node, Values, "Values");
}

TAttributePlain::TAttributePlain(TTable* table, const std::string& name, TAttributeDataType type,
                                 std::vector<std::string> values)
    : TWithSettings(table) {
  SetName(name);
  FDisplayName = name;
  auto& settings = static_cast<TSettings&>(*FSettings);
  settings.ValuesType = type;
  settings.Values = std::move(values);
}

void TAttributePlain::SetValues(TAttributeDataType type, std::vector<std::string> values) {
  auto& settings = MutableTypedSettings();
  settings.ValuesType = type;
  settings.Values = std::move(values);
}

void TAttributePlain::InitializeImpl() {
  const TSettings& settings = TypedSettings();
  const TAttributeDataType type = settings.ValuesType;
  SetDataType(type);
  const int32_t records = Table()->DataCount();
  PrepareUniqueValues(0);

  // Each record's collected index in first-met order, or a special value index. Numbers are told
  // apart by value, so every NaN is collected anew, as the values of a computation would be.
  std::vector<int32_t> collected(static_cast<size_t>(records), EmptyValueIndex);
  std::unordered_map<std::string, int32_t> texts;
  std::unordered_map<double, int32_t> numbers;
  std::unordered_map<int64_t, int32_t> integers;
  std::vector<double> doubles;
  std::vector<int64_t> int64s;
  // Texts beyond the record count are not read, and records beyond the texts keep the empty index
  // their slot started with.
  for (int32_t r = 0; r < records && static_cast<size_t>(r) < settings.Values.size(); ++r) {
    const std::string& text = settings.Values[static_cast<size_t>(r)];
    if (text.empty()) continue;
    int32_t& slot = collected[static_cast<size_t>(r)];
    switch (type.ToInt()) {
      case adtString: {
        // The size is taken before the insertion, so a new text gets the next free index, equal to
        // its position in UniqueValuesString, and a repeated text gets the index it already has.
        // The texts "b", "a", "b" give the slots 0, 1, 0.
        const auto [it, added] = texts.emplace(text, static_cast<int32_t>(texts.size()));
        if (added) UniqueValuesString.Add(text);
        slot = it->second;
        break;
      }
      case adtInteger: {
        int64_t value = 0;
        if (!TryStrToInt64(text, value)) {
          slot = ErrorValueIndex;
          break;
        }
        // The key is the parsed number, so different spellings of one number share a unique value.
        const auto [it, added] = integers.emplace(value, static_cast<int32_t>(int64s.size()));
        if (added) int64s.push_back(value);
        slot = it->second;
        break;
      }
      case adtBoolean: {
        bool value = false;
        if (!TryStrToBool(text, value)) {
          slot = ErrorValueIndex;
          break;
        }
        // The index is the first-met position, not the truth value: when the first text reads as
        // true, true has index 0.
        const auto [it, added] = integers.emplace(value ? 1 : 0, static_cast<int32_t>(UniqueValuesBool.size()));
        if (added) UniqueValuesBool.push_back(value ? 1 : 0);
        slot = it->second;
        break;
      }
      // This type has no ordinary values, so a text that is not empty counts as an error.
      case adtSpecialValue:
        slot = ErrorValueIndex;
        break;
      default: {
        double value = 0;
        // Tested ahead of the type's own check, so "NaN" is accepted whatever that check says of
        // it.
        if (text == "NaN") {
          value = std::nan("");
        } else if (IsValidValueStringForDataType(type, text, StandardFormatSettings)) {
          value = StringToDoubleForDataType(type, text, 0, StandardFormatSettings);
        } else {
          slot = ErrorValueIndex;
          break;
        }
        // NaN equals nothing, itself included, so looking it up would never find it. It bypasses
        // the map and takes a new slot: "1", "NaN", "1", "NaN" give 0, 1, 0, 2.
        if (!std::isnan(value)) {
          const auto found = numbers.find(value);
          if (found != numbers.end()) {
            slot = found->second;
            break;
          }
          numbers.emplace(value, static_cast<int32_t>(doubles.size()));
        }
        slot = static_cast<int32_t>(doubles.size());
        doubles.push_back(value);
        break;
      }
    }
  }
  // String and boolean values went into their stores during the loop. Integers and the types
  // parsed as doubles are moved here, and the types left for the last branch are stored as dates.
  if (type == adtInteger) {
    UniqueValuesInt64 = TMemoryMappedFileArray<int64_t>(std::move(int64s));
  } else if (type == adtDouble || type == adtCurrency || type == adtPercentage) {
    UniqueValuesDouble = TMemoryMappedFileArray<double>(std::move(doubles));
  } else if (type != adtString && type != adtBoolean && type != adtSpecialValue) {
    std::vector<TDateTime> dates(doubles.begin(), doubles.end());
    UniqueValuesDateTime = TMemoryMappedFileArray<TDateTime>(std::move(dates));
  }

  // Maps a collected index to its place after sorting. With "b", "a", "b" collected as 0, 1, 0 the
  // map is {1, 0} and the records get 1, 0, 1. It stays empty for special values, where no slot is
  // ever 0 or more.
  std::vector<int32_t> TUV2SUV;
  if (type != adtSpecialValue) SortUniqueValues(TUV2SUV);
  FUniqueValueCount = StoredUniqueValueCount();
  UniqueValueOfDataRecord.SetLength(records);
  // The length and the bit width are set before the first record is written, and the width depends
  // on the count taken after sorting.
  UniqueValueOfDataRecord.SetBitsFor(FUniqueValueCount);
  for (int32_t r = 0; r < records; ++r) {
    const int32_t c = collected[static_cast<size_t>(r)];
    // A negative index is a special value and must not be used as a position in the map.
    UniqueValueOfDataRecord.Set(r, c >= 0 ? TUV2SUV[static_cast<size_t>(c)] : c);
  }
  UniqueValueOfDataRecord.Compact();
  FinishUniqueValues(FUniqueValueCount);
  SetComputedDisplaySettings(FDisplaySettings);
}

}  // namespace DudizezAzevoz
