#include "ukiv/values/UKivConst.h"

#include "StringConvert.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "lu/exception.h"
#include "tableitems/UTableItem.h"
#include "text/UStringRoutines.h"
#include "uid/UUID.h"
#include "ukiv/UKivTokens.h"
#include "ukiv/values/UKivVar.h"

#include <cmath>

namespace DudizezAzevoz {

namespace {

// A whole number as a double's decimal text, for the date-like calls of the export.
std::string PlainNumber(double value) { return FloatToStrSep(value, 0, 15, ".", ""); }

// Non-finite doubles have no literal: infinity is the named constant, and its negation reads back
// as the negated constant.
std::string DoubleLiteral(double value) {
  if (std::isinf(value)) return value > 0 ? "infinity" : "-infinity";
  return FloatToStrSep(value, 1, 10, ".", "");
}

std::string UnquoteText(const std::string& text) {
  if (text.size() < 2) return {};
  const char quote = text.front();
  std::string value;
  value.reserve(text.size() - 2);
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    value += text[i];
    if (text[i] == quote && i + 2 < text.size() && text[i + 1] == quote) ++i;
  }
  return value;
}

// <<TAG<<content>>TAG>>: the closing delimiter is as long as the opening one.
std::string TaggedRawContent(const std::string& text) {
  size_t length = 1;
  if (text.size() >= 4) {
    const size_t open = text.find("<<", 2);
    if (open != std::string::npos) length = open + 2;
  }
  if (text.size() < 2 * length) return {};
  return text.substr(length, text.size() - 2 * length);
}

// The code point of "#..." as the tokenizer left it ("$" and hexadecimal digits, or decimal digits);
// false for anything that is not a Unicode scalar value.
bool CharacterCode(const std::string& text, uint32_t& codePoint) {
  int64_t code = 0;
  if (!text.empty() && text.front() == '$') {
    try {
      // Only the low 32 bits count, as a signed number.
      const uint64_t digits = HexToUInt64(std::string_view(text).substr(1));
      code = static_cast<int32_t>(static_cast<uint32_t>(digits));
    } catch (const lu::parse_error&) {
      return false;
    }
  } else {
    int32_t decimal = 0;
    if (!TryStrToInt32(text, decimal)) return false;
    code = decimal;
  }
  if (code < 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
  codePoint = static_cast<uint32_t>(code);
  return true;
}

bool IntegerLiteral(const std::string& text, int64_t& value) {
  if (!text.empty() && text.front() == '$') {
    try {
      // Sixteen digits from 8 on keep their 64 bits: the two's complement value.
      value = static_cast<int64_t>(HexToUInt64(std::string_view(text).substr(1)));
      return true;
    } catch (const lu::parse_error&) {
      return false;
    }
  }
  return TryStrToInt64(text, value);
}

}  // namespace

std::string TypeWrappedText(TKivVarType type, const std::string& text) {
  if (type.ToInt() < 0 || type.ToInt() > varPercentage) throw lu::exception("Invalid enum value.");
  LU_ASSERT_REPORT(type != varNone, "type != varNone", __LINE__, "");
  if (type == varScope || type == varSpecialValue) return text;
  std::string wrapped = KivVarTypeName(type);
  wrapped += '(';
  wrapped += text;
  wrapped += ')';
  return wrapped;
}

int32_t ValueIndexOfConstant(const TTableItem* item, const TKivVar& holder, TKivExpression* node) {
  if (holder.Code < 0 || holder.Type == varSpecialValue) return holder.Code;
  switch (item->DataType().ToInt()) {
    case adtString:
      return item->StringToValueIndexExact(holder.AsString(node));
    case adtBoolean: {
      const double wanted = holder.AsBoolean(node) ? 1 : 0;
      for (int32_t v = 0; v < item->UniqueValueCount(); ++v) {
        if (item->NumericValue(v) == wanted) return v;
      }
      return UnknownValueIndex;
    }
    default:
      return item->StringToValueIndexExact(item->DoubleToString(holder.AsDouble(node), StandardFormatSettings, false));
  }
}

TKivExpr_Const::TKivExpr_Const(TKivExpression* parent, TKivTokens* tokens, int32_t constantRow)
    : TKivExpression(parent), FConstIndex(constantRow) {
  FIsConstant = true;
  FEvalPath = TKivEvalPath::Nothing;
  FResultContent = rcScalar;
  const bool hasTokens = tokens != nullptr && !tokens->empty();
  if (hasTokens) {
    const TKivToken* first = tokens->Tokens.front();
    FTokenText = first->Text;
    FFrom = first->From();
    FTo = first->To();
    if (tokens->size() > 1) tokens->AddError("Syntax error, unused characters in input.", 1);
  }
  if (constantRow >= 0) {
    LU_ASSERT(static_cast<size_t>(constantRow) < KIVConstants().size());
    FEvalOut = CloneVar(*KIVConstants()[static_cast<size_t>(constantRow)].Value);
  } else if (hasTokens) {
    SetLiteral(*tokens);
  }
}

TKivExpr_Const::TKivExpr_Const(TKivExpression* parent, std::string text, const TKivVar& value)
    : TKivExpression(parent), FTokenText(std::move(text)) {
  FIsConstant = true;
  FEvalPath = TKivEvalPath::Nothing;
  FResultContent = rcScalar;
  FEvalOut = CloneVar(value);
}

TKivExpr_Const::~TKivExpr_Const() = default;

void TKivExpr_Const::SetLiteral(const TKivTokens& tokens) {
  const TKivToken& first = *tokens.Tokens.front();
  const std::string& text = first.Text;
  switch (first.Token) {
    case mtStringConstant:
      FEvalOut = std::make_unique<TKivVar_String>(UnquoteText(text));
      return;
    case mtStringData:
      FEvalOut = std::make_unique<TKivVar_String>(TaggedRawContent(text));
      return;
    case mtStringConstantChar: {
      uint32_t codePoint = 0;
      if (!CharacterCode(text, codePoint)) {
        tokens.AddError("Syntax error in character constant.", 0);
        return;
      }
      FEvalOut = std::make_unique<TKivVar_String>(UCS4ToUTF8({codePoint}));
      return;
    }
    case mtDoubleConstant: {
      const TFormatSettings& settings = FOwner != nullptr && FOwner->FExportFormatSettings != nullptr
                                            ? *FOwner->FExportFormatSettings
                                            : StandardFormatSettings;
      double value = 0;
      if (!TryStrToFloatFmt(text, value, settings)) {
        tokens.AddError("Syntax error in double constant.", 0);
        return;
      }
      auto holder = std::make_unique<TKivVar_Double>();
      holder->Value = value;
      FEvalOut = std::move(holder);
      return;
    }
    case mtIntegerConstant: {
      int64_t value = 0;
      if (!IntegerLiteral(text, value)) {
        tokens.AddError("Syntax error in integer constant.", 0);
        return;
      }
      auto holder = std::make_unique<TKivVar_Integer>();
      holder->Value = value;
      FEvalOut = std::move(holder);
      return;
    }
    default:
      break;
  }
  if (CompareText(FTokenText, "null") == 0 || CompareText(FTokenText, "error") == 0) {
    auto holder = std::make_unique<TKivVar_SpecialValue>();
    holder->Code = CompareText(FTokenText, "null") == 0 ? KivCodeNull : KivCodeError;
    FEvalOut = std::move(holder);
    return;
  }
  AddError(efConstructError, "KIV: Unhandled constant expression token: " + text + ".");
}

void TKivExpr_Const::Evaluate(TTreeMapNodeConst, TKivEvalFWFlags) {
  LU_ASSERT_MSG(false, "Evaluate not defined for constant expressions " + ExportText(ExportForDisplay));
}

void TKivExpr_Const::DetermineTypesImpl(const TTreeLevel*) {
  // A scope constant (one the optimizer folded) answers the level of the node it holds.
  const auto* scope = dynamic_cast<const TKivVar_Scope*>(FEvalOut.get());
  SetResultLevel(scope != nullptr ? scope->Value.TreeLevel : nullptr);
}

std::string TKivExpr_Const::ExportText(TKivExportOptions options) const {
  if (FConstIndex >= 0) return KIVConstants()[static_cast<size_t>(FConstIndex)].Name;
  // A constant that failed to build has no value; its expression is never evaluated.
  if (!FEvalOut) return FTokenText;
  const TKivVar& value = *FEvalOut;
  if (value.Code == KivCodeNull) return TypeWrappedText(value.Type, "NULL");
  if (value.Code == KivCodeError) return TypeWrappedText(value.Type, "ERROR");
  const auto number = [&value] { return static_cast<const TKivVar_Double&>(value).Value; };
  switch (value.Type.ToInt()) {
    case varBool:
    case varInt:
      return value.ToStandardText(StandardFormatSettings);
    case varDouble:
      return DoubleLiteral(number());
    case varString:
      return QuotedStr(static_cast<const TKivVar_String&>(value).Value);
    case varScope:
      ReportingNode().AddError(efCannotConvert, "Cannot convert scope to text.");
      return {};
    case varSpecialValue: {
      LU_ASSERT(ViOptimized);
      const TKivVarPtr holder = CreateVarForDataType(ViOptimized->DataType());
      ReportingNode().SetResultFromAttributeValue(holder.get(), ViOptimized, value.Code);
      const TKivExpr_Const plain(FParent, std::string(), *holder);
      return plain.ExportText(options);
    }
    case varDate:
      return "Date(" + IntToStr(static_cast<int64_t>(std::trunc(number()))) + ")";
    case varDateTime:
      return "DateTime(" + PlainNumber(number()) + ")";
    case varDuration:
      return "Duration(" + PlainNumber(number()) + ")";
    case varTime:
      return "Time(    " + PlainNumber(number()) + ")";
    case varCurrency:
      return "Currency(" + PlainNumber(number()) + ")";
    case varPercentage:
      return "Percentage(" + PlainNumber(number()) + ")";
    case varNone:
      LU_ASSERT(false);
      return {};
    default:
      throw lu::exception("Unhandled const exporttext");
  }
}

TKivAttributeRefState TKivExpr_Const::SingleAttributeRef(TKivAttributeRefState state) {
  // A constant cannot tell which attribute is meant.
  if (state.second == nullptr) return {2, nullptr};
  if (state.first == 1 && FEvalOut) {
    auto holder = std::make_unique<TKivVar_SpecialValue>();
    holder->Code = ValueIndexOfConstant(state.second, *FEvalOut, this);
    FEvalOut = std::move(holder);
    ViOptimized = state.second;
  }
  return state;
}

TKivExpr_Const_Set::TKivExpr_Const_Set(TKivExpression* node) : TKivExpression(node->FParent) {
  FIsConstant = true;
  Values.FillFromNode(node, NullNode);
}

TKivExpr_Const_Set::~TKivExpr_Const_Set() = default;

void TKivExpr_Const_Set::DetermineTypesImpl(const TTreeLevel*) {
  // A list whose type was never set has no value holder type: it holds codes only.
  FEvalOut = Values.VarType() == varNone ? std::make_unique<TKivVar_SpecialValue>() : CreateVar(Values.VarType());
  FResultContent = rcElement;
}

void TKivExpr_Const_Set::Evaluate(TTreeMapNodeConst, TKivEvalFWFlags flags) {
  if (flags.Contains(ffLoopReset)) FVarIndex = 0;
  if (Values.empty()) {
    FResultContent = rcEmpty;
    return;
  }
  // A caller that reads past the end without a reset (the same record evaluated again) starts a new pass:
  // the set is the same everywhere, so this is what a reset would give. Evaluations run without the
  // reset by default (per row, per rendered item, per check), so an assertion here would be a user's
  // list constant reaching an assertion.
  if (FVarIndex >= Values.size()) FVarIndex = 0;
  Values.GetAt(FVarIndex, *FEvalOut, this);
  ++FVarIndex;
  FResultContent = FVarIndex < Values.size() ? rcElement : rcLast;
}

std::string TKivExpr_Const_Set::ExportText(TKivExportOptions) const {
  std::string text = "[";
  for (int32_t i = 0; i < Values.size(); ++i) {
    if (i > 0) text += ',';
    std::string element = Values.TextAt(i, StandardFormatSettings);
    text += Values.VarType() == varString ? QuotedStr(element) : element;
  }
  text += ']';
  return text;
}

TKivAttributeRefState TKivExpr_Const_Set::SingleAttributeRef(TKivAttributeRefState state) {
  if (state.second == nullptr) return {2, nullptr};
  if (state.first == 1) {
    // The elements keep their stored values; only their codes count from here on.
    Values.SetVarType(varSpecialValue);
    ViOptimized = state.second;
    FEvalOut = std::make_unique<TKivVar_SpecialValue>();
  }
  return state;
}

}  // namespace DudizezAzevoz
