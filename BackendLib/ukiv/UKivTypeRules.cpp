// The shared type rules of function nodes: common result type, parameter compatibility, list
// shapes, and the argument checks with fixed messages.

#include "UAssert.h"
#include "lu/exception.h"
#include "ukiv/UKivFunction.h"
#include "ukiv/values/UKivVar.h"

namespace DudizezAzevoz {

namespace {

// One bit per type number, so a set of types fits in a uint32_t and membership is a single AND.
constexpr uint32_t Bit(TKivVarTypeDef type) { return 1u << static_cast<uint32_t>(type); }

// Where a parameter of each type (by number) may stand; not the comprehension of holders.
constexpr uint32_t StandsFor[] = {
    Bit(varNone),
    Bit(varBool),
    Bit(varDouble) | Bit(varDateTime),
    Bit(varString),
    Bit(varDouble) | Bit(varInt) | Bit(varDateTime),
    Bit(varScope),
    8191,
    Bit(varDouble) | Bit(varInt) | Bit(varDate) | Bit(varDateTime),
    Bit(varDouble) | Bit(varInt) | Bit(varDate) | Bit(varDateTime) | Bit(varDuration) | Bit(varTime),
    Bit(varDouble) | Bit(varInt) | Bit(varDuration),
    Bit(varDouble) | Bit(varDateTime) | Bit(varDuration) | Bit(varTime),
    Bit(varDouble) | Bit(varInt) | Bit(varCurrency),
    Bit(varDouble) | Bit(varInt) | Bit(varPercentage),
};
// The rows are found by enum value, so their order must follow the enum. Date, for example, is 4 +
// 16 + 128 + 256 = 404 for double, int, date and date-time; a shifted row or renumbered type
// breaks the build here.
static_assert(StandsFor[varDate] == 404 && StandsFor[varDateTime] == 1940 && StandsFor[varTime] == 1796 &&
              StandsFor[varPercentage] == 4116);

// Relies on varPercentage being the highest type number, which is also the last row of StandsFor.
bool ValidType(int32_t type) { return type >= 0 && type <= varPercentage; }

}  // namespace

// The range check has to come before the lookup, as the number indexes the table directly.
uint32_t ParamTypeStandsFor(TKivVarType type) {
  const int32_t t = type.ToInt();
  if (!ValidType(t)) throw lu::exception("Invalid enum value.");
  if (t == varNone) LU_ASSERT_MSG(false, "Wrong type");
  return StandsFor[t];
}

std::string ParameterOrdinal(int32_t index) {
  switch (index) {
    case -1:
      return "0th";
    case 0:
      return "1st";
    case 1:
      return "2nd";
    case 2:
      return "3rd";
    default:
      return std::to_string(static_cast<int64_t>(index) + 1) + "th";
  }
}

// index counts from 0, the ordinal in the message from 1.
void TKivFunction::ReportMissingParameter(const std::string& name, int32_t index) {
  AddError(efScopeError, "Not enough actual parameters of " + name + ": " + ParameterOrdinal(index) + " not defined.");
}

// Finds one type that takes in the parameters from first on, starting from the given type or, with
// varNone, from the first parameter that decides one. A missing parameter is reported and leaves
// FEvalOut as it was.
void TKivFunction::DetermineCommonType(int32_t first, TKivVarType type) {
  const auto count = static_cast<int32_t>(FParams.size());
  for (int32_t i = std::max(first, 0); i < count; ++i) {
    if (!FParams[static_cast<size_t>(i)]) {
      ReportMissingParameter(FName, i);
      return;
    }
  }
  const auto param = [this](int32_t i) { return FParams[static_cast<size_t>(i)].get(); };

  int32_t t = type.ToInt();
  int32_t i = first;
  while (t == varNone && i >= 0 && i < count) {
    const TKivExpression* p = param(i);
    // A parameter without a result type counts as double, so that typing can go on.
    if (!p->FEvalOut) {
      t = varDouble;
      ++i;
      continue;
    }
    const int32_t own = p->FEvalOut->Type.ToInt();
    // A special value decides the type only when nothing else is left.
    if (own != varSpecialValue || i == count - 1) t = own;
    i = NextTypedParam(i);
  }

  // Each widening restarts at first, because parameters accepted under the narrower type must be
  // checked against the new one. Special values fit any type and are passed over.
  while (t != varNone && i >= 0 && i < count) {
    const TKivExpression* p = param(i);
    if (p == nullptr || !p->FEvalOut) break;
    const TKivVarType own = p->FEvalOut->Type;
    if (own == varSpecialValue || (TypeComprehendsTypes(TKivVarType::FromInt(t)) & (1u << own.ToInt())) != 0) {
      i = NextTypedParam(i);
      continue;
    }
    // The parameter's type is the wider one and takes over.
    if ((p->FEvalOut->ComprehendedTypes() & (1u << t)) != 0) {
      t = own.ToInt();
      i = first;
    } else if (t == varInt) {
      // Neither type takes in the other, so int is retried as double, and date or time as
      // date-time. A later error message therefore names the widened type, not the one first
      // found.
      t = varDouble;
      i = first;
    } else if (t == varDate || t == varTime) {
      t = varDateTime;
      i = first;
    } else {
      std::string message = first == 1 ? "Incompatible types for then and else: " : "Incompatible types: ";
      message += KivVarTypeName(TKivVarType::FromInt(t));
      message += " and ";
      message += KivVarTypeName(own);
      // The error marks the offending parameter's own text range; the type found so far still
      // becomes the result.
      AddError(efIncompTypes, message, p->FFrom, p->FTo);
      break;
    }
  }

  FEvalOut.reset();
  if (t != varNone) {
    FEvalOut = CreateVar(TKivVarType::FromInt(t));
  } else {
    FEvalOut = std::make_unique<TKivVar_SpecialValue>();
    AddError(efConstructError, "Error while determining type.");
  }
}

// The parameter must exist and be typed already. The test runs one way, from own type to wanted: a
// date passes where an int is wanted (404 has bit 4), but an int fails where a date is wanted (276
// lacks bit 7).
void TKivFunction::CheckParamType(int32_t index, TKivVarType wanted) {
  if (!ValidType(wanted.ToInt())) throw lu::exception("Invalid enum value.");
  TKivExpression* p = ParamAt(static_cast<size_t>(index));
  LU_ASSERT(p != nullptr && p->FEvalOut);
  const TKivVarType own = p->FEvalOut->Type;
  if ((ParamTypeStandsFor(own) & (1u << wanted.ToInt())) == 0)
    p->ReportIncompatibleTypes(KivVarTypeName(wanted), KivVarTypeName(own));
}

// Folds one more parameter into the content so far. Scalar is neutral; element with last gives
// empty and an error. Order matters: element then empty passes silently, empty then element
// reports a mismatch.
void TKivFunction::FoldResultContent(TKivResultContent other) {
  struct TFold {
    TKivResultContentDef Result;
    // Two lists that end at different elements cannot be walked together.
    bool Mismatch;
  };
  // Rows: the node's content; columns: the parameter's (scalar, element, last, empty).
  static constexpr TFold Table[4][4] = {
      {{rcScalar, false}, {rcElement, false}, {rcLast, false}, {rcEmpty, false}},
      {{rcElement, false}, {rcElement, false}, {rcEmpty, true}, {rcEmpty, false}},
      {{rcLast, false}, {rcEmpty, true}, {rcLast, false}, {rcEmpty, false}},
      {{rcEmpty, false}, {rcEmpty, true}, {rcEmpty, true}, {rcEmpty, false}},
  };
  const TFold& fold = Table[FResultContent.ToInt()][other.ToInt()];
  FResultContent = fold.Result;
  if (fold.Mismatch) AddError(efScopeError, "Number of list elements does not match.");
}

// Adds to the current FResultContent, whereas CombineResultContents starts afresh.
void TKivFunction::MergeResultContentOf(const TKivExpression* p) {
  LU_ASSERT(p != nullptr);
  FoldResultContent(p->FResultContent);
}

void TKivFunction::CombineResultContents() {
  if (FParams.empty()) {
    FResultContent = rcScalar;
    return;
  }
  // A missing first parameter counts as scalar, which leaves the later ones to decide.
  FResultContent = FParams[0] ? FParams[0]->FResultContent : TKivResultContent(rcScalar);
  for (size_t i = 1; i < FParams.size(); ++i) {
    if (FParams[i]) FoldResultContent(FParams[i]->FResultContent);
  }
}

void TKivFunction::CheckScopesAllowed(int32_t scopes) {
  // Without an owner no scope is allowed, so any requested bit is an error. With scopes 6 and
  // allowed 2, bit 4 remains and is reported.
  const int32_t allowed = FOwner != nullptr ? FOwner->FAllowedScopes : 0;
  if ((scopes & ~allowed) != 0) AddError(efScopeError, "Use of \"" + FunctionName() + "\" scope not allowed here.");
}

// On success the parameter is also told that it serves as an attribute, so this is more than a
// test. A null first parameter fails the cast and gets the second message.
bool TKivFunction::RequireAttributeParam() {
  if (FParams.empty()) {
    AddError(efError, "not enough parameters.");
    return false;
  }
  if (auto* attribute = dynamic_cast<IAttributeRef*>(FParams[0].get())) {
    attribute->UsedAsAttribute();
    return true;
  }
  AddError(efError, "Param should be an attribute.");
  return false;
}

// A lone record with index -1 counts as no node only at the bottom level.
void TKivFunction::CheckNodeAvailable(const TTreeLevel* level) {
  if (level == nullptr || (level->NRecord.size() == 1 && level->NRecord[0].Index == -1 && level->IsBottom()))
    AddError(efError, "No node available, consider using 'allrecords'.");
}

}  // namespace DudizezAzevoz
