#pragma once

// The hidden actions that sort a chart by a clicked header, kept in the application's global table
// under fixed identifiers.

#include "views/UTreeSortHeaders.h"

#include <string>
#include <utility>

namespace DudizezAzevoz {

class TMultiDataSet;
class TTableItemAction;
struct TUID;

// The "False" and "True" actions of one header expression, made on first use; their UIDs follow from
// base alone, so they are the same in every application. An item of such a UID that is no action is
// the assertion "invalid cast: wrong type or null".
std::pair<TTableItemAction*, TTableItemAction*> GetAutoSortActions(TMultiDataSet& dataSet, const TUID& base,
                                                                   const std::string& expression);

// The three pairs of the data set's application.
class TAutoSortActions : public ISortActions {
 public:
  explicit TAutoSortActions(TMultiDataSet& dataSet) : FDataSet(dataSet) {}
  std::array<TSortActionPair, 3> SortActionPairs() override;

 private:
  TMultiDataSet& FDataSet;
};

// The header expressions of the three pairs, in their order.
inline constexpr const char* SizeOrAttributeHeaderExpression =
    "listtojson(if(overlayname = 'Size header', ['Size'], ['UID',OverlayUID,LevelAttributeUID]))";
inline constexpr const char* CategoryValueHeaderExpression =
    "listtojson(['VAL',OverlayUID,LevelAttributeUID,categoryname])";
inline constexpr const char* PairedLabelHeaderExpression = "listtojson(['OVL',OverlayUID])";

}  // namespace DudizezAzevoz
