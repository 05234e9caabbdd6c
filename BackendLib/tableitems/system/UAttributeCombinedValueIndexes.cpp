/*
 * Turns two attributes of a table into one whose values are the pairs that occur on its records.
 * InitializeImpl fetches the value indexes of both sides, has CombinePairs number the pairs, and
 * stores per pair the two original value indexes and per record the packed pair number. Texts,
 * numbers and data type are then not kept here but looked up through Source, which maps a combined
 * value to its Attribute1 value and leaves the inherited behaviour where that attribute cannot be
 * found. The two arrays of originals share one layout, special slots first, and grow in step.
 */
#include "tableitems/system/UAttributeCombinedValueIndexes.h"

#include "UAssert.h"
#include "lu/exception.h"
#include "storage/arrays/UHugePages.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/system/UTableItemInstantiatedValueIndexes.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <google/dense_hash_map>

#include <algorithm>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>

namespace DudizezAzevoz {

namespace {

// Caches from before this form held other fields.
constexpr int32_t CombinedValueIndexesCacheMajor = 168;
// Marks a table entry whose pair has no number yet; pair numbers start at 0, so it cannot be
// mistaken for one.
constexpr TValueIndex NotSeen = -5;

// Stops at the largest uint64_t instead of wrapping: 2^33 times 2^33 would wrap to 0 and pass for
// a tiny table in the choice of the dense form. The test for zero keeps the division defined.
uint64_t SaturatingProduct(uint64_t a, uint64_t b) {
  if (a != 0 && b > std::numeric_limits<uint64_t>::max() / a) return std::numeric_limits<uint64_t>::max();
  return a * b;
}

struct TPairHash {
  size_t operator()(uint64_t key) const {
    // One multiply-shift: the low bits of a packed pair alone would cluster.
    const uint64_t h = key * 0x9E3779B97F4A7C15ull;
    // A product's low bits depend only on the key's low bits, here the y half. Folding the high
    // bits down lets x take part in the bucket choice too.
    return static_cast<size_t>(h ^ (h >> 29));
  }
};

// Appends the original value index of the newest pair. The leading special slots do not count in
// positive_size, so after the append it must equal the number of pairs so far; a mismatch would
// shift every later lookup.
void AppendOriginal(TValueIndexedMemoryMappedFileArray<TValueIndex>& array, TValueIndex value, int32_t count,
                    const char* text) {
  array.push_back(value);
  LU_ASSERT_REPORT(array.size() >= array.offset, "inherited::size() >= offset", __LINE__, "");
  LU_ASSERT_REPORT(array.positive_size() == static_cast<uint64_t>(count), text, __LINE__, "");
}

}  // namespace

// Both forms walk the records once and give a pair its number when first met. With x = 0, 0, 1, 0
// and y = 2, 3, 2, 2 the result is Records 0, 1, 2, 0, First0 0, 0, 1 and First1 2, 3, 2. Value
// indexes must be at least -SpecialValueIndexCount and, in the dense form, stay within sizeX and
// sizeY, as they address the table unchecked.
TCombinedPairs CombinePairs(const TValueIndex* x, const TValueIndex* y, int32_t records, uint64_t sizeX,
                            uint64_t sizeY, bool dense) {
  TCombinedPairs result;
  // Filled in record order: each element written once, none cleared first.
  result.Records.reserve(static_cast<size_t>(std::max(records, 0)));
  // Comes after the reserve, which fixes the address, and before the first write touches the
  // pages.
  AdviseHugePages(result.Records.data(), result.Records.capacity() * sizeof(TValueIndex));
  const auto add = [&](TValueIndex a, TValueIndex b) {
    result.First0.push_back(a);
    result.First1.push_back(b);
    return static_cast<TValueIndex>(result.First0.size() - 1);
  };
  if (dense) {
    LU_ASSERT(SaturatingProduct(sizeX, sizeY) <= TAttributeCombinedValueIndexes::DensePairLimit);
    std::vector<TValueIndex> seen(static_cast<size_t>(sizeX * sizeY), NotSeen);
    for (int32_t r = 0; r < records; ++r) {
      // Row by x, column by y, both shifted so that the lowest special index lands on 0. With
      // sizeY 10, x = 1 and y = -1 give 5 * 10 + 3 = 53.
      const uint64_t position = static_cast<uint64_t>(x[r] + SpecialValueIndexCount) * sizeY +
                                static_cast<uint64_t>(y[r] + SpecialValueIndexCount);
      TValueIndex& slot = seen[static_cast<size_t>(position)];
      if (slot == NotSeen) slot = add(x[r], y[r]);
      result.Records.push_back(slot);
    }
    return result;
  }
  // Only the pairs met take room; both value indexes fit 32 bits each of the key.
  google::dense_hash_map<uint64_t, TValueIndex, TPairHash> seen(static_cast<size_t>(records));
  // The map needs its empty key before the first insert. All bits set would take a value index of
  // -5 on both sides, below the special ones, so no real pair has this key.
  seen.set_empty_key(std::numeric_limits<uint64_t>::max());
  for (int32_t r = 0; r < records; ++r) {
    // The cast to 32 bits keeps each half from spilling into the other: x = 1 and y = -1 give 5 in
    // the upper half and 3 in the lower.
    const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(x[r] + SpecialValueIndexCount)) << 32) |
                         static_cast<uint32_t>(y[r] + SpecialValueIndexCount);
    // One lookup both finds and inserts. The 0 is a placeholder, replaced at once for a new pair;
    // calling add only then keeps the numbers without gaps.
    const auto [it, added] = seen.insert({key, 0});
    if (added) it->second = add(x[r], y[r]);
    result.Records.push_back(it->second);
  }
  return result;
}

