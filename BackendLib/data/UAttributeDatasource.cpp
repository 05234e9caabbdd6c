/*
 * Turns one text column of a table's data into an attribute's sorted unique values and one value
 * index per record. InitializeImpl finds the column and passes it to GetValuesFromInputData, where
 * TConverter reads each distinct text once, a hash removes equal results and sorting renumbers
 * them. An index therefore goes from text to converted value, to unique value, to sorted value,
 * and last to the records, and these steps cannot change places. Null texts and unreadable ones
 * get their own negative indexes. The other methods copy, store and hash the settings that steer
 * this conversion.
 */
#include "data/UAttributeDatasource.h"

#include "DateUtils.h"
#include "StringConvert.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "UBase64.h"
#include "UDateTime.h"
#include "data/UTableDatasource.h"
#include "data/UTablePersistent.h"
#include "json/UJSONBuilder.h"
#include "log/ULogging.h"
#include "model/UDisplaySettings.h"
#include "model/ULoadSaveContext.h"
#include "model/UModelSettings.h"
#include "service/UProfileTiming.h"
#include "service/UTimings.h"
#include "storage/UInitializeError.h"
#include "storage/arrays/UHashedArray.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "storage/streams/UHashStream.h"
#include "tables/UVisualizationDataSet.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numeric>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

// The data type of every input data type, filled once from pairs and checked to name each input
// type exactly once.
struct TInputTypeRow {
  TInputDataType Input;
  TAttributeDataType Data;
};

// Several input types end in one data type: idtDate and idtISODate both give adtDate, and a Unix
// timestamp gives adtDateTime. They differ only in how TConverter reads the text.
constexpr TInputTypeRow InputTypeRows[] = {
    {idtString, adtString},         {idtInteger, adtInteger},        {idtDouble, adtDouble},
    {idtDateTime, adtDateTime},     {idtDate, adtDate},              {idtTime, adtTime},
    {idtDuration, adtDuration},     {idtCurrency, adtCurrency},      {idtPercentage, adtPercentage},
    {idtISODateTime, adtDateTime},  {idtISODate, adtDate},           {idtISOTime, adtTime},
    {idtISODuration, adtDuration},  {idtBoolean, adtBoolean},        {idtUnixTimestamp, adtDateTime},
    {idtBinaryBase64, adtString},
};

const std::array<TAttributeDataType, TInputDataType::Count>& InputTypeTable() {
  static const std::array<TAttributeDataType, TInputDataType::Count> table = [] {
    std::array<TAttributeDataType, TInputDataType::Count> filled{};
    std::array<int, TInputDataType::Count> seen{};
    for (const TInputTypeRow& row : InputTypeRows) {
      filled[static_cast<size_t>(row.Input.ToInt())] = row.Data;
      ++seen[static_cast<size_t>(row.Input.ToInt())];
    }
    // An input type added to the enumeration without a row here counts 0 and fails on the first
    // use of the table, instead of silently taking the first data type.
    for (const int count : seen) LU_ASSERT_MSG(count == 1, "missing/duplicate enum value(s)");
    return filled;
  }();
  return table;
}

// Both limits are exclusive, and only idtDouble is held to them.
constexpr double DoubleLimit = 3.4e38;

TExpressionString NewAnonymizeExpression() {
  return TExpressionString(
      TExpressionStringSettings(eslScalar, ertAny, TKivAvailableScopesSet::FromBits(15), genHTML), "value");
}

// Blanks and control characters (codes up to 32) at both ends go.
std::string_view TrimControl(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.remove_suffix(1);
  return text;
}

// An empty text is null whatever nullText says. Otherwise the lengths must agree before the texts
// are compared, so a longer text that merely begins with the null text stays a value.
bool IsNullText(std::string_view text, const std::string& nullText) {
  return text.empty() || (text.size() == nullText.size() && CompareText(text, nullText) == 0);
}

// The wall-clock reading of a Qt date and time as a TDateTime; a zone offset is not applied.
TDateTime WallClock(const QDate& date, const QTime& time) {
  // The day number is moved so that 1970-01-01 becomes UnixDateDelta, and the time is added as a
  // fraction of a day: 06:00 adds 0.25.
  const double days = static_cast<double>(date.toJulianDay() - UnixEpochJulianDay + UnixDateDelta);
  return days + static_cast<double>(time.msecsSinceStartOfDay()) / MSecsPerDay;
}

