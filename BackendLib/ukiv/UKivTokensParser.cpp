// The parser: token slices become node trees by splitting at the operator of lowest priority.

#include "UAssert.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivFunctions.h"
#include "ukiv/UKivOperators.h"
#include "ukiv/UKivTokens.h"
#include "ukiv/values/UKivVar.h"

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

// The nesting of Parse calls on this thread: node constructors parse their operands through Parse again.
thread_local int32_t ParseDepth = 0;

struct TDepthGuard {
  TDepthGuard() { ++ParseDepth; }
  ~TDepthGuard() { --ParseDepth; }
  TDepthGuard(const TDepthGuard&) = delete;
  TDepthGuard& operator=(const TDepthGuard&) = delete;
};

int32_t CloseOf(int32_t open) {
  switch (open) {
    case mtRoundBracketOpen:
      return mtRoundBracketClose;
    case mtSquareBracketOpen:
      return mtSquareBracketClose;
    default:
      return mtCurlyBracketClose;
  }
}

int32_t OpenOf(int32_t close) {
  switch (close) {
    case mtRoundBracketClose:
      return mtRoundBracketOpen;
    case mtSquareBracketClose:
      return mtSquareBracketOpen;
    default:
      return mtCurlyBracketOpen;
  }
}

// The first row of the token in table order, or -1.
int32_t BinaryRowOf(int32_t token) {
  for (size_t row = 0; row < BinaryOperators.size(); ++row)
    if (BinaryOperators[row].Token == token) return static_cast<int32_t>(row);
  return -1;
}

const TKivOperatorEntry* PrefixRowOf(int32_t token) {
  for (const TKivOperatorEntry& row : PrefixOperators)
    if (row.Token == token) return &row;
  return nullptr;
}

// Index of the next token of code at depth 0 from start, jumping over round and square groups; -1 when
// there is none or a group has no partner.
int32_t FindAtDepthZero(const TKivTokens& slice, int32_t start, int32_t code) {
  for (int32_t j = start; j < slice.size(); ++j) {
    const int32_t token = slice.Tokens[static_cast<size_t>(j)]->Token;
    if (token == code) return j;
    if (token == mtRoundBracketOpen || token == mtSquareBracketOpen) {
      const int32_t partner = slice.FindPartner(j + 1, CloseOf(token), 1);
      if (partner < 0) return -1;
      j = partner;
    }
  }
  return -1;
}

// The current value of a variable by its place among the caller's variables and then the expression's own.
const TKivVar* VariableValue(const TKiv* owner, int32_t index) {
  if (owner == nullptr || index < 0) return nullptr;
  const auto i = static_cast<size_t>(index);
  if (i < owner->FUserVariables.size()) return owner->FUserVariables[i]->Value.get();
  const size_t own = i - owner->FUserVariables.size();
  return own < owner->FVariables.size() ? owner->FVariables[own].Value.get() : nullptr;
}

// A special variable (its value taken from the owner where it has one, its node and the parent marked
// as reading user variables) or a user variable; a name followed by more tokens is an error.
void ParseVariable(const TKivTokens& tokens, std::unique_ptr<TKivExpression>& out, TKivExpression* parent,
                   const TKivTokenClass& kind) {
  if (kind.Kind.ToInt() == ttSpecVar) {
    out = KivItemBuilders.SpecialVariable(parent, kind.Index);
    if (out) {
      if (const TKivVar* value = VariableValue(tokens.Owner, kind.Index)) out->SetResult(CloneVar(*value));
      out->MarkUsesUserVariable();
    }
    if (parent != nullptr) parent->MarkUsesUserVariable();
  } else {
    out = KivItemBuilders.UserVariable(parent, tokens.Tokens[0]->Text);
  }
  if (tokens.size() > 1) tokens.AddError("Syntax error, unused characters in input.", 1);
}

}  // namespace

TKivNestedParseScope::TKivNestedParseScope(int32_t depth) : FDepth(depth) { ParseDepth += depth; }

TKivNestedParseScope::~TKivNestedParseScope() { ParseDepth -= FDepth; }

int32_t TKivTokens::SkipToClose(int32_t start, int32_t closeCode) const {
  const int32_t found = FindAtDepthZero(*this, start, closeCode);
  if (found >= 0) return found;
  std::string message(TokenText(static_cast<TKivTokenEnumDef>(closeCode)));
  message += " expected after ";
  message += Tokens[static_cast<size_t>(start - 1)]->Text;
  message += ".";
  AddError(message, start - 1);
  return size();
}

