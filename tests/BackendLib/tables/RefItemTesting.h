#pragma once

// A test item holding one reference of each kind and an expression, for the passes that find and replace
// references.

#include "TableTesting.h"
#include "model/UExpressionString.h"
#include "storage/document/UStreamLoadSave.h"
#include "uid/UUIDAndName.h"

#include <string>

namespace table_test {

using namespace DudizezAzevoz;

// An item that stores one reference of each kind and an expression, as the designer's items do.
struct TRefItem : TTestItem {
  TTableItemRef Attr;
  TControlRef Control;
  TTableRef TableRef;
  TExpressionString Expr{TExpressionStringSettings(eslScalar, ertAny, {}, genNoHTML), ""};

  using TTestItem::TTestItem;
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override {
    TTestItem::tofromXML(ToFrom, node);
    ToFrom.tofromAttributeRefNode(node, Attr, "Attr");
    ToFrom.tofromControlRefNode(node, Control, "Control");
    ToFrom.tofromTableRefNode(node, TableRef, "TableRef");
    ToFrom.tofromExpression(node->GetOrAddChild("Expr"), Expr, "Expr");
  }
};

// The marked form of a reference inside an expression text: the character 27, the letter, the UID text,
// and the same marker again.
inline std::string Marked(char letter, const TUID& uid) {
  const std::string marker{char(27), letter};
  return marker + uid.ToString() + marker;
}

}  // namespace table_test
