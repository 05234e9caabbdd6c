#pragma once

// The algorithms that fill one inner node of a join expression from the tables of its children: the
// where filter, the orderby sort and the two-table joins with their nested-loop and hashed searches.

#include "data/UKivJoinOptimizer.h"
#include "storage/arrays/UMemoryMappedFile.h"
#include "ukiv/UKivJoin.h"

#include <cstdint>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TTable;
struct TDependencyCallback;

// One child table of a join node and, per record, whether it takes part (side filters) and whether it
// is part of a joined pair.
struct TJoinSide {
  // May be absent.
  TTable* Table = nullptr;
  std::vector<uint8_t> Active;
  // Empty unless the side's unmatched records become outer records.
  std::vector<uint8_t> Matched;
};

// Why a pair search ended before its end.
enum class TSubJoinStop { None, Cancelled, Limit, OutOfMemory };

// What a node computation gives besides its maps.
struct TSubJoinOutcome {
  int32_t RecordCount = 0;
  TSubJoinStop Stop = TSubJoinStop::None;
};

// A number of the limit messages: decimal with "." between groups of three digits.
std::string LimitNumberText(int64_t value);

// The records of left whose value of the condition is true, in ascending order. A condition that is not
// boolean appends its error text to errors and keeps nothing; a missing (NaN) value is not true.
TSubJoinOutcome SubJoinWhere(TTable* left, TKivJoinOptimizer& condition, TMemoryMappedFileArray<int32_t>& leftRecords,
                             std::vector<std::string>& errors, const TDependencyCallback& callback);
// All records of left, ordered by the sort position of the condition's sortedindex, ties in record order.
// A sort expression that is not an integer appends its error text and keeps nothing.
TSubJoinOutcome SubJoinOrderBy(TTable* left, TKivJoinOptimizer& condition, TMemoryMappedFileArray<int32_t>& leftRecords,
                               std::vector<std::string>& errors, const TDependencyCallback& callback);

// A join node of kind jtInnerJoin to jtFullOuterJoin over an analysed condition.
struct TSubJoinInput {
  TTable* Left = nullptr;
  TTable* Right = nullptr;
  TKivJoinOptimizer* Condition = nullptr;
  TJoinType Kind = jtInnerJoin;
  std::string JoinTableName;
  // The record-count limit M of the join table.
  int32_t MaxRowCount = 100000000;
};

// Pairs of left and right records (ascending left, then ascending right) for which the condition
// holds, then for outer kinds the unmatched right records (-1 on the left) and the unmatched left
// records (-1 on the right). More than 2 * M pairs, a cancel or running out of memory stop the node
// with 0 records and empty maps; the limit and memory stops add their texts to errors and to the
// condition's messages respectively. At least M records log a warning.
TSubJoinOutcome SubJoinTables(const TSubJoinInput& input, TMemoryMappedFileArray<int32_t>& leftRecords,
                              TMemoryMappedFileArray<int32_t>& rightRecords, std::vector<std::string>& errors,
                              const TDependencyCallback& callback);

// Appends a pair that fails to find memory after this many successful appends; -1 never. For tests.
extern int64_t SubJoinFailAppendAfter;

}  // namespace DudizezAzevoz