int32_t TKivTokens::SkipToOpen(int32_t start, int32_t openCode) const {
  const int32_t found = FindAtDepthZero(*this, start, openCode);
  if (found >= 0) return found;
  std::string message(TokenText(static_cast<TKivTokenEnumDef>(openCode)));
  message += " expected before ";
  message += Tokens[static_cast<size_t>(start - 1)]->Text;
  message += ".";
  AddError(message, start - 1);
  return size();
}

TKivSplitChoice TKivTokens::FindSplitOperator(TKivExpression* parent) const {
  TKivSplitChoice choice;
  int32_t best = INT_MAX;
  int32_t last = -2;
  int32_t chosenRow = -1;
  // The operators chosen at the current best priority, with their rows, left to right.
  std::vector<std::pair<int32_t, int32_t>> chosen;
  for (int32_t i = 0; i < size(); ++i) {
    const int32_t token = Tokens[static_cast<size_t>(i)]->Token;
    if (token == mtRoundBracketOpen || token == mtSquareBracketOpen || token == mtCurlyBracketOpen) {
      i = SkipToClose(i + 1, CloseOf(token));
      continue;
    }
    if (token == mtRoundBracketClose || token == mtSquareBracketClose || token == mtCurlyBracketClose) {
      i = SkipToOpen(i + 1, OpenOf(token));
      continue;
    }
    int32_t row = BinaryRowOf(token);
    if (row < 0) continue;
    if (i == 0) {
      last = i;
      continue;
    }
    if (token == mtDot && static_cast<size_t>(row + 1) < BinaryOperators.size() &&
        Tokens[static_cast<size_t>(i - 1)]->NamedTable(parent) != nullptr)
      ++row;
    const int32_t p = BinaryOperators[static_cast<size_t>(row)].Priority;
    if (p <= best && (i > last + 1 || p < 0)) {
      if (p < best) chosen.clear();
      best = p;
      chosenRow = row;
      choice.Index = i;
      chosen.emplace_back(i, row);
    }
    last = i;
  }
  if (chosenRow >= 0) {
    choice.Binary = BinaryOperators[static_cast<size_t>(chosenRow)];
    // The trailing run of the chosen row: a flat chain takes all its operands at once.
    size_t runStart = chosen.size() - 1;
    if (choice.Binary.FlatChain)
      while (runStart > 0 && chosen[runStart - 1].second == chosenRow) --runStart;
    for (size_t k = runStart; k < chosen.size(); ++k) choice.Chain.push_back(chosen[k].first);
  }
  if (!empty()) {
    const TKivOperatorEntry* prefix = PrefixRowOf(Tokens[0]->Token);
    if (prefix != nullptr && prefix->Priority <= best) {
      choice.Prefix = *prefix;
      choice.Binary = TKivOperatorEntry();
      choice.Index = 0;
      choice.Chain.clear();
    }
  }
  return choice;
}

std::vector<TKivTokens> TKivTokens::SplitAt(int32_t code) const {
  std::vector<TKivTokens> parts;
  int32_t b = 0;
  while (b < size()) {
    int32_t c = FindAtDepthZero(*this, b, code);
    if (c < 0) c = size();
    parts.push_back(Slice(b, c - 1));
    b = c + 1;
  }
  return parts;
}

bool TKivTokens::Expect(int32_t code, int32_t index) const {
  if (index >= 0 && index < size() && Tokens[static_cast<size_t>(index)]->Token == code) return true;
  if (index >= size()) index = size() - 1;
  std::string message = "\"";
  message += TokenText(static_cast<TKivTokenEnumDef>(code));
  message += "\" expected.";
  AddError(message, index);
  return false;
}

std::vector<TKivTokens> TKivTokens::SplitArguments(int32_t openCode, int32_t closeCode) {
  Trim();
  if (empty()) return {};
  if (StripBrackets(openCode, closeCode) > 0) return SplitAt(mtArgseparator);
  const TKivToken* first = Tokens[0];
  if (first->Partner > 0) {
    // The tokens after the bracket that closes the list early are the unused ones; the first of them
    // carries the message.
    int32_t at = 1;
    for (int32_t j = 0; j < size(); ++j) {
      if (Tokens[static_cast<size_t>(j)] == &(*List)[first->Partner]) {
        at = j + 1;
        break;
      }
    }
    AddError("Unused characters in input.", at);
  }
  if (Expect(openCode, 0)) Expect(closeCode, size());
  return {};
}

