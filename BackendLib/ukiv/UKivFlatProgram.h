#pragma once

// A compiled expression's tree of plain shapes (numeric column reads, constants, arithmetic,
// comparisons, if and case) as one flat list of steps over a small array of values, so that a
// record is evaluated without the virtual call and the holder dispatch of every node.

#include "views/UTreeLevel.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TKiv;
class TKivExpression;

// Made once per typing from the typed tree; answers a record only where every value it meets is an
// ordinary value. Anything else (a special code, a zero divisor, an overflow, a read the column
// stores cannot answer) gives up, and the caller walks the tree, which gives the record's values and
// errors as always: every step reads the node's inputs only, so walking after giving up is the same
// as walking alone.
class TKivFlatProgram {
 public:
  // The program for the owner's typed root; null when any node of the tree lies outside the shapes.
  static std::unique_ptr<TKivFlatProgram> Compile(TKiv& owner);

  // Writes the root's result and the owner's result for the node as the tree walk would; false
  // (nothing written) where it gives up.
  bool Run(TTreeMapNodeConst node);

  // One value: which field is read follows from the step that wrote it.
  struct TValue {
    int64_t Integer = 0;
    double Double = 0;
    const std::string* Text = nullptr;
    int32_t Code = 0;
    bool Boolean = false;
  };
  enum class TOp : uint8_t;
  enum class TKind : uint8_t;
  enum class TCompare : uint8_t;
  struct TStep;
  struct TColumnRead;

  ~TKivFlatProgram();
  TKivFlatProgram(const TKivFlatProgram&) = delete;
  TKivFlatProgram& operator=(const TKivFlatProgram&) = delete;

 private:
  TKivFlatProgram();
  class TCompiler;

  // The result into the root's holder and the owner's, which have the result's kind.
  void WriteResult(const TValue& value);

  std::vector<TStep> FSteps;
  std::vector<TValue> FValues;
  std::vector<TColumnRead> FColumns;
  int32_t FResult = -1;
  TKind FResultKind{};
  TKivExpression* FRoot = nullptr;
  TKiv* FOwner = nullptr;
};

}  // namespace DudizezAzevoz
