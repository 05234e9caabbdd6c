#pragma once

#include "UEnumerations.h"
#include "attributes/UAttribute.h"
#include "lu/enums.h"
#include "model/UExpressionString.h"
#include "model/UFormatSettingsManager.h"

#include <memory>
#include <set>
#include <string>

namespace DudizezAzevoz {

class TDataSetColumn;
class TTable;

// How the export of input data sets disguises a column.
LU_ENUM(TAnonymizeType, atNotset, atOriginal, atNULL, atShuffle, atStringPlusId, atHash, atExpressionPerValue,
        atExpressionPerTile)

// The data type an attribute gets for an input data type; an ordinal above 15 throws
// std::runtime_error "Invalid enum value.".
TAttributeDataType DataTypeOfInputDataType(TInputDataType type);
// The input data type that reads a column of the detected type; above atDuration throws "Invalid type.".
TInputDataType InputDataTypeOfColumnType(TAttribType type);

// The attribute that turns one raw column of its data-source table into typed values: every distinct
// text converted once by the input data type under the format settings, empty and designated texts
// as NULL (-2), texts that do not convert as "Error" (-3).
class TAttributeDatasourceBase : public TAttribute {
 public:
  bool FTrimInput = true;
  bool FExcelTimestamp = false;
  TAnonymizeType FAnonymizeType = atNotset;
  std::string FAnonymizePrefix;
  TExpressionString FAnonymizeExpression;
  TFormatSettingsManager FFormatSettings;
  // Whether the last initialization found the input column; kept in the attribute cache.
  bool FInputColumnFound = false;
  std::string FInputDataAttribute;
  TInputDataType FInputDataType = idtString;
  std::string FNullValueInputStr;

  explicit TAttributeDatasourceBase(TTable* table = nullptr);
  ~TAttributeDatasourceBase() override;

  bool HasSourceColumn() const override { return true; }
  void tofromAttrCache(const TLoadSave& ToFrom, TStream* stream) override;
  // "Column "<name>" not found in table" while the column is missing and nothing worse happened.
  std::string GetErrorText() const override;
  void CalcPictureCount() override;
  // From another datasource attribute only (assertion otherwise): the input settings and all format settings.
  void Assign(const TTableItem& source, bool copyUID) override;
  // The anonymisation settings, from another datasource attribute.
  void AssignProperties(const TTableItem& source) override;
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override;

  // Switches the Excel time stamps on, de-initializing when they were off.
  void SetExcelTimestamp();
  // Fills the unique values and per-record value indexes from the input column, converted by the
  // input data type; the union attribute reads its branches the same way.
  void GetValuesFromInputData(TDataSetColumn& column, TInputDataType type);

 protected:
  void InitializeImpl() override;
  // The item's input hash mixed with the hash of its input column, so that new data in the column
  // de-initializes the attribute.
  luhash_t CalcInputHash(const std::set<TUID>& dependencies) override;

 private:
  // "DataAttr": the editor's list of the table's columns, JSON save modes only.
  void WriteColumnChoice(const TLoadSave& ToFrom, const TBXMLNodePtr& node) const;
};

// The datasource attribute that the item registry makes ("AttributeDataStore").
class TAttributeDatasource : public TAttributeDatasourceBase {
 public:
  using TAttributeDatasourceBase::TAttributeDatasourceBase;
};

}  // namespace DudizezAzevoz