bool TryIsoDateTime(std::string_view text, TDateTime& out) {
  const QDateTime parsed = QDateTime::fromString(QString::fromUtf8(text.data(), static_cast<int>(text.size())), Qt::ISODate);
  if (!parsed.isValid() || !parsed.date().isValid()) return false;
  out = WallClock(parsed.date(), parsed.time());
  return true;
}

bool TryIsoDate(std::string_view text, TDateTime& out) {
  const QDate parsed = QDate::fromString(QString::fromUtf8(text.data(), static_cast<int>(text.size())), Qt::ISODate);
  if (!parsed.isValid()) return false;
  out = WallClock(parsed, QTime(0, 0));
  return true;
}

// The converted values of one run, kept per store kind until the bulk hash makes them unique.
struct TConvertedValues {
  // Views, not copies: they point into the column's texts or into OwnedTexts, so both must outlive
  // the hashing.
  std::vector<std::string_view> Texts;
  // Decoded texts live here; reserved up front so that the views into them stay valid.
  std::vector<std::string> OwnedTexts;
  std::vector<long long> Integers;
  std::vector<double> Doubles;
  std::vector<TDateTime> DateTimes;
  // Kept as char because std::vector<bool> packs its elements into bits and cannot be handled like
  // the other stores.
  std::vector<char> Booleans;
};

// Converts one trimmed, non-NULL text; false for a text the type does not read.
class TConverter {
 public:
  // Settings and output are held by reference and must live as long as the converter.
  TConverter(TInputDataType type, bool excelTimestamp, const TFormatSettings& settings, TConvertedValues& out)
      : FType(type), FExcel(excelTimestamp), FSettings(settings), FOut(out) {}

  // Appends exactly one value to one store on success and nothing on failure.
  // GetValuesFromInputData numbers the values by counting successes, so a case that broke this
  // rule would shift all later indexes.
  bool Convert(std::string_view text) {
    // Only the four plain date types are read as Excel numbers; ISO texts and Unix timestamps keep
    // their own format even with the flag set.
    if (FExcel && (FType == idtDateTime || FType == idtDate || FType == idtTime || FType == idtDuration)) {
      return ConvertExcel(text);
    }
    switch (FType.ToInt()) {
      case idtString:
        FOut.Texts.push_back(text);
        return true;
      case idtInteger: {
        int64_t value = 0;
        if (!TryStrToInt64(text, value, FSettings.ThousandSeparator)) return false;
        FOut.Integers.push_back(value);
        return true;
      }
      case idtDouble: {
        double value = 0;
        if (!TryStrToFloatSep(text, value, FSettings.FDecimalSeparator, FSettings.ThousandSeparator)) return false;
        // Written as a positive test so that NaN, for which both comparisons are false, is
        // rejected too.
        if (!(value > -DoubleLimit && value < DoubleLimit)) return false;
        FOut.Doubles.push_back(value);
        return true;
      }
      case idtDateTime:
        return StoreDate(TryStrToDateTime(text, FDate, FSettings));
      case idtDate: {
        std::string_view datePart = text;
        // A time after the date is cut off at the first blank, so "31-12-2024 00:00" is read as
        // "31-12-2024". A date format that contains a blank itself needs the whole text.
        if (FSettings.DateFormat.find(' ') == std::string::npos) datePart = datePart.substr(0, datePart.find(' '));
        return StoreDate(TryStrToDate(datePart, FDate, FSettings));
      }
      case idtTime:
        return StoreDate(TryStrToTime(text, FDate, FSettings));
      case idtDuration: {
        double days = 0;
        if (!TryStrToDuration(text, days, FSettings)) return false;
        FOut.DateTimes.push_back(days);
        return true;
      }
      case idtCurrency: {
        double value = 0;
        if (!TryStrToFloat(std::string(text), value, FSettings)) return false;
        FOut.Doubles.push_back(value);
        return true;
      }
      case idtPercentage: {
        // The percent sign is required, and the number before it is stored as written: "12%"
        // becomes 12, not 0.12.
        if (text.empty() || text.back() != '%') return false;
        double value = 0;
        text.remove_suffix(1);
        if (!TryStrToFloatSep(text, value, FSettings.FDecimalSeparator, FSettings.ThousandSeparator)) return false;
        FOut.Doubles.push_back(value);
        return true;
      }
      case idtISODateTime:
      case idtISOTime:
      case idtISODuration:
        return StoreDate(TryIsoDateTime(text, FDate));
      case idtISODate:
        return StoreDate(TryIsoDate(text, FDate));
      case idtBoolean: {
        bool value = false;
        if (!TryStrToBool(text, value)) return false;
        FOut.Booleans.push_back(value ? 1 : 0);
        return true;
      }
      case idtUnixTimestamp: {
        int64_t seconds = 0;
        if (!TryStrToInt64(text, seconds)) return false;
        // Seconds become days after 1970-01-01, so 86400 is stored as UnixDateDelta + 1.
        FOut.DateTimes.push_back(static_cast<double>(seconds) * 1000.0 / MSecsPerDay + UnixDateDelta);
        return true;
      }
      case idtBinaryBase64:
        // The view is taken from the string at its final place in OwnedTexts. If that vector had
        // to grow, earlier strings would move and their views would dangle; the caller reserves a
        // place for each text.
        FOut.OwnedTexts.push_back(Base64Decode(std::string(text), 0));
        FOut.Texts.push_back(FOut.OwnedTexts.back());
        return true;
      default:
        throw std::runtime_error("Invalid enum value.");
    }
  }

