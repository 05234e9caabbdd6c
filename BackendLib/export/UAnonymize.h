#pragma once

// Disguising the columns of an input data set on their way out: which attribute governs each input
// column, which anonymisation applies, and the filled output column. Salt, numbering and shuffles
// are drawn afresh from the cryptographic random source for every export.

#include "UDateTime.h"
#include "data/UAttributeDatasource.h"
#include "lu/enums.h"
#include "storage/streams/UHashStream.h"

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TAttributeValues;
class TDataSetColumn;
class TMultiDataSet;
class TTable;
class TTableDatasourceCommon;
class TUsesList;
struct TFormatSettings;

// The mode of one export: every attribute's anonymisation, or every column copied unchanged.
LU_ENUM(TAnonymizeData, adAnonymize, adNoAnonymization)

// Prefix -> (value -> number), both levels in byte-wise order.
using TStringPlusIdMap = std::map<std::string, std::map<std::string, int64_t>>;

// The data of one export, handed to every column.
struct TAnonymizationRun {
  TAnonymizeData Mode = adAnonymize;
  // Never stored, logged or returned: without it a hashed value cannot be found by hashing candidates.
  THash128 Salt;
  TDateTime Now{0};
  const TUsesList* Uses = nullptr;
  TStringPlusIdMap Ids;
  // Table name + "." + attribute name, in the order met.
  std::vector<std::string> WithoutType;
  std::vector<std::string> ExpressionErrors;
};

// One exported column: the input column's name and the attribute that governs it.
struct TAnonymizedColumn {
  std::string ColumnName;
  TAttributeDatasource* Attribute = nullptr;
};
// The chosen columns of one exported table, in the order of its input data set.
struct TAnonymizedTable {
  TTableDatasourceCommon* Table = nullptr;
  std::vector<TAnonymizedColumn> Columns;
};

// A 32-bit Mersenne Twister whose whole state comes from the cryptographic random source.
std::mt19937 NewRandomEngine();
// The first 16 bytes of the SHA-1 of four random values, each written as the value and 1 in two
// little-endian 64-bit words. Throws SslException "RAND_bytes failed." when the source fails.
THash128 DeriveAnonymizationSalt();
// The first eight digest bytes as a little-endian signed integer.
int64_t DigestToInt64(const THash128& digest);
// The salted hash of a value's bytes: the digest of the salt followed by the value's digest.
int64_t AnonymizationHash(const THash128& salt, std::string_view value);

// The attribute's own type, atNULL when it is hidden or (without a type) not used anywhere, and
// atOriginal for every attribute without anonymisation.
TAnonymizeType EffectiveAnonymizeType(const TAttributeDatasourceBase& attribute, TAnonymizeData mode,
                                      const TUsesList& uses);
// The governing attribute of every input column of every data-source table that is not live; the
// first attribute with a type wins (a second one is warned about), without any type the last one
// met. Registers the values of "String + ID" columns in the map.
std::vector<TAnonymizedTable> ChooseAnonymizationColumns(TMultiDataSet& tables, TAnonymizeData mode,
                                                         const TUsesList& uses, TStringPlusIdMap& ids);
// Every value of the column, under the prefix, with the number 0 until the numbering.
void RegisterStringPlusIdValues(const TAttributeValues& column, const std::string& prefix, TStringPlusIdMap& ids);
// Numbers the values of each prefix 1..n in a random order.
void AssignStringPlusIds(TStringPlusIdMap& ids);

// Fills the new output column from the input column as the attribute's effective type says.
void AnonymizeColumn(TAnonymizationRun& run, TTable& table, const TDataSetColumn& input,
                     TAttributeDatasource& attribute, TDataSetColumn& output);

// The operations of the types.
void CopyColumnValues(const TAttributeValues& from, TAttributeValues& to);
void ShuffleUniqueValues(TAttributeValues& values);
// The number of each unique value under the prefix (assertion when one has none).
std::vector<int64_t> StringPlusIdsOfColumn(const TAttributeValues& values, const std::string& prefix,
                                           const TStringPlusIdMap& ids);
void ApplyStringPlusIds(TAttributeValues& values, const std::string& prefix, const std::vector<int64_t>& ids);
// The text that a hash becomes for the data type (assertion for the deprecated and special types).
std::string HashedValueText(int64_t hash, TAttributeDataType type, const TFormatSettings& settings, TDateTime now);
void HashUniqueValues(TAttributeValues& values, TAttributeDatasourceBase& attribute, const THash128& salt,
                      const TFormatSettings& settings, const TTable& table, TDateTime now);
// Puts the attribute's missing-value text back into its own slot after a shuffle, "String + ID" or hash.
void KeepNullMarker(const TAttributeValues& input, const TAttributeDatasourceBase& attribute, TAttributeValues& output,
                    TAnonymizeType type);
// Replaces the unique values, value indexes unchanged.
void ReplaceUniqueValues(TAttributeValues& values, const std::vector<std::string>& texts);

}  // namespace DudizezAzevoz
