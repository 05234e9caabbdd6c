// The temporary table of one inner node of a join expression.

#include "SysUtils.h"
#include "UAssert.h"
#include "data/UKivJoinOptimizer.h"
#include "data/USubJoin.h"
#include "data/UTableItemJoin.h"
#include "data/UTableJoin.h"
#include "log/ULogging.h"
#include "lu/assert_not_null.h"
#include "service/UProgressIndicator.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

// The failure of a node, carrying its collected errors as one text.
class TNodeTableError : public lu::exception {
 public:
  using lu::exception::exception;
};

std::string JoinedErrors(const std::vector<std::string>& errors) {
  std::string text;
  for (const std::string& error : errors) {
    if (!text.empty()) text += ", ";
    text += error;
  }
  return text;
}

}  // namespace

TExpressionStringSettings TVirtualTableJoin::ConditionSettings() {
  return TExpressionStringSettings(eslScalar, ertAny, TKivAvailableScopesSet::FromBits(260), genHTML);
}

namespace {

// A join attribute of a node table: the item below read through one of the node's record maps. It
// lives only as long as its node table, so it needs no stable identity and never propagates.
TTableItem* MakeNodeJoinAttribute(TVirtualTableJoin& table, TTableItem* item, TMemoryMappedFileArray<int32_t>* map) {
  auto joinItem = std::make_unique<TTableItemJoin>(&table);
  joinItem->SetUID(TUID::CreateUnique());
  // This mark makes NodeDependencyCallback look behind the attribute instead of reporting it as a
  // dependency.
  joinItem->TempAttributeFor = taParseJoinExpression;
  joinItem->OriginalAttribute.Attribute.UID = item->UID();
  // The map is borrowed: it is a member of the node table, and computing the node again refills
  // that same object, so the pointer stays good as long as the table lives.
  joinItem->FPathMap = map;
  return table.AddAttribute(std::move(joinItem), false, false);
}

}  // namespace

// Returns a reference to one static value, so assigning to it changes the maker for all node
// tables from then on. Attributes already made stay as they are.
TVirtualTableJoin::TJoinAttributeMaker& TVirtualTableJoin::JoinAttributeMaker() {
  static TJoinAttributeMaker maker = MakeNodeJoinAttribute;
  return maker;
}

TVirtualTableJoin::TJoinAttributeMaker TVirtualTableJoin::DefaultJoinAttributeMaker() { return MakeNodeJoinAttribute; }

TTable* TVirtualTableJoin::NodeTableOf(int32_t entryIndex) const {
  const TTableLookupPathEntry& entry = FJoinTable->Lookup().Entry(entryIndex);
  if (MultiDataSet == nullptr || entry.DataTable.UID.empty()) return nullptr;
  return MultiDataSet->Tables.Find(entry.DataTable.UID);
}

// Follows the parent offsets up from the leaf and records the entries passed, leaf first and this
// node's child last; this node is not in the chain. Offsets are relative: with this node at 0, a
// leaf at 4 with offset -1 leads to 3, whose offset -3 leads to 0, so the chain is 4, 3. On false
// the chain may hold a partial walk and must not be used.
bool TVirtualTableJoin::ClimbToChild(int32_t leafIndex, std::vector<int32_t>& chain) const {
  chain.clear();
  const TTableLookupInfo& info = FJoinTable->Lookup();
  if (leafIndex < 0 || leafIndex >= info.size()) return false;
  // A walk longer than the tree has met a cycle of a tree built in memory.
  int32_t c = leafIndex;
  for (int32_t steps = 0; steps <= info.size(); ++steps) {
    chain.push_back(c);
    const int32_t offset = info.Entry(c).ParentOffset;
    // An entry without a parent was reached before this node was met, so the leaf does not lie
    // below it.
    if (offset == 0) return false;
    const int32_t parent = c + offset;
    if (parent < 0 || parent >= info.size()) return false;
    if (parent == FIndexInLookup) return true;
    c = parent;
  }
  return false;
}