 private:
  // The argument is evaluated before the body runs, so FDate already holds the parsed value here.
  // After a failed parse it is not stored.
  bool StoreDate(bool ok) {
    if (ok) FOut.DateTimes.push_back(FDate);
    return ok;
  }
  // The text is the TDateTime itself, a number of days since 1899-12-30.
  bool ConvertExcel(std::string_view text) {
    double value = 0;
    if (!TryStrToFloatSep(text, value, FSettings.FDecimalSeparator, FSettings.ThousandSeparator)) return false;
    // For 45000.75 a date keeps 45000, a time keeps 0.75, and the other two types keep the whole
    // number.
    if (FType == idtDate) value = std::trunc(value);
    if (FType == idtTime) value -= std::trunc(value);
    FOut.DateTimes.push_back(value);
    return true;
  }

  TInputDataType FType;
  bool FExcel;
  const TFormatSettings& FSettings;
  TConvertedValues& FOut;
  TDateTime FDate;
};

// The unique values of one store kind through the bulk hash: unique[i] for the converted value i.
template <typename T>
std::vector<T> UniqueThroughHash(const std::vector<T>& values, std::vector<int32_t>& unique) {
  // Values that strictly ascend (record numbers, times) are unique already, in the order the hash
  // would give them: no table needed.
  const auto number = [](const T& v) {
    if constexpr (std::is_same_v<T, TDateTime>) {
      return v.Val();
    } else {
      return v;
    }
  };
  // The test is strict, so a repeated value ends it and sends the run through the hash. An empty
  // or single-value run counts as ascending.
  bool ascending = true;
  for (size_t i = 1; i < values.size() && ascending; ++i) ascending = number(values[i - 1]) < number(values[i]);
  if (ascending) {
    unique.resize(values.size());
    // Each value is its own unique value here, so the mapping is simply 0, 1, 2 and so on.
    std::iota(unique.begin(), unique.end(), 0);
    return values;
  }
  THashedArray<T> hashed(static_cast<int32_t>(values.size()));
  unique.resize(values.size());
  // The vector is sized beforehand, with one entry per value. For 5, 3, 5 the first and last
  // entries name the same unique value, and the returned array holds two values.
  hashed.AddOrFindAll(values, unique);
  return hashed.TakeArray();
}

}  // namespace

TAttributeDataType DataTypeOfInputDataType(TInputDataType type) {
  // The number is checked before it serves as an index, because an enumeration value kept as a
  // number on loading may lie outside the table.
  if (type.ToInt() < 0 || type.ToInt() >= TInputDataType::Count) throw std::runtime_error("Invalid enum value.");
  return InputTypeTable()[static_cast<size_t>(type.ToInt())];
}