void TAttributeCombinedValueIndexes::TSettings::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  ToFrom.tofromAttributeRefNode(node, Attribute0, "Attribute0");
  ToFrom.tofromAttributeRefNode(node, Attribute1, "Attribute1");
}

// Loading and saving run through the same calls, so their order is the stored format. A change to
// it needs a new major number, which is tested before anything is read.
void TAttributeCombinedValueIndexes::TOutput::tofromStream(const TLoadSave& ls, TStream& stream) {
  if (ls.isLoading() && ls.excludesMajor(CombinedValueIndexesCacheMajor))
    throw TLoadAttrCacheException("attrcache too old/wrong branch");
  ls.tofromArray(stream, OriginalValueindex0);
  ls.tofromArray(stream, OriginalValueindex1);
  ls.tofromBinaryUID(stream, Attribute0.UID);
  ls.tofromBinaryUID(stream, Attribute1.UID);
  if (ls.isLoading()) {
    Attribute0.Name.clear();
    Attribute1.Name.clear();
  }
}

TAttributeCombinedValueIndexes* TAttributeCombinedValueIndexes::Create(TTable& table, const std::string& name,
                                                                       TTmpAttributeUse use,
                                                                       AttributeAvailability availability,
                                                                       const TTableItemRef& attribute0,
                                                                       const TTableItemRef& attribute1) {
  auto settings = std::make_unique<TSettings>();
  settings->Attribute0 = attribute0;
  settings->Attribute1 = attribute1;
  return AddCacheableTemporaryItem<TAttributeCombinedValueIndexes>(table, name, use, availability,
                                                                   std::move(settings));
}

// Special combined values give -1, from the slots InitializeImpl puts in front.
TValueIndex TAttributeCombinedValueIndexes::OriginalValueIndex0(TValueIndex combined) {
  return TypedInitializedOutput()->OriginalValueindex0.at(combined);
}

TValueIndex TAttributeCombinedValueIndexes::OriginalValueIndex1(TValueIndex combined) {
  return TypedInitializedOutput()->OriginalValueindex1.at(combined);
}

