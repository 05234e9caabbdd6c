#pragma once

#include "UEnumerations.h"
#include "views/UTreeLevel.h"

#include <cstdint>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TKivExpression;
class TKivVar;
class TLoadSave;
class TStream;
struct TDisplaySettings;
struct TFormatSettings;

// A list of Kiv values of one type: one special code per element and the values in the one plain
// vector of that type's kind (none for special-value lists). varNone is no list type.
class TKivVarList {
 public:
  std::vector<int32_t> Codes;
  std::vector<std::string> Texts;
  std::vector<uint8_t> Booleans;
  std::vector<int64_t> Integers;
  std::vector<double> Doubles;
  std::vector<TTreeMapNodeConst> Scopes;

  explicit TKivVarList(TKivVarType type = varNone) : FVarType(type) {}

  TKivVarType VarType() const { return FVarType; }
  void SetVarType(TKivVarType type) { FVarType = type; }
  int32_t size() const { return static_cast<int32_t>(Codes.size()); }
  bool empty() const { return Codes.empty(); }

  // Empties every vector; the type stays.
  void Clear();
  // The holder must be of the list's type.
  void Push(const TKivVar& holder);
  // New elements have code -1 and the empty value of the type.
  void Resize(int32_t n);
  // Writes the element into the target through its setters; the target must be of the list's type.
  void GetAt(int32_t index, TKivVar& target, TKivExpression* node) const;
  void SetAt(int32_t index, const TKivVar& source);

  // The low 32 bits of an integer element; 0 outside the list.
  int32_t IntegerAt(int32_t index) const;
  // Lists whose type comprehends double; 0 where nothing is stored.
  double DoubleAt(int32_t index) const;
  // Lists whose type comprehends boolean; false where nothing is stored.
  bool BooleanAt(int32_t index) const;
  // A number for any element: 0 for negative codes, texts, scopes and far dates.
  double NumberAt(int32_t index) const;
  // Negative codes give the empty text; scopes the word "Scope".
  std::string TextAt(int32_t index, TFormatSettings settings) const;
  std::string DisplayTextAt(int32_t index, TDisplaySettings settings) const;

  // Every value that the expression yields at the node, with the expression's result type.
  void FillFromNode(TKivExpression* expression, TTreeMapNodeConst node);

  // The binary form of caches. Scope lists are never stored: saving or loading one throws
  // TLoadAttrCacheException, as does a damaged stream (counts that disagree, or that need more
  // bytes than are left), so that the cache entry is recomputed.
  void tofromStream(const TLoadSave& ToFrom, TStream& stream);

 private:
  void CheckIndex(int32_t index) const;
  // The standard text under format settings, the display text under display settings.
  template <class Settings>
  std::string ElementText(int32_t index, const Settings& settings) const;

  TKivVarType FVarType;
};

}  // namespace DudizezAzevoz