// Gives the input type that reads a column of the given type. Column types without a case throw
// rather than fall back to text.
TInputDataType InputDataTypeOfColumnType(TAttribType type) {
  switch (type.ToInt()) {
    case atString:
      return idtString;
    case atInteger:
      return idtInteger;
    case atDouble:
      return idtDouble;
    case atDateTime:
      return idtDateTime;
    case atDate:
      return idtDate;
    case atTime:
      return idtTime;
    case atCurrency:
      return idtCurrency;
    case atPercentage:
      return idtPercentage;
    case atISODateTime:
      return idtISODateTime;
    case atBoolean:
      return idtBoolean;
    case atDuration:
      return idtDuration;
    default:
      throw lu::exception("Invalid type.");
  }
}

TAttributeDatasourceBase::TAttributeDatasourceBase(TTable* table)
    : TAttribute(table), FAnonymizeExpression(NewAnonymizeExpression()) {}

TAttributeDatasourceBase::~TAttributeDatasourceBase() = default;

// Adds the content hash of the input column to the hash of the settings, so that new data under
// unchanged settings gives another hash. An empty base hash is passed on as it is, as mixing it
// would make it look valid.
luhash_t TAttributeDatasourceBase::CalcInputHash(const std::set<TUID>& dependencies) {
  const luhash_t base = TAttribute::CalcInputHash(dependencies);
  if (HashIsEmpty(base)) return base;
  THash128 column;
  // For a table that is not a data set the column part keeps its initial value, and the settings
  // alone make the difference.
  if (auto* dataTable = dynamic_cast<TTableDataSet*>(Table())) column = dataTable->ColumnHash(FInputDataAttribute);
  unsigned char bytes[32];
  std::memcpy(bytes, &base.FFirst, 8);
  std::memcpy(bytes + 8, &base.FSecond, 8);
  std::memcpy(bytes + 16, &column.FFirst, 8);
  std::memcpy(bytes + 24, &column.FSecond, 8);
  return HashBytes(bytes, 32);
}

void TAttributeDatasourceBase::tofromAttrCache(const TLoadSave& ToFrom, TStream* stream) {
  TAttribute::tofromAttrCache(ToFrom, stream);
  // An attribute read from the cache does not look for its column again, so the flag is stored
  // with the values; GetErrorText needs it to report a missing column. It follows the base data in
  // both directions, and moving it would break reading.
  uint8_t found = FInputColumnFound ? 1 : 0;
  ToFrom.tofromBinary8(*stream, found);
  if (ToFrom.isLoading()) FInputColumnFound = found != 0;
}

std::string TAttributeDatasourceBase::GetErrorText() const {
  // A missing column is reported only when there is no fatal error, which would otherwise be
  // hidden behind it.
  if (FFatalErrors.empty() && !FInputColumnFound) return "Column \"" + FInputDataAttribute + "\" not found in table";
  return TAttribute::GetErrorText();
}

void TAttributeDatasourceBase::CalcPictureCount() { FPictureCount = HasPasfotos() ? UniqueValueCount() : 0; }

void TAttributeDatasourceBase::Assign(const TTableItem& source, bool copyUID) {
  TAttribute::Assign(source, copyUID);
  const auto* other = dynamic_cast<const TAttributeDatasourceBase*>(&source);
  // The base part accepts any source it can handle; the fields below exist only in this family of
  // classes, so another kind of source stops here.
  LU_ASSERT_REPORT(other != nullptr, "false", __LINE__, "Please use same descendant class for procedure assign.");
  FInputDataType = other->FInputDataType;
  FInputDataAttribute = other->FInputDataAttribute;
  FNullValueInputStr = other->FNullValueInputStr;
  FTrimInput = other->FTrimInput;
  FFormatSettings.CopySettingsFrom(other->FFormatSettings, 0);
}

