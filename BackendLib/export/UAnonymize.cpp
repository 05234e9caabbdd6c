/*
 * Replaces the values of exported data-source columns with copies, blanks, shuffled, numbered,
 * hashed or calculated texts. ChooseAnonymizationColumns picks an attribute for each column and
 * collects the values to be numbered, AssignStringPlusIds then numbers them, and AnonymizeColumn
 * fills one output column at a time from the shared TAnonymizationRun. The numbering must come
 * between the other two steps, since collected values carry the number 0 until then. Shuffling,
 * numbering and hashing rewrite only the list of unique texts, so a record keeps its value index
 * and a text's position in that list must not change.
 */
#include "export/UAnonymize.h"

#include "DateUtils.h"
#include "StringConvert.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "USslCrypto.h"
#include "attributes/UAttributeAggregate.h"
#include "attributes/UAttributeExpression.h"
#include "dashboards/UUsesList.h"
#include "data/UTableDatasource.h"
#include "log/ULogging.h"
#include "tableitems/UScopedTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "tables/UVisualizationDataSet.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <numeric>
#include <utility>

namespace DudizezAzevoz {

namespace {

// Remainders by this modulus stay within the integers that a double holds exactly.
constexpr int64_t IntegerHashModulus = 9007199254740991;  // 2^53 - 1
constexpr int64_t MoneyHashModulus = 200000;

// The engine takes its whole state from this sequence: every word from the random source.
struct TCryptoSeedSequence {
  using result_type = uint32_t;
  // The constructor of std::mt19937 asks for 624 words, its full state, so 2496 random bytes are
  // drawn here. Seeding with one 32-bit number would allow no more than 2^32 different shuffles.
  template <class It>
  void generate(It begin, It end) {
    const std::vector<uint8_t> bytes = SslRandomBytes(static_cast<size_t>(end - begin) * 4);
    for (size_t i = 0; begin != end; ++begin, i += 4)
      *begin = uint32_t{bytes[i]} << 24 | uint32_t{bytes[i + 1]} << 16 | uint32_t{bytes[i + 2]} << 8 | bytes[i + 3];
  }
};

// Shifting instead of copying memory makes the bytes, and so the hashes built on them, independent
// of the machine's byte order: 0x0102 becomes 02 01 and six zero bytes.
void PutLittleEndian(uint64_t value, uint8_t* out) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

void PutHash(const THash128& hash, uint8_t* out) {
  PutLittleEndian(hash.FFirst, out);
  PutLittleEndian(hash.FSecond, out + 8);
}

// The shortest text that reads back as the same double, with the settings' decimal separator: the
// fixed number of decimals would show the binary noise of values such as 1234.56.
std::string RoundTripText(double value, const TFormatSettings& settings) {
  // Fixed notation of a double needs at most about 330 characters, reached by tiny negative values
  // with their long run of zeros, so the conversion cannot run out of room.
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  std::string text;
  for (const char* p = buffer; p != result.ptr; ++p) {
    if (*p == '.')
      text += settings.DecimalSeparator();
    else
      text += *p;
  }
  return text;
}

// The position in the result is the value index that records refer to; callers may change the
// texts but must keep their order and number.
std::vector<std::string> UniqueTexts(const TAttributeValues& values) {
  const TMemoryMappedStrings& unique = values.UniqueValues();
  std::vector<std::string> texts;
  texts.reserve(unique.Count());
  for (uint64_t i = 0; i < unique.Count(); ++i) texts.emplace_back(unique.Get(i));
  return texts;
}

// Temporary attributes are passed over, so those made by NewTemporaryAttribute can never become
// the governing attribute of a column.
TAttributeDatasource* AsDatasourceAttribute(TTableItem* item) {
  if (item->TempAttributeFor != taNone) return nullptr;
  return dynamic_cast<TAttributeDatasource*>(item);
}

// The output column from the temporary attribute's texts under the settings; a failed expression
// lists the anonymised attribute.
void FillFromTemporaryAttribute(TTableItem& temporary, TTable& table, const TFormatSettings& settings,
                                TAttributeValues& output, TAnonymizationRun& run, const TTableItem& attribute) {
  temporary.EnsureInitialized();
  const int32_t count = std::max(table.DataCount(), 0);
  // Declared outside the lambda because the returned view points into it; a string local to the
  // lambda would be gone before FillValues reads the view.
  std::string text;
  output.FillValues(16, count, [&](int32_t record) -> std::string_view {
    const int32_t index = temporary.ValueIndexOfRecord(record);
    text = index == EmptyValueIndex ? std::string() : temporary.ValueToString(index, settings);
    return text;
  });
  // The column has been filled by now even if the expression failed; the entry in the run is what
  // tells the caller about the failure.
  if (temporary.HasFatalErrorsInit()) run.ExpressionErrors.push_back(table.Name() + "." + attribute.Name());
}

// A private temporary attribute of a fresh UID whose "selfattribute" is the anonymised attribute.
template <class T>
std::unique_ptr<T> NewTemporaryAttribute(const std::string& name, TAttributeDatasource& anonymised) {
  auto made = std::make_unique<T>(nullptr);
  made->SetUID(TUID::CreateUnique());
  made->SetName(name);
  made->SetDisplayName(name);
  made->TempAttributeFor = taSortAttrFor;
  made->FAvailability = aaPrivate;
  made->SelfItem = &anonymised;
  return made;
}

// Level 1 of the aggregate's tree is grouped by the anonymised attribute itself, so the expression
// is calculated per distinct value and not per record.
void FillFromExpressionPerValue(TAnonymizationRun& run, TTable& table, TAttributeDatasource& attribute,
                                const TFormatSettings& settings, TAttributeValues& output) {
  auto aggregate = NewTemporaryAttribute<TAttributeAggregate>("Temporary sort attribute for ExpressionPerValue", attribute);
  TView& view = *aggregate->GetViewForTree();
  view.InsertLevel(std::make_unique<TViewLevel>(&view), 1);
  TViewLevel* level = view.GetLevel(1);
  level->SetGUIAttribute({attribute.UID(), std::string()});
  level->FUID = TUID::CreateFromName(attribute.UID(), aggregate->UID().ToString());
  aggregate->SetTreeExpression(attribute.FAnonymizeExpression.Text(), 1);
  // Ownership moves to the scoped item here, so the level and the expression are set up
  // beforehand, while the aggregate is still held directly.
  const ScopedTableItem scoped(table, std::move(aggregate));
  FillFromTemporaryAttribute(*scoped.get(), table, settings, output, run, attribute);
}

void FillFromExpressionPerRecord(TAnonymizationRun& run, TTable& table, TAttributeDatasource& attribute,
                                 const TFormatSettings& settings, TAttributeValues& output) {
  auto expression = NewTemporaryAttribute<TAttributeExpression>("Temporary sort attribute for ExpressionPerTile", attribute);
  expression->SetExpression(attribute.FAnonymizeExpression.Text());
  const ScopedTableItem scoped(table, std::move(expression));
  FillFromTemporaryAttribute(*scoped.get(), table, settings, output, run, attribute);
}

}  // namespace

std::mt19937 NewRandomEngine() {
  TCryptoSeedSequence seed;
  return std::mt19937(seed);
}

THash128 DeriveAnonymizationSalt() {
  uint8_t records[64];
  // Four records of 16 bytes fill the 64-byte array completely, so no uninitialised byte enters
  // the hash.
  for (int i = 0; i < 4; ++i) {
    PutLittleEndian(SslRandomUInt32(), records + 16 * i);
    PutLittleEndian(1, records + 16 * i + 8);
  }
  return HashBytes(records, sizeof records);
}

// Digest words of 2^63 and above become negative, so code that formats a hash has to expect both
// signs.
int64_t DigestToInt64(const THash128& digest) { return static_cast<int64_t>(digest.FFirst); }

// The value is hashed first so that the keyed block has a fixed layout whatever the value's
// length: 16 bytes of salt, then 16 bytes of digest. Within one run equal texts give equal hashes,
// also across columns and tables.
int64_t AnonymizationHash(const THash128& salt, std::string_view value) {
  uint8_t keyed[32];
  PutHash(salt, keyed);
  PutHash(HashBytes(value.data(), static_cast<int32_t>(value.size())), keyed + 16);
  return DigestToInt64(HashBytes(keyed, sizeof keyed));
}

// Being hidden outweighs a chosen type: a hidden attribute set to atHash is still exported as
// atNULL. An unused attribute loses its values only when it has no type. The mode is tested last,
// so adNoAnonymization overrides both rules.
TAnonymizeType EffectiveAnonymizeType(const TAttributeDatasourceBase& attribute, TAnonymizeData mode,
                                      const TUsesList& uses) {
  TAnonymizeType type = attribute.FAnonymizeType;
  if (attribute.FAvailability == aaHidden) {
    type = atNULL;
  } else if (type == atNotset && !uses.AttrIsUsed(attribute.UID())) {
    type = atNULL;
  }
  return mode == adNoAnonymization ? TAnonymizeType(atOriginal) : type;
}

// Columns that share a prefix share one map, so a value found in several of them is held once and
// later gets the same number everywhere. With a, b in one column and b, c in another, three
// numbers are given out and b has one of them.
void RegisterStringPlusIdValues(const TAttributeValues& column, const std::string& prefix, TStringPlusIdMap& ids) {
  std::map<std::string, int64_t>& numbers = ids[prefix];
  const TMemoryMappedStrings& unique = column.UniqueValues();
  for (uint64_t i = 0; i < unique.Count(); ++i) numbers.insert_or_assign(std::string(unique.Get(i)), 0);
}

// The result holds plain pointers to the tables and attributes, which must outlive it. The mode
// and uses given here must match those of the later run, or AnonymizeColumn may look for numbers
// that were never registered.
std::vector<TAnonymizedTable> ChooseAnonymizationColumns(TMultiDataSet& tables, TAnonymizeData mode,
                                                         const TUsesList& uses, TStringPlusIdMap& ids) {
  std::vector<TAnonymizedTable> chosen;
  for (TTable* table : tables.GetTables()) {
    auto* source = dynamic_cast<TTableDatasourceCommon*>(table);
    if (!source || source->FLiveData) continue;
    std::map<std::string, TAttributeDatasource*> governing;
    for (const auto& item : table->FAttributeArray) {
      TAttributeDatasource* attribute = AsDatasourceAttribute(item.get());
      if (!attribute) continue;
      auto [slot, added] = governing.try_emplace(attribute->FInputDataAttribute, attribute);
      if (added) continue;
      // A reference into the map, so the assignment below replaces the stored attribute. For
      // attributes typed atNotset, atHash, atNotset on one column, the second replaces the first
      // and the third changes nothing.
      TAttributeDatasource*& current = slot->second;
      if (current->FAnonymizeType != atNotset) {
        if (attribute->FAnonymizeType != atNotset)
          Log("Warning: Only one of the attributes based on a datasource column should have anonymization settings: " +
              current->LogName() + "/" + attribute->LogName() + ".");
      } else {
        current = attribute;
      }
    }
    TAnonymizedTable& entry = chosen.emplace_back();
    entry.Table = source;
    for (const auto& column : source->Data().FColumns) {
      const auto found = governing.find(column->Name);
      // Input columns that no attribute is based on are left out of the result. A table whose
      // columns are all left out still has its entry.
      if (found == governing.end()) continue;
      // Judged by the effective type, so the values of a hidden or unmodified column take up no
      // numbers.
      if (EffectiveAnonymizeType(*found->second, mode, uses) == atStringPlusId)
        RegisterStringPlusIdValues(column->Values, found->second->FAnonymizePrefix, ids);
      entry.Columns.push_back({column->Name, found->second});
    }
  }
  return chosen;
}

// The map is walked in byte-wise order while the numbers come from a shuffled 1..n, so a number
// does not reveal a value's alphabetical place. For three values the order might be 3, 1, 2, which
// gives the first value the number 3.
void AssignStringPlusIds(TStringPlusIdMap& ids) {
  std::mt19937 engine = NewRandomEngine();
  for (auto& [prefix, numbers] : ids) {
    std::vector<int64_t> order(numbers.size());
    std::iota(order.begin(), order.end(), 1);
    std::shuffle(order.begin(), order.end(), engine);
    size_t k = 0;
    for (auto& [value, number] : numbers) number = order[k++];
  }
}

// The texts must stand in the order of the old unique values and be equally many, because the
// value indexes stay as they are.
void ReplaceUniqueValues(TAttributeValues& values, const std::vector<std::string>& texts) {
  TMemoryMappedStrings unique;
  uint64_t bytes = 0;
  for (const std::string& text : texts) bytes += text.size();
  unique.Reserve(texts.size(), bytes);
  for (const std::string& text : texts) unique.Add(text);
  values.FUniqueValues.Swap(unique);
  // The hash belongs to the replaced texts, so it is emptied and not kept beside the new ones.
  values.FValuesHash.clear();
}

void CopyColumnValues(const TAttributeValues& from, TAttributeValues& to) {
  to.ClearValues();
  to.FUniqueValues = from.FUniqueValues;
  to.FValueIndexes = from.FValueIndexes;
  to.FValuesHash = from.FValuesHash;
}

// Whole values trade places, not records: with the unique texts A, B, C and the indexes 0, 0, 2, a
// shuffle to C, A, B turns the records A, A, C into C, C, B. Records that were equal stay equal.
void ShuffleUniqueValues(TAttributeValues& values) {
  std::vector<std::string> texts = UniqueTexts(values);
  std::mt19937 engine = NewRandomEngine();
  std::shuffle(texts.begin(), texts.end(), engine);
  ReplaceUniqueValues(values, texts);
}

std::vector<int64_t> StringPlusIdsOfColumn(const TAttributeValues& values, const std::string& prefix,
                                           const TStringPlusIdMap& ids) {
  std::vector<int64_t> numbers;
  const auto numbering = ids.find(prefix);
  const TMemoryMappedStrings& unique = values.UniqueValues();
  if (numbering != ids.end()) {
    for (uint64_t i = 0; i < unique.Count(); ++i) {
      const auto found = numbering->second.find(std::string(unique.Get(i)));
      // Stopping at the first value without a number leaves the list short, which the assertion
      // below detects. An unknown prefix leaves it empty, which passes only for a column without
      // unique values.
      if (found == numbering->second.end()) break;
      numbers.push_back(found->second);
    }
  }
  LU_ASSERT_REPORT(numbers.size() == unique.Count(), "ids.size() == outRawAttr->AttributeValues.UniqueValues().size()",
                   __LINE__, "Anonymize with String + ID: Expected to find an ID for every unique value");
  return numbers;
}

void ApplyStringPlusIds(TAttributeValues& values, const std::string& prefix, const std::vector<int64_t>& ids) {
  std::vector<std::string> texts;
  texts.reserve(ids.size());
  for (const int64_t id : ids) texts.push_back(prefix + std::to_string(id));
  ReplaceUniqueValues(values, texts);
}

// A remainder takes the sign of the hash, so numeric results may be negative. The date and time
// forms depend on now as well, so equal values agree across columns only while the same moment is
// passed for all of them.
std::string HashedValueText(int64_t hash, TAttributeDataType type, const TFormatSettings& settings, TDateTime now) {
  const double g = static_cast<double>(hash);
  switch (type) {
    case adtString:
      // Only the low 32 bits are kept: the hash 0x1122334455667788 gives the digits 55667788.
      return IntToHex(static_cast<uint32_t>(static_cast<uint64_t>(hash)), 8);
    case adtInteger:
      return std::to_string(hash % IntegerHashModulus);
    case adtDouble:
      return RoundTripText(g / 1000, settings);
    case adtDateTime:
    case adtDate:
    case adtBoolean:
      // The hash lies within ±2^63, so scaling by 2^-55 moves the result at most 256 units of
      // now.Val() either way; a hash of 2^62 moves it back by 128.
      return DateTimeToStr(TDateTime(now.Val() - std::ldexp(g, -55)), settings);
    case adtTime:
    case adtDuration:
      // Scaling by 2^-64 limits the shift to half a unit either way; a hash of 2^62 moves it back
      // by 0.25.
      return TimeToStr(TDateTime(now.Val() - std::ldexp(g, -64)), settings);
    case adtCurrency:
      // Yields -1999.99 to 1999.99: the hash 123456789 leaves the remainder 56789, which becomes
      // 567.89. As a percentage the same remainder becomes 56.789%.
      return RoundTripText(static_cast<double>(hash % MoneyHashModulus) / 100, settings);
    case adtPercentage:
      return RoundTripText(static_cast<double>(hash % MoneyHashModulus) / 1000, settings) + "%";
    default:
      LU_ASSERT_MSG(false, "No hash form for the data type " + std::to_string(type.ToInt()));
  }
  return {};
}

void HashUniqueValues(TAttributeValues& values, TAttributeDatasourceBase& attribute, const THash128& salt,
                      const TFormatSettings& settings, const TTable& table, TDateTime now) {
  std::vector<std::string> texts = UniqueTexts(values);
  // The data type decides the form of the text, so the attribute is initialised before it is read,
  // unless that is already under way.
  if (!attribute.Initialized() && !attribute.Initializing()) attribute.Initialize();
  const TAttributeDataType type = attribute.DataType();
  for (std::string& text : texts) {
    const int64_t hash = AnonymizationHash(salt, text);
    if (type == adtBoolean) Log("Warning: hash of boolean attribute " + table.Name() + "." + attribute.Name() + ".");
    text = HashedValueText(hash, type, settings, now);
  }
  ReplaceUniqueValues(values, texts);
}

// Input and output must match slot by slot, since the marker's position is looked up in the input
// and written in the output. If the input lacks the marker, the output stays as it is.
void KeepNullMarker(const TAttributeValues& input, const TAttributeDatasourceBase& attribute, TAttributeValues& output,
                    TAnonymizeType type) {
  LU_ASSERT_REPORT(input.UniqueCount() == output.UniqueCount(),
                   "fromAttributeValues->UniqueValues().size() == outRawAttr->AttributeValues.UniqueValues().size()",
                   __LINE__, "");
  const std::string& marker = attribute.FNullValueInputStr;
  const std::vector<std::string> inputTexts = UniqueTexts(input);
  const auto slot = std::find(inputTexts.begin(), inputTexts.end(), marker);
  if (slot == inputTexts.end()) return;
  const auto i = static_cast<size_t>(slot - inputTexts.begin());
  std::vector<std::string> texts = UniqueTexts(output);
  // A shuffle has moved the marker elsewhere, so it trades places with the text now in its slot.
  // With marker N and input A, N, B shuffled to N, B, A, the swap gives B, N, A; overwriting alone
  // would lose B and leave N twice.
  if (type == atShuffle) {
    const auto moved = std::find(texts.begin(), texts.end(), marker);
    if (moved != texts.end()) std::swap(*moved, texts[i]);
  }
  texts[i] = marker;
  ReplaceUniqueValues(output, texts);
}

void AnonymizeColumn(TAnonymizationRun& run, TTable& table, const TDataSetColumn& input,
                     TAttributeDatasource& attribute, TDataSetColumn& output) {
  LU_ASSERT(run.Uses != nullptr);
  TAnonymizeType type = EffectiveAnonymizeType(attribute, run.Mode, *run.Uses);
  const TFormatSettings settings = attribute.FFormatSettings.GetFormatSettings();
  TAttributeValues& out = output.Values;
  if (type == atNotset) {
    // Reached only by visible attributes that are in use, as the others without a type have become
    // atNULL. The column is copied unchanged and its name reported through the run.
    run.WithoutType.push_back(table.Name() + "." + attribute.Name());
    type = atOriginal;
  }
  switch (type) {
    case atOriginal:
      CopyColumnValues(input.Values, out);
      break;
    case atNULL:
      // The count is raised to 0 when the table reports a negative one.
      out.FillValues(1, std::max(table.DataCount(), 0), [](int32_t) { return std::string_view(); });
      break;
    case atShuffle:
      // This and the next two types work in place on the output, so the input's values are copied
      // there first.
      CopyColumnValues(input.Values, out);
      ShuffleUniqueValues(out);
      break;
    case atStringPlusId:
      CopyColumnValues(input.Values, out);
      ApplyStringPlusIds(out, attribute.FAnonymizePrefix,
                         StringPlusIdsOfColumn(out, attribute.FAnonymizePrefix, run.Ids));
      break;
    case atHash:
      CopyColumnValues(input.Values, out);
      HashUniqueValues(out, attribute, run.Salt, settings, table, run.Now);
      break;
    case atExpressionPerValue:
      FillFromExpressionPerValue(run, table, attribute, settings, out);
      break;
    case atExpressionPerTile:
      FillFromExpressionPerRecord(run, table, attribute, settings, out);
      break;
    default:
      break;
  }
  // These three types keep the input's value slots. The expression types build their own unique
  // values, for which the slot-by-slot match that KeepNullMarker asserts need not hold.
  if (type == atShuffle || type == atStringPlusId || type == atHash) KeepNullMarker(input.Values, attribute, out, type);
}

}  // namespace DudizezAzevoz