std::unique_ptr<TKivExpression>& TKivTokens::Parse(std::unique_ptr<TKivExpression>& out, TKivExpression* parent) {
  out.reset();
  if (auto* compiled = dynamic_cast<TKiv*>(parent)) compiled->FLookupInfo.Clear();
  RemoveWhiteSpace();
  Trim();
  StripBrackets(mtRoundBracketOpen, mtRoundBracketClose);
  const TDepthGuard depth;
  if (ParseDepth > KivMaxNestingDepth) {
    AddError("Expression is nested too deeply.", 0);
    return out;
  }

  TKivSplitChoice choice = FindSplitOperator(parent);
  if (!choice.Binary.Empty()) {
    if (choice.Binary.Descriptor.Type == "TKivTablePrefix" && !empty() && Tokens[0]->Classify(parent).Kind == ttTable) {
      AddError("Syntax error: Unexpected table identifier.", 0);
      return out;
    }
    std::vector<TKivTokens> operands;
    operands.reserve(choice.Chain.size() + 1);
    int32_t from = 0;
    for (const int32_t at : choice.Chain) {
      operands.push_back(Slice(from, at - 1));
      from = at + 1;
    }
    operands.push_back(Slice(from, size() - 1));
    out = choice.Binary.Descriptor.CreateFunc(parent, operands, true);
    return out;
  }
  if (!choice.Prefix.Empty()) {
    std::vector<TKivTokens> operands{Slice(1, size() - 1)};
    out = choice.Prefix.Descriptor.CreateFunc(parent, operands, true);
    return out;
  }

  if (empty()) {
    AddError("Expression expected.", 1);
    return out;
  }
  TKivToken* item = Tokens[0];
  if (size() >= 2 && item->Token == mtAttributeID) {
    item = Tokens[1];
    // The marker says what the name is: an attribute named like a function or a constant ("C", the
    // alias of children) is still that attribute.
    if (size() == 2 && item->Token == mtIdentifier) {
      out = KivItemBuilders.Reference(parent, *this);
      return out;
    }
    item->Classify(parent);
  }
  switch (item->Token) {
    // A marker that no name follows, as in a text that was cut or put together by hand.
    case mtAttributeID:
      // A marker without its name is damaged stored or client text. Thrown, it would leave the
      // constructor of every owner as an exception, so that outside input fails the load of
      // everything around the one damaged expression; it is an error of the text instead, as the
      // other malformed markers are.
      AddError("Attribute reference without a name.", 0);
      return out;
    case mtTableRef:
    case mtDashboardRef:
    case mtDashboardItemRef:
      out = KivItemBuilders.ItemReference(parent, *this);
      return out;
    case mtCurlyIdentifier:
      out = KivItemBuilders.Reference(parent, *this);
      return out;
    case mtStringConstant:
    case mtStringData:
    case mtStringConstantChar:
    case mtDoubleConstant:
    case mtIntegerConstant:
      out = KivItemBuilders.Constant(parent, *this, -1);
      return out;
    case mtSquareBracketOpen:
    case mtCurlyBracketOpen: {
      const int32_t open = item->Token;
      std::vector<TKivTokens> arguments = SplitArguments(open, CloseOf(open));
      out = KivItemBuilders.List(parent, arguments);
      return out;
    }
    case mtLeafTable:
      out = KivItemBuilders.LeafTable(parent, *this);
      return out;
    case mtIdentifier:
      break;
    default: {
      std::string message = "Syntax error, unexpected \"";
      message += item->Text;
      message += "\"";
      AddError(message, 0);
      return out;
    }
  }

  const TKivTokenClass kind = item->Classify(parent);
  switch (kind.Kind.ToInt()) {
    case ttFunc: {
      const std::string_view name = KivFunctionAt(kind.Index).Name;
      if (name == "self" || name == "null" || name == "error") {
        out = KivItemBuilders.Constant(parent, *this, -1);
        return out;
      }
      TKivTokens rest = Slice(1, size() - 1);
      std::vector<TKivTokens> arguments = rest.SplitArguments(mtRoundBracketOpen, mtRoundBracketClose);
      out = KivItemBuilders.Function(parent, kind.Index, arguments);
      if (out) {
        out->FFrom = Tokens.front()->From();
        out->FTo = Tokens.back()->To();
      }
      item->Node = out.get();
      return out;
    }
    case ttTable:
      out = KivItemBuilders.ItemReference(parent, *this);
      return out;
    case ttVar:
      out = KivItemBuilders.Reference(parent, *this);
      return out;
    case ttConst:
      out = KivItemBuilders.Constant(parent, *this, kind.Index);
      return out;
    case ttSpecVar:
    case ttUserVar:
      ParseVariable(*this, out, parent, kind);
      return out;
    case ttControl:
    case ttDashboard:
    case ttDashboardItem:
      return out;
    default:
      LU_ASSERT(false);
      return out;
  }
}

}  // namespace DudizezAzevoz