// Never initializes, since the const readers use it: without output or data set the attribute is
// null, and they fall back to TAttribute. An index out of range still names the attribute, with -1
// as value index.
std::pair<const TTableItem*, TValueIndex> TAttributeCombinedValueIndexes::Source(TValueIndex valueIndex) const {
  const TOutput* output = dynamic_cast<const TOutput*>(Output());
  const TMultiDataSet* dataSet = Table() != nullptr ? Table()->MultiDataSet : nullptr;
  if (output == nullptr || dataSet == nullptr) return {nullptr, -1};
  const TTableItem* attribute = dataSet->GetAttributeByUIDNoCreate(output->Attribute1.UID);
  // data() counts from the first special slot, so combined value 2 is at slot 6 and -4 at slot 0.
  // The sum is taken in 64 bits so that a large index cannot overflow.
  const int64_t slot = int64_t{valueIndex} + SpecialValueIndexCount;
  if (attribute == nullptr || slot < 0 || static_cast<uint64_t>(slot) >= output->OriginalValueindex1.size())
    return {attribute, -1};
  return {attribute, output->OriginalValueindex1.data()[slot]};
}

bool TAttributeCombinedValueIndexes::StandsForAttribute(TUID& source) {
  EnsureInitialized();
  const auto* output = dynamic_cast<const TOutput*>(Output());
  source = output != nullptr ? output->Attribute1.UID : TUID();
  return true;
}

TValueIndex TAttributeCombinedValueIndexes::StoodForValueIndex(TValueIndex valueIndex) {
  return OriginalValueIndex1(valueIndex);
}

// Only the attribute matters here, so any value index would do for the call.
TAttributeDataType TAttributeCombinedValueIndexes::DataType() const {
  const TTableItem* attribute = Source(-1).first;
  return attribute != nullptr ? attribute->DataType() : TAttribute::DataType();
}

double TAttributeCombinedValueIndexes::NumericValue(TValueIndex valueIndex) const {
  const auto [attribute, own] = Source(valueIndex);
  return attribute != nullptr ? attribute->NumericValue(own) : TAttribute::NumericValue(valueIndex);
}

std::string TAttributeCombinedValueIndexes::ValueToString(TValueIndex valueIndex, const TFormatSettings& format) const {
  const auto [attribute, own] = Source(valueIndex);
  return attribute != nullptr ? attribute->ValueToString(own, format) : TAttribute::ValueToString(valueIndex, format);
}

std::string TAttributeCombinedValueIndexes::ValueToString(TValueIndex valueIndex, const TFormatSettings& format,
                                                          bool separators) const {
  const auto [attribute, own] = Source(valueIndex);
  // The form with separators is reached through TAttribute; a source of another kind is asked
  // without them.
  if (const auto* source = dynamic_cast<const TAttribute*>(attribute)) return source->ValueToString(own, format, separators);
  return attribute != nullptr ? attribute->ValueToString(own, format)
                              : TAttribute::ValueToString(valueIndex, format, separators);
}

std::string TAttributeCombinedValueIndexes::ValueToDisplayString(TValueIndex valueIndex,
                                                                 const TDisplaySettings& display) const {
  const auto [attribute, own] = Source(valueIndex);
  return attribute != nullptr ? attribute->ValueToDisplayString(own, display)
                              : TAttribute::ValueToDisplayString(valueIndex, display);
}

// The exchange empties the member, so a later call takes the inherited route over the packed
// array, with the same numbers. The size test refuses leftovers that do not match the table's
// present record count.
std::vector<TValueIndex> TAttributeCombinedValueIndexes::UniqueValueOfDataRecords() const {
  if (!FUnpackedRecords.empty() && Initialized() &&
      FUnpackedRecords.size() == static_cast<size_t>(std::max(Table()->DataCount(), 0)))
    return std::exchange(FUnpackedRecords, {});
  return TAttribute::UniqueValueOfDataRecords();
}

// The unpacked records belong to the output being cleared and must not be handed out after it.
void TAttributeCombinedValueIndexes::ClearOutput() {
  FUnpackedRecords = {};
  TAttribute::ClearOutput();
}