int32_t TVirtualTableJoin::SideOfChild(int32_t node, int32_t child) const {
  const TTableLookupPathEntry& entry = FJoinTable->Lookup().Entry(node);
  // An offset of 0 means no child on that side; without that test a node passed as its own child
  // would match. For node 2 with offsets 1 and 2, child 3 gives side 0 and child 4 gives side 1.
  if (entry.LeftOffset != 0 && child == node + entry.LeftOffset) return 0;
  if (entry.RightOffset != 0 && child == node + entry.RightOffset) return 1;
  LU_ASSERT_MSG(false, "false");
  return 0;
}

TTableItem* TVirtualTableJoin::FindOrMakeJoinAttribute(TTableItem* item, int32_t side) {
  TMemoryMappedFileArray<int32_t>* map = side == 1 ? &FRightRecords : &FLeftRecords;
  // One item can be wanted through either map, so item and map together form the key. The UID is
  // kept instead of a pointer: if the attribute has gone from the table, the search finds nothing
  // and a new one is made.
  for (const TMadeJoinAttribute& made : FMadeJoinAttributes) {
    if (made.Item != item || made.Map != map) continue;
    if (TTableItem* found = FindAttributeByUID(made.Made, loSearchCurrentTableOnly)) return found;
  }
  TJoinAttributeMaker maker = JoinAttributeMaker();
  LU_ASSERT_MSG(maker != nullptr, "JoinAttributeMaker()");
  TTableItem* made = lu::assert_not_null(maker(*this, item, map));
  FMadeJoinAttributes.push_back({item, map, made->UID()});
  return made;
}

// Wraps the original once for each node table between its leaf and this node. For the chain 4, 3
// under node 0, table 3 gets an attribute over the original, and throughThis adds one in table 0
// over that. The leaf must lie below this node and its table must hold the original; otherwise the
// asserts fail.
TTableItem* TVirtualTableJoin::ItemAlongPath(TTableItem* original, int32_t leafIndex, bool throughThis, int32_t& side) {
  LU_ASSERT(FJoinTable != nullptr && original != nullptr);
  std::vector<int32_t> chain;
  if (!ClimbToChild(leafIndex, chain)) LU_ASSERT_MSG(false, "false");
  const int32_t child = chain.back();
  side = SideOfChild(FIndexInLookup, child);
  // The leaf's own table holds the original; each node table above it reads the item below through
  // the map of the side it came from, deepest first.
  TTable* leafTable = NodeTableOf(chain.front());
  LU_ASSERT_MSG(leafTable != nullptr, "table");
  LU_ASSERT_MSG(leafTable->FindAttributeByUID(original->UID(), loSearchCurrentTableOnly) == original,
                "table->GetAttributeByUID(OrigAttr->UID(), loSearchCurrentTableOnly) == OrigAttr");
  TTableItem* item = original;
  for (size_t k = 1; k < chain.size(); ++k) {
    auto* node = dynamic_cast<TVirtualTableJoin*>(NodeTableOf(chain[k]));
    LU_ASSERT_MSG(node != nullptr, "table");
    item = node->FindOrMakeJoinAttribute(item, SideOfChild(chain[k], chain[k - 1]));
  }
  if (throughThis) item = FindOrMakeJoinAttribute(item, side);
  return item;
}

// The result belongs to the child table and is read by the child's record numbers, so it does not
// depend on this node's own maps.
TTableItem* TVirtualTableJoin::GetChildItem(TTableItem* original, int32_t leafIndex, int32_t& side) {
  return ItemAlongPath(original, leafIndex, false, side);
}

// The result belongs to this table and is read by this table's record numbers, through the map of
// the leaf's side.
TTableItem* TVirtualTableJoin::GetJoinAttribute(TTableItem* original, int32_t leafIndex) {
  int32_t side = 0;
  return ItemAlongPath(original, leafIndex, true, side);
}

