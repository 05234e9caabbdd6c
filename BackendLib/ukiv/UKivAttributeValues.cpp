#include "SysUtils.h"
#include "UAssert.h"
#include "attributes/UAttribute.h"
#include "tableitems/UTableItem.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivVar.h"

namespace DudizezAzevoz {

namespace {

// Values are read from attributes; any other item here is a broken invariant of the caller.
const TAttribute& AttributeOf(const TTableItem* item) {
  const auto* attribute = dynamic_cast<const TAttribute*>(item);
  LU_ASSERT_MSG(attribute, "values of a table item that is not an attribute");
  return *attribute;
}

}  // namespace

void TKivExpression::MakeResultForAttribute(const TTableItem* attribute) {
  SetResult(CreateVarForDataType(AttributeOf(attribute).DataType()));
}

void TKivExpression::SetResultFromAttributeValue(TKivVar* holder, const TTableItem* attribute, int32_t valueIndex) {
  if (attribute == nullptr) {
    holder->Code = KivCodeNull;
    return;
  }
  holder->Code = valueIndex;
  const TAttribute& values = AttributeOf(attribute);
  switch (values.DataType()) {
    case adtString: {
      std::string text = EscapeForOutput(values.ValueToString(valueIndex, StandardFormatSettings, false));
      holder->SetStringMove(text, this);
      break;
    }
    case adtInteger:
      holder->SetNumber(values.NumericValue(valueIndex), this);
      break;
    case adtDouble:
      holder->SetDouble(values.NumericValue(valueIndex), this);
      break;
    case adtDateTime:
      holder->SetDateTime(values.NumericValue(valueIndex), this);
      break;
    case adtDate:
      holder->SetDate(values.NumericValue(valueIndex), this);
      break;
    case adtTime:
      holder->SetTime(values.NumericValue(valueIndex), this);
      break;
    case adtDuration:
      holder->SetDuration(values.NumericValue(valueIndex), this);
      break;
    case adtCurrency:
      holder->SetCurrency(values.NumericValue(valueIndex), this);
      break;
    case adtPercentage:
      holder->SetPercentage(values.NumericValue(valueIndex), this);
      break;
    // NaN is not 0, so it counts as true.
    case adtBoolean:
      holder->SetBoolean(values.NumericValue(valueIndex) != 0, this);
      break;
    case adtSpecialValue:
      break;
    default:
      LU_ASSERT(false);
  }
}

void TKivExpression::SetResultFromAttributeAtNode(TKivVar* holder, const TTableItem* attribute, TTreeMapNodeConst& node,
                                                  TJoinDirection scopeKind, bool codeOnly) {
  const int32_t record = FixedRecordOf(attribute, scopeKind);
  int32_t valueIndex = 0;
  if (record == -3) {
    if (node.TreeLevel != nullptr && !node.TreeLevel->HasLowerLevel) {
      valueIndex = attribute->ValueIndexOfRecord(node.TreeLevel->Records[static_cast<size_t>(node.NodeIndex)]);
    } else {
      TTreeMapNodeConst current = node;
      while (current.TreeLevel != nullptr && current.TreeLevel->GroupingAttribute != attribute) {
        current = current.TreeLevel->ParentOf(current.NodeIndex);
      }
      if (current == NullNode) {
        holder->Clear();
        holder->Code = KivCodeNull;
        return;
      }
      LU_ASSERT_MSG(current.TreeLevel, "non-nilNode must have TreeLevel");
      node = current;
      valueIndex = current.TreeLevel->ValueIndexes[static_cast<size_t>(current.NodeIndex)];
    }
  } else {
    valueIndex = attribute->ValueIndexOfRecord(record);
  }
  holder->Code = valueIndex;
  if (valueIndex < 0) {
    holder->Clear();
  } else if (!codeOnly) {
    SetResultFromAttributeValue(holder, attribute, valueIndex);
  }
}

}  // namespace DudizezAzevoz
