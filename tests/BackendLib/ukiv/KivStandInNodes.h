#pragma once

// Nodes that stand in for the expression node classes in parser tests and benchmarks, until those classes
// install their own factories. Free of GoogleTest, so that benchmarks can use it too.

#include "ukiv/UKiv.h"
#include "ukiv/UKivFunctions.h"
#include "ukiv/UKivOperators.h"
#include "ukiv/UKivRegistry.h"
#include "ukiv/UKivTokens.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kiv_test {

using namespace DudizezAzevoz;

// Keeps its name and parses its operand slices under itself, as a function node's construction does;
// exports as name(operand, ...), a leaf as its name.
class TStandInNode : public TKivExpression {
 public:
  std::string Name;
  std::vector<std::unique_ptr<TKivExpression>> Operands;

  TStandInNode(TKivExpression* parent, std::string name) : TKivExpression(parent), Name(std::move(name)) {
    FParent = parent;
  }
  TStandInNode(TKivExpression* parent, std::string name, std::vector<TKivTokens>& operands)
      : TStandInNode(parent, std::move(name)) {
    Operands.reserve(operands.size());
    for (TKivTokens& operand : operands) {
      std::unique_ptr<TKivExpression> child;
      operand.Parse(child, this);
      Operands.push_back(std::move(child));
    }
  }
  void Evaluate(TTreeMapNodeConst, TKivEvalFWFlags) override {}
  void DetermineTypesImpl(const TTreeLevel*) override {}
  std::string ExportText(TKivExportOptions options) const override {
    if (Operands.empty() && Name.find(':') != std::string::npos) return Name;
    std::string text = Name + "(";
    for (size_t i = 0; i < Operands.size(); ++i) {
      if (i > 0) text += ", ";
      text += Operands[i] ? Operands[i]->ExportText(options) : "<none>";
    }
    return text + ")";
  }
};

inline std::string SliceText(const TKivTokens& slice) {
  std::string text;
  for (const TKivToken* token : slice.Tokens) {
    if (!text.empty()) text += " ";
    text += token->Text;
  }
  return text;
}

// Operators by their token ("prefix." for the table-prefix point), prefix rows as not, neg and pos.
inline std::string NodeName(const TKivOperatorEntry& row, bool prefix) {
  if (prefix) return row.Token == mtNot ? "not" : row.Token == mtMinus ? "neg" : "pos";
  if (row.Descriptor.Type == "TKivTablePrefix") return "prefix.";
  return std::string(TokenText(static_cast<TKivTokenEnumDef>(row.Token)));
}

// Installs stand-in factories in every operator row and item builder, and the parser as the compiled
// expression's, while it lives; puts the originals back afterwards. Leaves are lit:, const:, ref:, item:, special:,
// user: and leaf: with their texts.
class TStandInNodes {
 public:
  TStandInNodes()
      : FBinary((KivStartUp(), BinaryOperators)),
        FPrefix(PrefixOperators),
        FBuilders(KivItemBuilders),
        FParser(TKiv::Parser()) {
    TKiv::Parser() = [](TKivTokens& tokens, TKivExpression* parent) {
      std::unique_ptr<TKivExpression> root;
      tokens.Parse(root, parent);
      return root;
    };
    for (TKivOperatorEntry& row : BinaryOperators) Install(row, false);
    for (TKivOperatorEntry& row : PrefixOperators) Install(row, true);
    KivItemBuilders.Constant = [](TKivExpression* parent, TKivTokens& slice, int32_t row) {
      return Leaf(parent, row < 0 ? "lit:" + SliceText(slice) : "const:" + KIVConstants()[size_t(row)].Name);
    };
    KivItemBuilders.Reference = [](TKivExpression* parent, TKivTokens& slice) {
      return Leaf(parent, "ref:" + SliceText(slice));
    };
    KivItemBuilders.ItemReference = [](TKivExpression* parent, TKivTokens& slice) {
      return Leaf(parent, "item:" + SliceText(slice));
    };
    KivItemBuilders.SpecialVariable = [](TKivExpression* parent, int32_t index) {
      return Leaf(parent, "special:" + std::to_string(index));
    };
    KivItemBuilders.UserVariable = [](TKivExpression* parent, const std::string& name) {
      return Leaf(parent, "user:" + name);
    };
    KivItemBuilders.List = [](TKivExpression* parent, std::vector<TKivTokens>& arguments) {
      return TKivExpressionPtr(new TStandInNode(parent, "list", arguments));
    };
    KivItemBuilders.LeafTable = [](TKivExpression* parent, TKivTokens& slice) {
      return Leaf(parent, "leaf:" + SliceText(slice));
    };
    KivItemBuilders.Function = [](TKivExpression* parent, int32_t index, std::vector<TKivTokens>& arguments) {
      return TKivExpressionPtr(new TStandInNode(parent, KivFunctionName(index), arguments));
    };
  }
  ~TStandInNodes() {
    BinaryOperators = FBinary;
    PrefixOperators = FPrefix;
    KivItemBuilders = FBuilders;
    TKiv::Parser() = FParser;
  }
  TStandInNodes(const TStandInNodes&) = delete;
  TStandInNodes& operator=(const TStandInNodes&) = delete;

 private:
  static TKivExpressionPtr Leaf(TKivExpression* parent, std::string name) {
    return TKivExpressionPtr(new TStandInNode(parent, std::move(name)));
  }
  static void Install(TKivOperatorEntry& row, bool prefix) {
    const std::string name = NodeName(row, prefix);
    row.Descriptor.CreateFunc = [name](TKivExpression* parent, std::vector<TKivTokens>& operands, bool) {
      return TKivExpressionPtr(new TStandInNode(parent, name, operands));
    };
  }

  std::vector<TKivOperatorEntry> FBinary, FPrefix;
  TKivItemBuilders FBuilders;
  TKiv::TParseFunction FParser;
};

}  // namespace kiv_test