TTableItem* TVirtualTableJoin::ChildItemForReference(TTableItem* attribute, int32_t pathIndex, TJoinDirection& side) {
  side = jdUnknown;
  std::vector<int32_t> chain;
  // The cases that ItemAlongPath would assert on are sorted out first: a null attribute, a path
  // not below this node, or an attribute the leaf table does not hold comes back unchanged with
  // jdUnknown.
  if (attribute == nullptr || !ClimbToChild(pathIndex, chain)) return attribute;
  const TTable* leafTable = NodeTableOf(chain.front());
  if (leafTable == nullptr || leafTable->FindAttributeByUID(attribute->UID(), loSearchCurrentTableOnly) != attribute)
    return attribute;
  int32_t childSide = 0;
  TTableItem* item = GetChildItem(attribute, pathIndex, childSide);
  side = childSide == 0 ? jdLeft : jdRight;
  return item;
}

TDependencyCallback TVirtualTableJoin::NodeDependencyCallback() {
  const TDependencyCallback own = RegisterDependencyCallback();
  // The callback captures this table, so it must not be called after the table is gone.
  return TDependencyCallback([this, own](TUID uid) {
    // Temporary items stand for the real attributes behind them, however deep: those are the
    // dependencies. The walk keeps its own stack and visits each item once.
    std::vector<TUID> stack{uid};
    std::set<TUID> seen;
    while (!stack.empty()) {
      const TUID current = stack.back();
      stack.pop_back();
      // Lets the walk end even when temporary items refer to each other in a circle.
      if (!seen.insert(current).second) continue;
      TTableItem* item = MultiDataSet->GetAttributeByUIDNoCreate(current);
      LU_ASSERT_MSG(item != nullptr, "Object is nullptr");
      // A real attribute ends its branch: it is reported, and its own dependencies are not
      // followed.
      if (item->TempAttributeFor == taNone) {
        own(current);
        continue;
      }
      if (!item->Initialized()) item->Initialize();
      const std::set<TUID> dependencies = item->Dependencies();
      // Pushed backwards so that the stack yields them in the set's order: of A and B, B is pushed
      // first and A is taken first.
      for (auto it = dependencies.rbegin(); it != dependencies.rend(); ++it) stack.push_back(*it);
    }
  });
}

