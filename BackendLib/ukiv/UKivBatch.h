#pragma once

// A typed expression tree evaluated over blocks of records into number columns instead of one record
// at a time through the node holders.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace DudizezAzevoz {

// Calls f(j) for every j below m. A loop over a whole block of N has a fixed length, which the
// compiler turns into vector instructions; only a last partial block runs a loop of m.
template <size_t N, class F>
inline void ForEachOfBlock(size_t m, F&& f) {
  if (m == N) {
    for (size_t j = 0; j < N; ++j) f(j);
  } else {
    for (size_t j = 0; j < m; ++j) f(j);
  }
}

class TKiv;
class TTable;

// Covers the node kinds that plain derived columns use: integer and double attributes of the table,
// number literals, + - * and /, = and <> of an attribute with a literal (of any type: the comparison
// is done once per unique value of the attribute), and if with one guard and a default. A record
// that the tree would treat in any special way (a special value index, an integer too large for the
// holder, an integer overflow, a division by zero) is marked instead of computed, and the caller
// evaluates that record through the tree, so that every result, error and warning stays the tree's.
class TKivBatchEvaluator {
 public:
  // Records of one call of Evaluate at most.
  static constexpr size_t Block = 1024;

  // After the types are determined: an evaluator for the tree of kiv over records of table, or null
  // when a node lies outside the kinds above or the result is neither an integer nor a double.
  static std::unique_ptr<TKivBatchEvaluator> Compile(TKiv& kiv, const TTable& table);
  ~TKivBatchEvaluator();
  TKivBatchEvaluator(const TKivBatchEvaluator&) = delete;
  TKivBatchEvaluator& operator=(const TKivBatchEvaluator&) = delete;

  // True for integer results, false for doubles.
  bool IntegerResult() const { return FIntegerResult; }
  // For up to Block records: the result of records[j] in integers[j] (integer results) or doubles[j]
  // (double results), with ok[j] 1; ok[j] 0 where the record must be evaluated by the tree. True when
  // every ok[j] is 1.
  bool Evaluate(std::span<const int32_t> records, int64_t* integers, double* doubles, uint8_t* ok);
  // Evaluate without the copies: the results and flags of the records stay in the evaluator, read
  // through the three below until the next call.
  bool Evaluate(std::span<const int32_t> records);
  const int64_t* IntegerResults() const;
  const double* DoubleResults() const;
  const uint8_t* Ok() const;

  struct TStep;

 private:
  TKivBatchEvaluator();

  std::vector<TStep> FSteps;
  bool FIntegerResult = false;
  std::vector<int32_t> FValueIndexes;
  // Block ones: the flags of a step whose records are all computed.
  std::vector<uint8_t> FOnes;
};

}  // namespace DudizezAzevoz