// Takes over what the source has in common with this attribute, so a source of another kind is
// accepted and simply supplies less. The anonymization settings are copied here and not in Assign.
void TAttributeDatasourceBase::AssignProperties(const TTableItem& source) {
  if (dynamic_cast<const TAttribute*>(&source)) TAttribute::AssignProperties(source);
  if (const auto* other = dynamic_cast<const TAttributeDatasourceBase*>(&source)) {
    FAnonymizeType = other->FAnonymizeType;
    FAnonymizePrefix = other->FAnonymizePrefix;
    FAnonymizeExpression = other->FAnonymizeExpression;
  }
}

void TAttributeDatasourceBase::SetExcelTimestamp() {
  if (FExcelTimestamp) return;
  // Values converted before the flag was set were read by other rules, so they are dropped first.
  // A second call returns early and keeps the values.
  DeInitialize("Set Excel time stamp");
  FExcelTimestamp = true;
}

// Writes the columns to choose from as JSON, sorted by name, for a front end to show beside the
// current choice.
void TAttributeDatasourceBase::WriteColumnChoice(const TLoadSave& ToFrom, const TBXMLNodePtr& node) const {
  TJSONObject choice;
  if (auto* dataTable = dynamic_cast<TTableDataSet*>(Table())) {
    std::vector<std::string> names = dataTable->ColumnNames();
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
    TJSONArray columns;
    bool matched = false;
    for (const std::string& name : names) {
      const bool isInput = CompareText(name, FInputDataAttribute) == 0;
      matched = matched || isInput;
      TJSONObject column;
      // The chosen column is listed under the stored spelling, so the identifier equals the saved
      // setting exactly. If "amount" is stored and the column is "Amount", the id is "amount" and
      // the name "Amount".
      column.Add("id", isInput ? FInputDataAttribute : name);
      column.Add("name", name);
      columns.AddObject(column);
    }
    // A stored column that the data no longer has is still listed, marked as missing, so that the
    // current choice stays visible.
    if (!matched && !FInputDataAttribute.empty()) {
      TJSONObject missing;
      missing.Add("id", FInputDataAttribute);
      missing.Add("name", FInputDataAttribute);
      missing.Add("ismissing", true);
      columns.AddObject(missing);
    }
    choice.AddArray("Attributes", columns);
  }
  if (dynamic_cast<const TTablePersistent*>(Table())) choice.Add("persistent", true);
  static_cast<void>(ToFrom);
  const TBXMLNodePtr data = node->AddChild("DataAttr");
  data->SetValue(choice.GetJSON());
  data->FType = lutJSON;
}

void TAttributeDatasourceBase::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  TAttribute::tofromXML(ToFrom, node);
  if (ToFrom.Mode() == lseSaveJson || ToFrom.Mode() == lseSaveFrontEndJson) WriteColumnChoice(ToFrom, node);
  const bool keyCallback = ToFrom.Context() && ToFrom.Context()->IdentityKeyCallback;
  // With an identity key callback the input type is left out, and the two user formats are blanked
  // further down, so neither influences the key.
  if (!keyCallback) ToFrom.tofromEnumKeepingNumber(node, FInputDataType, "InputDataType", TInputDataType(idtString));
  ToFrom.tofromStringSetting(node, FInputDataAttribute, "InputDataAttribute", "");
  ToFrom.tofromStringSetting(node, FNullValueInputStr, "NullValueInputStr", "");
  ToFrom.tofromBool(node, FTrimInput, "TrimInput", true);
  ToFrom.tofromEnumKeepingNumber(node, FAnonymizeType, "AnonymizeType", TAnonymizeType(atNotset));
  ToFrom.tofromStringSetting(node, FAnonymizePrefix, "AnonymizePrefix", "");
  ToFrom.tofromExpressionString(node, FAnonymizeExpression, "AnonymizeExpression", "value");
  ToFrom.tofromBool(node, FExcelTimestamp, "ExcelTimestamp", false);
  const TBXMLNodePtr formats = MemberChild(ToFrom, node, "FormatSettings");
  FFormatSettings.tofromXML(ToFrom, formats);
  if (keyCallback) {
    for (const char* key : {"UserShortDateFormat", "UserTimeFormat"}) {
      if (const TBXMLNodePtr child = formats->FindChild(key)) child->SetValue("");
    }
  }
  // Data from before this minor format version loses automatic detection, except for the types
  // from idtInteger to idtPercentage. GetValuesFromInputData tests the same range, and both rely
  // on the order of the enumeration.
  if (ToFrom.isLoading() && ToFrom.excludesMinor(MinorDatasourceAutoDetectKept) &&
      !(FInputDataType.ToInt() >= idtInteger && FInputDataType.ToInt() <= idtPercentage)) {
    FFormatSettings.AutoDetect = false;
  }
}