void TVirtualTableJoin::DoInitializeTable(TReloadOption option) {
  TTable::DoInitializeTable(option);
  if (FJoinTable == nullptr) return;
  // Old results are cleared before any work, so a node that fails early does not keep the maps of
  // an earlier run.
  FRecordCount = 0;
  FErrors.clear();
  FLeftRecords.SetLength(0);
  FRightRecords.SetLength(0);
  const TTableLookupPathEntry& entry = FJoinTable->Lookup().Entry(FIndexInLookup);
  TTable* left = entry.LeftOffset != 0 ? NodeTableOf(FIndexInLookup + entry.LeftOffset) : nullptr;
  TTable* right = entry.RightOffset != 0 ? NodeTableOf(FIndexInLookup + entry.RightOffset) : nullptr;
  const TDependencyCallback callback = NodeDependencyCallback();
  TSubJoinStop stop = TSubJoinStop::None;

  const auto compile = [&](TExprOptions options) {
    const std::vector<TTable*> tables{this};
    // The join's records are stored in its cache: a condition's texts follow no user's format settings.
    return std::make_unique<TKivJoinOptimizer>(FCondition, &StandardFormatSettings, MultiDataSet, &tables, nullptr,
                                               options);
  };
  // What the condition refers to, through the node's callback: real attributes directly, temporary ones
  // by the real attributes behind them.
  const auto reportDependencies = [&](const TKivJoinOptimizer& condition) {
    if (condition.Errors.empty()) condition.ReportDependencies(callback);
  };
  // Called after the sub-join, so messages added while it ran are collected too. Any message
  // counts as an error, since a non-empty FErrors fails the node at the end.
  const auto takeMessages = [&](const TKivJoinOptimizer& condition) {
    for (const TKivMessage& message : condition.GetMessages()) FErrors.push_back(message.Text);
  };

  switch (FJoinType.ToInt()) {
    // These two types read the left child alone and leave the right map empty.
    case jtWhere:
    case jtOrderBy: {
      const auto condition = compile(TExprOptions());
      reportDependencies(*condition);
      if (condition->Errors.empty()) {
        const TSubJoinOutcome outcome = FJoinType == jtWhere
                                            ? SubJoinWhere(left, *condition, FLeftRecords, FErrors, callback)
                                            : SubJoinOrderBy(left, *condition, FLeftRecords, FErrors, callback);
        FRecordCount = outcome.RecordCount;
      }
      takeMessages(*condition);
      break;
    }
    case jtUnion: {
      LU_ASSERT_REPORT(left != nullptr && right != nullptr, "LeftTable && RightTable", __LINE__,
                       "union must be of 2 tables");
      // A side may be a source table that changed since; one that fails fails the union.
      for (TTable* side : {left, right}) side->Initialize();
      const int32_t nL = left->DataCount();
      const int32_t nR = right->DataCount();
      FRecordCount = nL + nR;
      // Left rows come first, then right rows, and -2 fills the places where a side has no row.
      // With 2 left and 3 right rows the left map is 0, 1, -2, -2, -2 and the right map -2, -2, 0,
      // 1, 2.
      std::vector<int32_t> leftMap(static_cast<size_t>(FRecordCount), -2);
      std::vector<int32_t> rightMap(static_cast<size_t>(FRecordCount), -2);
      for (int32_t i = 0; i < nL; ++i) leftMap[static_cast<size_t>(i)] = i;
      for (int32_t j = 0; j < nR; ++j) rightMap[static_cast<size_t>(nL + j)] = j;
      FLeftRecords = TMemoryMappedFileArray<int32_t>(std::move(leftMap));
      FRightRecords = TMemoryMappedFileArray<int32_t>(std::move(rightMap));
      break;
    }
    case jtInnerJoin:
    case jtRightOuterJoin:
    case jtLeftOuterJoin:
    case jtFullOuterJoin: {
      TExprOptions options;
      options.Include(eoUseFixedRecords);
      const auto condition = compile(options);
      // Runs before the errors are tested again, so a condition that fails here reports no
      // dependencies and starts no join.
      if (condition->Errors.empty()) condition->Analyze();
      reportDependencies(*condition);
      if (condition->Errors.empty()) {
        TSubJoinInput input;
        input.Left = left;
        input.Right = right;
        input.Condition = condition.get();
        input.Kind = FJoinType;
        input.JoinTableName = FJoinTable->FName;
        input.MaxRowCount = FJoinTable->FMaxRowCount;
        const TSubJoinOutcome outcome = SubJoinTables(input, FLeftRecords, FRightRecords, FErrors, callback);
        FRecordCount = outcome.RecordCount;
        stop = outcome.Stop;
      }
      takeMessages(*condition);
      break;
    }
    default:
      break;
  }

  // A global table must end with one record. If a filter left 5, 7 in the left map and nothing in
  // the right one, they become 5 and -2; the -2 is written because the empty map had no entry to
  // keep.
  if (FRecordCount != 1 && FMayBeGlobal) {
    Log("Error: " + FName + ": Marked table as 'global' but recordcount == " + std::to_string(FRecordCount) + ".");
    FRecordCount = 1;
    for (TMemoryMappedFileArray<int32_t>* map : {&FLeftRecords, &FRightRecords}) {
      const bool hadOne = !map->empty();
      map->SetLength(1);
      if (!hadOne) map->WritableData()[0] = -2;
    }
  }
  // A cancelled node is no result: its initialization fails as cancelled, and the next use computes it.
  if (stop == TSubJoinStop::Cancelled) throw QueryCanceledException();
  if (!FErrors.empty()) throw TNodeTableError(JoinedErrors(FErrors));
}

}  // namespace DudizezAzevoz
