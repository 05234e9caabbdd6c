// Carrying an expression of one table over to another: only join items ask for it, and it reads the
// expression's references through the expression language.

#include "UAssert.h"
#include "model/ULoadSaveContext.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKivTokens.h"
#include "ukiv/UKivUtil.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace DudizezAzevoz {

namespace {

constexpr char AttributeMarker[] = {KivEscape, 'A', 0};

// Every attribute reference whose UID text has an entry is re-pointed, at each place it occurs: a
// reference left behind would name an item of the other table. One pass, so a replacement is never
// replaced again.
std::string ReplaceAttributeReferences(const std::string& text,
                                       const std::unordered_map<std::string, std::string>& replacements) {
  const std::string_view marker = AttributeMarker;
  std::string result;
  size_t copied = 0;
  for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, copied)) {
    const size_t close = text.find(marker, at + marker.size());
    if (close == std::string::npos) break;
    const auto entry = replacements.find(text.substr(at + marker.size(), close - at - marker.size()));
    if (entry != replacements.end()) {
      result.append(text, copied, at - copied).append(marker).append(entry->second).append(marker);
    } else {
      result.append(text, copied, close + marker.size() - copied);
    }
    copied = close + marker.size();
  }
  return result.append(text, copied);
}

}  // namespace

TExpressionString TTableItem::MatchingExpression(TExpressionString expression, TTableItem* source) {
  LU_ASSERT(source);
  TTable* sourceTable = source->Table();
  if (Table() == sourceTable) return expression;
  TMultiDataSet* dataSet = sourceTable ? sourceTable->MultiDataSet : nullptr;

  std::unordered_map<std::string, std::string> replacements;
  TLoadSaveContext context;
  context.Kind = rtListUsed;
  context.DataSet = dataSet;
  context.CurrentTable = sourceTable;
  context.OnUse = [&](const TUID& uid, std::string&, TListUsedType kind, const std::string&, TLoadSaveContext*) {
    if (kind != ltAttribute || uid.empty() || replacements.contains(uid.ToString())) return;
    TTableItem* found = dataSet ? dataSet->GetAttributeByUID(uid) : nullptr;
    const bool carried = found && (found->Table() == sourceTable || uid == TUID::BrokenReference() ||
                                   (found->Table() && found->Table()->IsGlobal()));
    if (!carried)
      throw convert_action_error(LogName() + ": Original attribute " + (found ? found->LogName() : "<Unknown>") +
                                 " not found!");
    if (found->Table() && found->Table()->IsGlobal()) return;
    TTableItem* counterpart = MatchItemInTable(found, 0);
    if (!counterpart)
      throw convert_action_error(LogName() + ": No join table item found for '" + found->LogName() +
                                 "' in join table '" + (Table() ? Table()->Name() : std::string()) + "'");
    replacements.emplace(found->UID().ToString(), counterpart->UID().ToString());
  };
  ListExpressionUses(expression, context, "");

  if (!replacements.empty()) expression.SetText(ReplaceAttributeReferences(expression.Text(), replacements));
  return expression;
}

}  // namespace DudizezAzevoz