void TAttributeCombinedValueIndexes::InitializeImpl() {
  FUnpackedRecords = {};
  const int32_t records = Table()->DataCount();
  FUniqueValueCount = 0;
  SetDataType(adtSpecialValue);
  const TSettings& settings = TypedSettings();
  TOutput& output = *TypedEditableOutput();
  output.Attribute0 = settings.Attribute0;
  output.Attribute1 = settings.Attribute1;
  // Starts both arrays anew with one -1 per special value index, so that the pairs appended later
  // begin at combined value 0.
  for (TValueIndexedMemoryMappedFileArray<TValueIndex>* array : {&output.OriginalValueindex0, &output.OriginalValueindex1}) {
    array->EnsureInMemory();
    array->SetLength(0);
    for (int32_t i = 0; i < SpecialValueIndexCount; ++i) array->push_back(-1);
  }

  // Per side: the value index of every record, read in place from the instantiated array (an
  // attribute of the global table gives its one record's to all), and the number of its value
  // indexes with the special ones.
  const TValueIndex* sides[2] = {nullptr, nullptr};
  // Backing store for sides that point to a repeated global value; it must live until CombinePairs
  // has returned.
  std::vector<TValueIndex> global[2];
  uint64_t sizes[2] = {0, 0};
  uint64_t product = 1;
  const TTableItemRef* refs[2] = {&settings.Attribute0, &settings.Attribute1};
  for (int side = 0; side < 2; ++side) {
    TTableItem* attribute = GetDependencyItem(refs[side]->UID, loSearchCurrentTableAndGlobals);
    if (!attribute) throw std::runtime_error("attribute for combined value indices missing");
    const TTableItemInstantiatedValueIndexes* values = GetInstantiatedValueIndexesItem(*attribute->Table(), attribute);
    sizes[side] = static_cast<uint64_t>(attribute->UniqueValueCount()) + SpecialValueIndexCount;
    // Decides the form below: 1,000 and 20,000 values give 1,004 * 20,004 = 20,084,016, under the
    // limit of 33,554,432, so dense; 2,000 and 20,000 give 40,088,016, so hashed.
    product = SaturatingProduct(product, sizes[side]);
    const TMemoryMappedFileArray<int32_t>& indexes = values->FRecordValueIndexes;
    if (attribute->Table() == Table()) {
      // CombinePairs reads this many elements through the bare pointer.
      LU_ASSERT(indexes.size() == static_cast<uint64_t>(records));
      sides[side] = indexes.data();
    } else {
      // A global table without a record gives the empty value to all records.
      global[side].assign(static_cast<size_t>(records), indexes.size() > 0 ? indexes[0] : EmptyValueIndex);
      sides[side] = global[side].data();
    }
  }
  // Reading the second side initializes nothing of the first: both arrays stand while they are read.

  TCombinedPairs pairs =
      CombinePairs(sides[0], sides[1], records, sizes[0], sizes[1], product < DensePairLimit);
  for (size_t i = 0; i < pairs.First0.size(); ++i) {
    // Raised before the appends, which compare the array sizes with it.
    ++FUniqueValueCount;
    AppendOriginal(output.OriginalValueindex0, pairs.First0[i], FUniqueValueCount,
                   "output.OriginalValueindex0.positive_size() == FUniqueValueCount");
    AppendOriginal(output.OriginalValueindex1, pairs.First1[i], FUniqueValueCount,
                   "output.OriginalValueindex1.positive_size() == FUniqueValueCount");
  }

  UniqueValueOfDataRecord = TArrayOfValueIndexPacked();
  // The bit width follows from the final pair count, so this waits for the loop above and precedes
  // the filling.
  UniqueValueOfDataRecord.SetBitsFor(FUniqueValueCount);
  UniqueValueOfDataRecord.SetLength(records);
  UniqueValueOfDataRecord.SetRun(0, pairs.Records.data(), records);
  // Moved only after SetRun has read the numbers from it.
  FUnpackedRecords = std::move(pairs.Records);
  // Its own values are numbers of pairs: no display settings of the application apply.
  SetComputedDisplaySettings(TDisplaySettings());
}

}  // namespace DudizezAzevoz