// Loads the column if there is one and settles the display settings on either path. Cancellation
// is checked before and after the expensive conversion.
void TAttributeDatasourceBase::InitializeImpl() {
  TProfileTiming profile("Initialize datasource attribute", "Setup", ptcDetailSpecificTableItemTypeCalculation, FUID);
  TTable* table = Table();
  auto* dataTable = dynamic_cast<TTableDataSet*>(table);
  TDataSetColumn* column = dataTable ? dataTable->Data().FindAttributeValues(FInputDataAttribute) : nullptr;
  FInputColumnFound = column != nullptr;
  CheckCancel();
  if (const auto* sourceTable = dynamic_cast<const TTableDatasourceCommon*>(table); sourceTable && !sourceTable->dataLoaded()) {
    // The attribute first gets a value that tells the user what to do, then the exception ends the
    // initialization, so unloaded data is not mistaken for a missing column.
    InitializeToValue(table->Name() + " has no data loaded, please refresh it.");
    throw InitializeError("No data loaded for table");
  }
  if (column) {
    profile.Next("Load values");
    Timings().Lap("Datasource attribute", "Initialize", "Before GetValuesFromInputData", "");
    GetValuesFromInputData(*column, FInputDataType);
    Timings().Lap("Datasource attribute", "Initialize", "After GetValuesFromInputData", "");
    CheckCancel();
  } else {
    // A missing column is no exception: the attribute keeps its declared type, has no unique
    // values, and each record is empty. FInputColumnFound lets GetErrorText explain it.
    SetDataType(DataTypeOfInputDataType(FInputDataType));
    PrepareUniqueValues(0);
    FUniqueValueCount = 0;
    UniqueValueOfDataRecord.SetAll(table ? table->DataCount() : 0, EmptyValueIndex);
    FinishUniqueValues(0);
  }
  const IModelSettings* application = table ? table->ModelSettings() : nullptr;
  LU_ASSERT_REPORT(table && application, "Table() && Table()->Application()", __LINE__, "");
  // The attribute's own display settings go over those of the application, which is why an
  // application is required above.
  SetComputedDisplaySettings(OverrideDisplaySettings(application->ApplicationDisplaySettings(), FDisplaySettings));
}

