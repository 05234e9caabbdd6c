#pragma once

// Expressions evaluated at the nodes of a built level tree: the fixture of the scope functions and of
// everything that reads the tree. A row is (node, expression, expected); every row is evaluated as
// written and inside nooptimize(...), and both must give the expected text.

#include "model/UDependencyCallback.h"
#include "ukiv/KivCaseRunner.h"
#include "ukiv/KivTesting.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivEvaluate.h"
#include "ukiv/values/UKivVar.h"
#include "views/TreeBuildTesting.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lu_test {

// Every scope is allowed unless a row says otherwise.
inline DudizezAzevoz::TKivAvailableScopesSet AllScopes() {
  using namespace DudizezAzevoz;
  return TKivAvailableScopesSet::FromBits((1u << TKivAvailableScopes::Count) - 1);
}

// A place in the built tree: the depth of the level (0 the root level) and the node's index there.
struct KivTreeNode {
  int32_t Depth = 0;
  int32_t Index = 0;
};

struct KivTreeRow {
  KivTreeNode Node;
  std::string Expression;
  // The result as KivCaseRunner prints it ("integer 3", "text@-2 ", ...); a list expression gives its
  // elements so printed, joined by " | ", and "<empty>" for no element.
  std::string Expected;
};

class KivTreeFixture : public TreeBuildFixture {
 protected:
  std::unique_ptr<DudizezAzevoz::TKiv> CompileAt(const std::string& text,
                                                 DudizezAzevoz::TKivAvailableScopesSet scopes = AllScopes()) {
    using namespace DudizezAzevoz;
    KivOptions options;
    options.Settings = TExpressionStringSettings(eslBoth, ertAny, scopes, genNoHTML);
    options.DataSet = &DataSet;
    options.Tables = {Table};
    return CompileKiv(text, options);
  }

  DudizezAzevoz::TTreeMapNodeConst NodeAt(KivTreeNode at) { return Level(at.Depth).Node(at.Index); }

  // The printed result of the expression at the node; a list prints all its elements.
  std::string EvaluateAt(const std::string& text, KivTreeNode at,
                         DudizezAzevoz::TKivAvailableScopesSet scopes = AllScopes()) {
    return Evaluate(*CompileAt(text, scopes), at);
  }

  // The messages of the expression after its evaluation at the node, errors first.
  std::vector<std::string> MessagesAt(const std::string& text, KivTreeNode at,
                                      DudizezAzevoz::TKivAvailableScopesSet scopes = AllScopes()) {
    auto kiv = CompileAt(text, scopes);
    Evaluate(*kiv, at);
    std::vector<std::string> texts;
    for (const DudizezAzevoz::TKivMessage& m : kiv->Errors) texts.push_back(m.Text);
    for (const DudizezAzevoz::TKivMessage& m : kiv->GetMessages())
      if (!kiv->Errors.Contains(m.Text)) texts.push_back(m.Text);
    return texts;
  }

  std::string Evaluate(DudizezAzevoz::TKiv& kiv, KivTreeNode at) {
    using namespace DudizezAzevoz;
    if (!kiv.Errors.empty()) return "<not evaluated>";
    const TTreeMapNodeConst node = NodeAt(at);
    kiv.EvaluateAtNode(node, false, &NoDependencyTracking, TKivEvalFWFlags{ffLoopReset});
    if (!kiv.FTypesDetermined || !kiv.FCanEvaluate || !kiv.FRoot) return "<not evaluated>";
    TKivExpression& root = *kiv.FRoot;
    if (root.FResultContent == rcScalar) return Printed(*kiv.FEvalOut);
    std::string text;
    // The root has handed out the first element; the rest follow one evaluation each.
    for (int32_t guard = 0; guard < 100000; ++guard) {
      if (root.FResultContent == rcEmpty) break;
      if (!text.empty()) text += " | ";
      text += Printed(*root.FEvalOut);
      if (root.FResultContent != rcElement) break;
      root.EvaluateAt(node, TKivEvalFWFlags{});
    }
    return text.empty() ? "<empty>" : text;
  }

  // A scope prints as the depth and index of its node ("node 2:5"), a record node also with its record.
  std::string Printed(const DudizezAzevoz::TKivVar& value) {
    using namespace DudizezAzevoz;
    if (value.Type == varScope && value.Code >= 0) {
      const TTreeMapNodeConst node = static_cast<const TKivVar_Scope&>(value).Value;
      if (node == NullNode) return "node null";
      std::string text = "node " + std::to_string(node.TreeLevel->Depth) + ":" + std::to_string(node.NodeIndex);
      if (node.TreeLevel->IsBottom() && node.NodeIndex >= 0 &&
          static_cast<uint64_t>(node.NodeIndex) < node.TreeLevel->NRecord.size())
        text += " r" + std::to_string(node.TreeLevel->NRecord[static_cast<uint64_t>(node.NodeIndex)].Index);
      return text;
    }
    TKivEvaluation e;
    e.Evaluated = true;
    e.Type = value.TypeName();
    e.Code = value.Code;
    e.Value = value.ToStandardText(StandardFormatSettings);
    return PrintedEvaluation(e);
  }

  // Each row as written and inside nooptimize(...).
  void RunRows(const std::vector<KivTreeRow>& rows) {
    for (const KivTreeRow& row : rows) {
      SCOPED_TRACE(row.Expression + " at " + std::to_string(row.Node.Depth) + ":" + std::to_string(row.Node.Index));
      EXPECT_EQ(EvaluateAt(row.Expression, row.Node), row.Expected);
      EXPECT_EQ(EvaluateAt("nooptimize(" + row.Expression + ")", row.Node), row.Expected) << "inside nooptimize";
    }
  }

};

// The expected values of one expression at every node of some levels: {depth, values in level order}.
struct KivLevelValues {
  int32_t Depth = 0;
  std::vector<std::string> Values;
};

// One row per node of each listed level.
inline std::vector<KivTreeRow> RowsAtLevels(const std::string& expression, const std::vector<KivLevelValues>& levels) {
  std::vector<KivTreeRow> rows;
  for (const KivLevelValues& level : levels) {
    for (size_t i = 0; i < level.Values.size(); ++i)
      rows.push_back({{level.Depth, static_cast<int32_t>(i)}, expression, level.Values[i]});
  }
  return rows;
}

}  // namespace lu_test
