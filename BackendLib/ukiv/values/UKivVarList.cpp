/*
 * Stores a sequence of Kiv values of one type as parallel vectors: Codes has one entry per
 * element, and one further vector, picked by the type, has the values at the same positions. Push,
 * SetAt and FillFromNode bring values in from holders; GetAt and the text and number readers bring
 * them out. Because size() counts Codes alone, every change has to keep the value vector at the
 * same length. tofromStream writes and reads the same vectors as a cache entry and turns damaged
 * input into a TLoadAttrCacheException.
 */
#include "ukiv/values/UKivVarList.h"

#include "UAssert.h"
#include "UExceptions.h"
#include "UStreams.h"
#include "model/UDisplaySettings.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItem.h"
#include "ukiv/UKiv.h"
#include "ukiv/values/UKivVar.h"

#include <bit>
#include <cmath>
#include <limits>
#include <type_traits>

namespace DudizezAzevoz {

namespace {

// Which value vector a list type uses.
enum class TKind { Bool, Double, String, Int, Scope, Special, None };

// Seven types share the Double kind, so dates, times, durations, currencies and percentages all
// live in Doubles. A type not named here, varNone among them, gives None; ElementKind reports that
// case for operations that need a kind.
TKind KindOf(TKivVarType type) {
  switch (type.ToInt()) {
    case varBool:
      return TKind::Bool;
    case varDouble:
    case varDate:
    case varDateTime:
    case varDuration:
    case varTime:
    case varCurrency:
    case varPercentage:
      return TKind::Double;
    case varString:
      return TKind::String;
    case varInt:
      return TKind::Int;
    case varScope:
      return TKind::Scope;
    case varSpecialValue:
      return TKind::Special;
    default:
      return TKind::None;
  }
}

// The kind of a list type that an element operation switches on.
TKind ElementKind(TKivVarType type) {
  const TKind kind = KindOf(type);
  LU_ASSERT_REPORT(kind != TKind::None, "type.val() != varNone", __LINE__, "Wrong type duplicated");
  return kind;
}

const TKivVar_Double& AsDoubleHolder(const TKivVar& holder) { return static_cast<const TKivVar_Double&>(holder); }

// NaN fails the comparison as well, so NumberAt gives 0 for a date or time that is not a number.
bool Showable(double value) { return std::abs(value) <= 4294967295.0; }

// A damaged cache entry: the reader recomputes it.
[[noreturn]] void Refuse(const std::string& reason) {
  std::string message = "Damaged value list in cache: ";
  message += reason;
  throw TLoadAttrCacheException(message);
}

// The bytes after the stream's position; -1 for streams that cannot tell.
int64_t BytesLeft(TStream& stream) {
  // A stream without a known size is a normal case here: the -1 makes ReadCount and the check of
  // text lengths skip their limits, and the stream's own read errors take their place.
  try {
    return stream.GetSize() - stream.Position();
  } catch (const lu::exception&) {
    return -1;
  } catch (const StreamNoSizeError&) {
    return -1;
  } catch (const FileError&) {
    return -1;
  }
}

// Reads a count that n-byte elements must fit into the bytes left, and that must equal the number
// of codes when one is given.
int32_t ReadCount(const TLoadSave& ToFrom, TStream& stream, int64_t elementBytes, int32_t expected) {
  int32_t count = 0;
  ToFrom.tofromBinary32(stream, count);
  if (count < 0) Refuse("negative count " + std::to_string(count));
  if (expected >= 0 && count != expected)
    Refuse(std::to_string(count) + " values for " + std::to_string(expected) + " codes");
  const int64_t left = BytesLeft(stream);
  // The product is formed in 64 bits, since a count near 2^31 times 8 would overflow 32. With 100
  // bytes left, 1000 doubles need 8000 and are refused before the vector grows.
  if (left >= 0 && static_cast<int64_t>(count) * elementBytes > left)
    Refuse("count " + std::to_string(count) + " beyond the end of the stream");
  return count;
}

template <class T>
void WritePlain(TStream& stream, const std::vector<T>& values) {
  static_assert(std::endian::native == std::endian::little, "the stream form is little-endian");
  if (!values.empty()) stream.WriteBuffer(values.data(), values.size() * sizeof(T));
}

// Reads count elements; a stream without a size is read in bounded steps, so that a damaged count
// ends with the stream's read error instead of a huge allocation.
template <class T>
void ReadPlain(TStream& stream, std::vector<T>& values, int32_t count) {
  constexpr size_t Step = 65536;
  values.clear();
  const auto total = static_cast<size_t>(count);
  // The vector grows just one step ahead of the data: 150000 elements come in pieces of 65536,
  // 65536 and 18928, and a failing read stops the growth there.
  while (values.size() < total) {
    const size_t at = values.size();
    const size_t n = std::min(Step, total - at);
    values.resize(at + n);
    stream.ReadBuffer(values.data() + at, n * sizeof(T));
  }
}

}  // namespace

void TKivVarList::Clear() {
  Codes.clear();
  Texts.clear();
  Booleans.clear();
  Integers.clear();
  Doubles.clear();
  Scopes.clear();
}

void TKivVarList::CheckIndex(int32_t index) const {
  LU_ASSERT_REPORT(index >= 0 && index < size(), "Index >= 0 && Index < size()", __LINE__, "");
}

void TKivVarList::Push(const TKivVar& holder) {
  // The downcasts below are unchecked and rest on this comparison of the types.
  LU_ASSERT_REPORT(holder.Type == FVarType, "Value->varType == varType", __LINE__, "");
  switch (ElementKind(FVarType)) {
    case TKind::Bool:
      Booleans.push_back(static_cast<const TKivVar_Boolean&>(holder).Value ? 1 : 0);
      break;
    case TKind::Double:
      Doubles.push_back(AsDoubleHolder(holder).Value);
      break;
    case TKind::String:
      // A negative code marks an element without a text, so whatever the holder still contains is
      // dropped, and an empty text keeps Texts in step with Codes.
      Texts.push_back(holder.Code < 0 ? std::string() : static_cast<const TKivVar_String&>(holder).Value);
      break;
    case TKind::Int:
      Integers.push_back(static_cast<const TKivVar_Integer&>(holder).Value);
      break;
    case TKind::Scope:
      Scopes.push_back(holder.Code == KivCodeNull ? NullNode : static_cast<const TKivVar_Scope&>(holder).Value);
      break;
    case TKind::Special:
    case TKind::None:
      break;
  }
  // A special value consists of its code alone, so this is all that is stored for it. For the
  // other kinds size() grows only after the value is in place.
  Codes.push_back(holder.Code);
}

void TKivVarList::Resize(int32_t n) {
  LU_ASSERT(n >= 0);
  const auto count = static_cast<size_t>(n);
  // Growing from 2 to 5 gives elements 2 to 4 this code and the default value added below;
  // shrinking cuts both vectors at the same place.
  Codes.resize(count, KivCodeUnknown);
  switch (ElementKind(FVarType)) {
    case TKind::Bool:
      Booleans.resize(count, 0);
      break;
    case TKind::Double:
      Doubles.resize(count, 0.0);
      break;
    case TKind::String:
      Texts.resize(count);
      break;
    case TKind::Int:
      Integers.resize(count, 0);
      break;
    case TKind::Scope:
      Scopes.resize(count, NullNode);
      break;
    case TKind::Special:
    case TKind::None:
      break;
  }
}

void TKivVarList::GetAt(int32_t index, TKivVar& target, TKivExpression* node) const {
  CheckIndex(index);
  LU_ASSERT_REPORT(target.Type == FVarType, "Target->varType == varType", __LINE__, "");
  const auto i = static_cast<size_t>(index);
  // The code goes in before the setter runs, so the setter has the last word: SetString of the
  // text holder leaves the code as it is, while SetScope of the scope holder sets it anew from the
  // node.
  target.Code = Codes[i];
  switch (ElementKind(FVarType)) {
    case TKind::Bool:
      target.SetBoolean(Booleans[i] != 0, node);
      break;
    case TKind::Double:
      target.SetDouble(Doubles[i], node);
      break;
    case TKind::String:
      target.SetString(Texts[i], node);
      break;
    case TKind::Int:
      target.SetInteger(Integers[i], node);
      break;
    case TKind::Scope:
      target.SetScope(Scopes[i], node);
      break;
    case TKind::Special:
    case TKind::None:
      break;
  }
}

void TKivVarList::SetAt(int32_t index, const TKivVar& source) {
  CheckIndex(index);
  LU_ASSERT_REPORT(source.Type == FVarType, "source->varType == varType", __LINE__, "");
  const auto i = static_cast<size_t>(index);
  Codes[i] = source.Code;
  switch (ElementKind(FVarType)) {
    case TKind::Bool:
      Booleans[i] = static_cast<const TKivVar_Boolean&>(source).Value ? 1 : 0;
      break;
    case TKind::Double:
      Doubles[i] = AsDoubleHolder(source).Value;
      break;
    case TKind::String:
      Texts[i] = source.Code < 0 ? std::string() : static_cast<const TKivVar_String&>(source).Value;
      break;
    case TKind::Int:
      Integers[i] = static_cast<const TKivVar_Integer&>(source).Value;
      break;
    case TKind::Scope:
      Scopes[i] = source.Code == KivCodeNull ? NullNode : static_cast<const TKivVar_Scope&>(source).Value;
      break;
    case TKind::Special:
    case TKind::None:
      break;
  }
}

int32_t TKivVarList::IntegerAt(int32_t index) const {
  LU_ASSERT_REPORT(FVarType == varInt, "VarType() == varInt", __LINE__, "");
  if (index < 0 || static_cast<size_t>(index) >= Integers.size()) return 0;
  // The casts cut off the upper half: 4294967301, which is 2^32 + 5, gives 5, and 2147483648 gives
  // -2147483648.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(Integers[static_cast<size_t>(index)])));
}

double TKivVarList::DoubleAt(int32_t index) const {
  LU_ASSERT_REPORT((TypeComprehendsTypes(FVarType) & (1u << varDouble)) != 0,
                   "TypeComprehendsTypes(VarType()) & varDouble", __LINE__, "");
  // The bounds are those of Doubles, not of size(): a list whose type passes the test above but
  // keeps its values in another vector has Doubles empty and gives 0.
  if (index < 0 || static_cast<size_t>(index) >= Doubles.size()) return 0;
  return Doubles[static_cast<size_t>(index)];
}

bool TKivVarList::BooleanAt(int32_t index) const {
  LU_ASSERT_REPORT((TypeComprehendsTypes(FVarType) & (1u << varBool)) != 0, "TypeComprehendsTypes(VarType()) & varBool",
                   __LINE__, "");
  if (index < 0 || static_cast<size_t>(index) >= Booleans.size()) return false;
  return Booleans[static_cast<size_t>(index)] != 0;
}

double TKivVarList::NumberAt(int32_t index) const {
  CheckIndex(index);
  const auto i = static_cast<size_t>(index);
  if (Codes[i] < 0) return 0;
  switch (FVarType.ToInt()) {
    case varBool:
      return Booleans[i] != 0 ? 1.0 : 0.0;
    case varDouble:
    case varDuration:
    case varCurrency:
    case varPercentage:
      return Doubles[i];
    case varDate:
    case varDateTime:
    case varTime:
      return Showable(Doubles[i]) ? Doubles[i] : 0;
    case varInt:
      return static_cast<double>(Integers[i]);
    case varSpecialValue:
      return Codes[i];
    default:
      // Called for its report alone: texts and scopes pass it and give 0, while a type without a
      // kind is reported.
      ElementKind(FVarType);
      return 0;
  }
}

// Answers directly for the kinds whose text needs no format and builds a temporary holder for the
// others, which then formats the value. TextAt and DisplayTextAt share it; the settings type alone
// chooses between ToStandardString and ToString.
template <class Settings>
std::string TKivVarList::ElementText(int32_t index, const Settings& settings) const {
  CheckIndex(index);
  const auto i = static_cast<size_t>(index);
  if (Codes[i] < 0) return {};
  switch (ElementKind(FVarType)) {
    case TKind::Scope:
      return "Scope";
    case TKind::Special:
      return std::to_string(Codes[i]);
    case TKind::String:
      return Texts[i];
    default: {
      const TKivVarPtr holder = CreateVar(FVarType);
      GetAt(index, *holder, nullptr);
      if constexpr (std::is_same_v<Settings, TFormatSettings>) {
        return holder->ToStandardString(settings);
      } else {
        return holder->ToString(settings);
      }
    }
  }
}

std::string TKivVarList::TextAt(int32_t index, TFormatSettings settings) const { return ElementText(index, settings); }

std::string TKivVarList::DisplayTextAt(int32_t index, TDisplaySettings settings) const {
  return ElementText(index, settings);
}

void TKivVarList::FillFromNode(TKivExpression* expression, TTreeMapNodeConst node) {
  Clear();
  // Only this first evaluation passes ffLoopReset; the ones in the loop below pass no flags, so
  // that they carry on from it.
  expression->EvaluateAt(node, TKivEvalFWFlags{ffLoopReset});
  LU_ASSERT(expression->FEvalOut);
  // Has to be set before the first Push, which compares the holder's type with it. An empty result
  // therefore leaves an empty list that still has the expression's type.
  FVarType = expression->FEvalOut->Type;
  switch (expression->FResultContent.ToInt()) {
    case rcEmpty:
      return;
    case rcElement:
      Push(*expression->FEvalOut);
      // The content is tested after the push, so the value that arrives with the first result
      // other than rcElement is stored as well: two rcElement results and then another one give
      // three elements.
      do {
        expression->EvaluateAt(node, {});
        Push(*expression->FEvalOut);
      } while (expression->FResultContent == rcElement);
      return;
    default:
      Push(*expression->FEvalOut);
      return;
  }
}

void TKivVarList::tofromStream(const TLoadSave& ToFrom, TStream& stream) {
  if (ToFrom.isSaving()) {
    // A scope holds the address of a level of this process: it means nothing to a later reader.
    if (KindOf(FVarType) == TKind::Scope) throw TLoadAttrCacheException("Scope lists are not stored in caches");
    // The order is type, count, codes, count again, values; a Boolean list of three takes 4 + 4 +
    // 12 + 4 + 3 = 27 bytes. The reading half below must follow the same order.
    int32_t type = FVarType.ToInt();
    ToFrom.tofromBinary32(stream, type);
    int32_t count = size();
    ToFrom.tofromBinary32(stream, count);
    WritePlain(stream, Codes);
    const TKind kind = KindOf(FVarType);
    if (kind == TKind::Special || kind == TKind::None) return;
    ToFrom.tofromBinary32(stream, count);
    switch (kind) {
      case TKind::Bool:
        WritePlain(stream, Booleans);
        break;
      case TKind::Double:
        WritePlain(stream, Doubles);
        break;
      case TKind::Int:
        WritePlain(stream, Integers);
        break;
      case TKind::String:
        for (std::string& text : Texts) ToFrom.tofromBinaryString(stream, text);
        break;
      default:
        break;
    }
    return;
  }

  Clear();
  int32_t type = 0;
  ToFrom.tofromBinary32(stream, type);
  if (type < 0 || type > varPercentage) Refuse("unknown type " + std::to_string(type));
  const TKivVarType listType = TKivVarType::FromInt(type);
  const TKind kind = KindOf(listType);
  if (kind == TKind::Scope) throw TLoadAttrCacheException("Scope lists are not stored in caches");
  try {
    const int32_t count = ReadCount(ToFrom, stream, sizeof(int32_t), -1);
    if (kind == TKind::None && count > 0) Refuse("elements without a type");
    ReadPlain(stream, Codes, count);
    if (kind != TKind::Special && kind != TKind::None) {
      switch (kind) {
        case TKind::Bool: {
          ReadPlain(stream, Booleans, ReadCount(ToFrom, stream, 1, count));
          for (const uint8_t b : Booleans) {
            // Push and SetAt store only 0 or 1, so another byte shows that the data is damaged.
            if (b > 1) Refuse("boolean byte " + std::to_string(b));
          }
          break;
        }
        case TKind::Double:
          ReadPlain(stream, Doubles, ReadCount(ToFrom, stream, sizeof(double), count));
          break;
        case TKind::Int:
          ReadPlain(stream, Integers, ReadCount(ToFrom, stream, sizeof(int64_t), count));
          break;
        case TKind::String: {
          // Every text takes at least its four length bytes.
          const int32_t texts = ReadCount(ToFrom, stream, sizeof(int32_t), count);
          Texts.resize(static_cast<size_t>(texts));
          for (std::string& text : Texts) {
            if (const int64_t left = BytesLeft(stream); left >= 0) {
              const int64_t at = stream.Position();
              int32_t length = 0;
              ToFrom.tofromBinary32(stream, length);
              // The length is read ahead as a test and the position then set back, because
              // tofromBinaryString reads it again itself. With 10 bytes left, 4 belong to the
              // length, so 6 is accepted and 7 refused.
              if (length < 0 || length > left - 4) Refuse("text length " + std::to_string(length));
              stream.SetPosition(at);
            }
            ToFrom.tofromBinaryString(stream, text);
          }
          break;
        }
        default:
          break;
      }
    }
  } catch (const TLoadAttrCacheException&) {
    // Each handler empties the list, so that no codes remain without their values. This one passes
    // on an exception whose message is already complete.
    Clear();
    throw;
  } catch (const lu::exception& e) {
    // The stream ended early or held a bad text length.
    Clear();
    Refuse(e.what());
  } catch (const FileError& e) {
    Clear();
    Refuse(e.what());
  }
  // Set last, so a refused read leaves the former type on an empty list.
  FVarType = listType;
}

}  // namespace DudizezAzevoz
