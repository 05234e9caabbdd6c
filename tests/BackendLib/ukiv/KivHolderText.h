/*
 * Converts value holders to and from a one-line text form, so that a test can state its inputs and
 * expected results as strings. ParseHolder splits a literal into type, value and code and fills a
 * holder made by CreateVar; PrintHolder builds the same form back from a holder. Scope values
 * travel as node indexes on one shared static level, so both directions refer to the same nodes.
 * TYieldingNode stands apart from the text form and plays prepared holders back as the results of
 * an expression node.
 */
#pragma once

// Value holders for the expression tests. Their text form in the case files is type[:value][@code]
// with the type's message name; a text value is in double quotes with \" \\ \0 \t \n and \xHH
// escapes, a double is written with 17 digits, a scope as its node index on CaseLevel (or "null").

#include "ukiv/UKiv.h"
#include "ukiv/values/UKivVar.h"
#include "views/TreeLevelTesting.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace lu_test {

using namespace DudizezAzevoz;

// Text values of holder literals: double quotes with \" \\ \0 \t \n and \xHH escapes.
inline std::string Unquote(const std::string& text) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"')
    throw std::invalid_argument("not a quoted text: " + text);
  std::string out;
  // The bound leaves out the closing quote, which was checked above.
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    const char c = text[++i];
    if (c == '0') {
      out += '\0';
    } else if (c == 't') {
      out += '\t';
    } else if (c == 'n') {
      out += '\n';
    } else if (c == 'x') {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      // Covers \" and \\, and drops the backslash before any other character, so \q gives q.
      out += c;
    }
  }
  return out;
}

inline std::string Quote(const std::string& text) {
  static const char* hex = "0123456789abcdef";
  std::string out = "\"";
  for (const char ch : text) {
    // As a signed char, a byte of 128 or more would be negative and c >> 4 would index before the
    // start of hex.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c == 0) {
      out += "\\0";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 32 || c >= 127) {
      // Works byte by byte: ESC (27) becomes \x1b, and a two-byte UTF-8 character becomes two
      // escapes.
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

// Scope values of the cases live on this level: node 1 has no value.
inline const TTreeLevel& CaseLevel() {
  static HandTree tree;
  static const TTreeLevel& level = tree.Group(nullptr, {0, -1, 2, 3, 4});
  return level;
}

// Searches the type numbers 1 to 12 for a matching message name; a type numbered above 12 is not
// found until the bound is raised.
inline TKivVarType TypeNamed(const std::string& name) {
  for (int t = 1; t <= 12; ++t)
    if (KivVarTypeName(static_cast<TKivVarTypeDef>(t)) == name) return static_cast<TKivVarTypeDef>(t);
  throw std::invalid_argument("no holder type " + name);
}

inline std::string FormatDouble(double v) {
  char buffer[40];
  // 17 significant digits identify a double exactly, so 0.1 prints as 0.10000000000000001.
  std::snprintf(buffer, sizeof buffer, "%.17g", v);
  return buffer;
}

inline TTreeMapNodeConst ScopeNamed(const std::string& text) {
  if (text == "null") return NullNode;
  return CaseLevel().Node(std::stoi(text));
}

// type[:value][@code]
inline TKivVarPtr ParseHolder(const std::string& literal) {
  std::string rest = literal;
  int32_t code = 0;
  const size_t at = rest.rfind('@');
  // An @ counts as the code separator only when no quote follows it. In "a@b" the closing quote
  // follows, so the @ stays text; in "a@b"@-2 the last @ splits off -2.
  if (at != std::string::npos && rest.find('"', at) == std::string::npos) {
    code = std::stoi(rest.substr(at + 1));
    rest.resize(at);
  }
  // The first colon separates the type, so later colons stay in the value.
  const size_t colon = rest.find(':');
  const std::string typeName = rest.substr(0, colon);
  const std::string value = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
  TKivVarPtr holder = CreateVar(TypeNamed(typeName));
  holder->Code = code;
  // Without a value, as in integer@-2, the holder keeps the value CreateVar gave it and takes only
  // the code.
  if (value.empty()) return holder;
  switch (holder->Type.ToInt()) {
    case varBool:
      static_cast<TKivVar_Boolean&>(*holder).Value = value == "true";
      break;
    case varString:
      static_cast<TKivVar_String&>(*holder).Value = Unquote(value);
      break;
    case varInt:
      static_cast<TKivVar_Integer&>(*holder).Value = std::stoll(value);
      break;
    case varScope:
      static_cast<TKivVar_Scope&>(*holder).Value = ScopeNamed(value);
      break;
    case varSpecialValue:
      break;
    default:
      // Every type without its own case is cast to the double holder, so a type that stores
      // something else needs a case here and in PrintHolder.
      static_cast<TKivVar_Double&>(*holder).Value = std::strtod(value.c_str(), nullptr);
  }
  holder->Code = code;
  return holder;
}

inline std::string PrintHolder(const TKivVar& holder) {
  std::string text = holder.TypeName();
  switch (holder.Type.ToInt()) {
    case varBool:
      text += static_cast<const TKivVar_Boolean&>(holder).Value ? ":true" : ":false";
      break;
    case varString:
      text += ":" + Quote(static_cast<const TKivVar_String&>(holder).Value);
      break;
    case varInt:
      text += ":" + std::to_string(static_cast<const TKivVar_Integer&>(holder).Value);
      break;
    case varScope: {
      const TTreeMapNodeConst node = static_cast<const TKivVar_Scope&>(holder).Value;
      text += node == NullNode ? ":null" : ":" + std::to_string(node.NodeIndex);
      break;
    }
    case varSpecialValue:
      break;
    default:
      text += ":" + FormatDouble(static_cast<const TKivVar_Double&>(holder).Value);
  }
  // Code 0 is left out, matching ParseHolder, which assumes 0 when there is no @.
  if (holder.Code != 0) text += "@" + std::to_string(holder.Code);
  return text;
}

// A node that yields its holders one per evaluation step, as list functions do; a single holder
// comes with the result content Single.
class TYieldingNode : public TKivExpression {
 public:
  std::vector<TKivVarPtr> Items;
  TKivResultContent Single = rcScalar;
  size_t Next = 0;

  TYieldingNode(TKivExpression* parent, TKivVarType type) : TKivExpression(parent) { SetResult(CreateVar(type)); }
  void Evaluate(TTreeMapNodeConst, TKivEvalFWFlags flags) override {
    // Restarts the list. After the last item Next equals Items.size(), so the following call must
    // carry ffLoopReset.
    if (flags.Contains(ffLoopReset)) Next = 0;
    if (Items.empty()) {
      // FEvalOut keeps its old value here; callers must look at FResultContent first.
      FResultContent = rcEmpty;
      return;
    }
    FEvalOut->Assign(*Items[Next], nullptr);
    FEvalOut->Code = Items[Next]->Code;
    ++Next;
    // Next is already advanced: three items report rcElement, rcElement, rcLast.
    FResultContent = Items.size() == 1 ? Single : TKivResultContent(Next < Items.size() ? rcElement : rcLast);
  }
  std::string ExportText(TKivExportOptions) const override { return "yielding"; }
  void DetermineTypesImpl(const TTreeLevel*) override {}
};

}  // namespace lu_test