void TAttributeDatasourceBase::GetValuesFromInputData(TDataSetColumn& column, TInputDataType type) {
  const TMemoryMappedStrings& texts = column.Values.UniqueValues();
  const int32_t n = static_cast<int32_t>(texts.Count());
  SetDataType(DataTypeOfInputDataType(type));
  PrepareUniqueValues(0);

  if (FFormatSettings.AutoDetect && type.ToInt() >= idtInteger && type.ToInt() <= idtPercentage) {
    Log("Warning: " + (Table() ? Table()->Name() : std::string()) + "." + ListName() +
        ": autodetect formatsettings each initialization is deprecated.");
    // Detection has to come before the settings are read below, as the conversion works with that
    // copy.
    column.DetectType();
    FFormatSettings.CopySettingsFrom(column.FormatSettings, 1);
  }
  const TFormatSettings settings = FFormatSettings.GetFormatSettings();

  // M: for every distinct text of the column, the index of its converted value, or -2 / -3.
  std::vector<int32_t> textToValue(static_cast<size_t>(n), EmptyValueIndex);
  TConvertedValues converted;
  if (type == idtBinaryBase64) converted.OwnedTexts.reserve(static_cast<size_t>(n));
  TConverter converter(type, FExcelTimestamp, settings, converted);
  // Types other than text are trimmed regardless of the setting. The null test comes after
  // trimming, so a text of blanks is null when trimmed and a value when not.
  const bool trim = type != idtString || FTrimInput;
  int32_t k = 0;
  for (int32_t i = 0; i < n; ++i) {
    std::string_view text = texts.Get(static_cast<uint64_t>(i));
    if (trim) text = TrimControl(text);
    if (IsNullText(text, FNullValueInputStr)) continue;
    // k is the position of the value in its store and advances only on success; a failed text
    // takes the error index and no position.
    textToValue[static_cast<size_t>(i)] = converter.Convert(text) ? k++ : ErrorValueIndex;
  }

  // The converted values become unique through the bulk hash, then sorted: f(j) of every value j.
  std::vector<int32_t> unique;
  switch (FDataType.ToInt()) {
    case adtString: {
      THashedStringArray hashed(k);
      unique.resize(converted.Texts.size());
      hashed.AddOrFindAll(converted.Texts, unique);
      UniqueValuesString = hashed.TakeArray();
      break;
    }
    case adtInteger: {
      const std::vector<long long> values = UniqueThroughHash(converted.Integers, unique);
      UniqueValuesInt64 = TMemoryMappedFileArray<int64_t>(std::vector<int64_t>(values.begin(), values.end()));
      break;
    }
    case adtBoolean: {
      const std::vector<char> values = UniqueThroughHash(converted.Booleans, unique);
      UniqueValuesBool.assign(values.begin(), values.end());
      break;
    }
    case adtDouble:
    case adtCurrency:
    case adtPercentage:
      UniqueValuesDouble = TMemoryMappedFileArray<double>(UniqueThroughHash(converted.Doubles, unique));
      break;
    default:
      UniqueValuesDateTime = TMemoryMappedFileArray<TDateTime>(UniqueThroughHash(converted.DateTimes, unique));
      break;
  }
  // One entry per converted value is what allows the lookup below to go without a range check.
  LU_ASSERT(static_cast<int32_t>(unique.size()) == k);
  FUniqueValueCount = StoredUniqueValueCount();
  std::vector<int32_t> uniqueToSorted;
  SortUniqueValues(uniqueToSorted);
  FUniqueValueCount = StoredUniqueValueCount();
  // Take the integer texts "7", "x", " 7", "3": they first map to 0, -3, 1, 2. The hash joins both
  // sevens, sorting puts 3 before 7, and the result is 1, -3, 1, 0. Negative entries skip the
  // renumbering.
  for (int32_t& m : textToValue) {
    if (m >= 0) m = uniqueToSorted[static_cast<size_t>(unique[static_cast<size_t>(m)])];
  }

  // Every record's value index: the column's index mapped, its special indexes passed on.
  const TArrayOfValueIndexPacked& input = column.Values.FValueIndexes;
  const int32_t records = input.Length();
  UniqueValueOfDataRecord = TArrayOfValueIndexPacked();
  // The width of a packed index depends on the number of unique values, so it is set before any
  // index is written.
  UniqueValueOfDataRecord.SetBitsFor(FUniqueValueCount);
  UniqueValueOfDataRecord.SetLength(records);
  constexpr int32_t Block = 4096;
  std::vector<int32_t> block(static_cast<size_t>(std::min(records, Block)));
  // Writing in runs avoids a packed write per record: 10000 records go in runs of 4096, 4096 and
  // 1808.
  for (int32_t start = 0; start < records; start += Block) {
    const int32_t count = std::min(Block, records - start);
    for (int32_t j = 0; j < count; ++j) {
      const int32_t v = input.Get(start + j);
      // Negative indexes are the column's own special values and pass unchanged. An index beyond
      // the distinct texts becomes an error instead of reading outside the mapping.
      block[static_cast<size_t>(j)] = v < 0 ? v : v < n ? textToValue[static_cast<size_t>(v)] : ErrorValueIndex;
    }
    UniqueValueOfDataRecord.SetRun(start, block.data(), count);
  }
  // The attribute needs one index per table record, so the table's count decides; without a table
  // the column's own length is used.
  const int32_t tableRecords = Table() ? Table()->DataCount() : records;
  if (tableRecords > records) {
    for (int32_t r = records; r < tableRecords; ++r) UniqueValueOfDataRecord.Set(r, EmptyValueIndex);
  }
  UniqueValueOfDataRecord.SetLength(tableRecords);
  UniqueValueOfDataRecord.Compact();
  FinishUniqueValues(FUniqueValueCount);
}

}  // namespace DudizezAzevoz
