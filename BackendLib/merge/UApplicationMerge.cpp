/*
 * Walks two documents side by side, pairing children by position, and hangs the collected
 * difference lines below a conflict as a single text difference.
 */
#include "merge/UApplicationMerge.h"

#include "UStreams.h"
#include "merge/UThreewayMerge.h"
#include "storage/document/UBXMLContainer.h"
#include "storage/document/UStreamLoadSave.h"

#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

void CompareTrees(const TBXMLNodePtr& a, const TBXMLNodePtr& b, std::vector<std::string>& lines) {
  if (!a && !b) return;
  if (!a || !b) {
    // A path needs a node: the one present names the place.
    lines.push_back(NodePath(a ? a : b) + ": !a || !b");
    return;
  }
  const std::string path = NodePath(a);
  if (a->FType != b->FType) return lines.push_back(path + ": type");
  // Equal counts are required here because the loop below indexes both child lists with the same
  // i. One inserted child therefore gives a single size line and nothing from below that node.
  if (a->FChildNodes.size() != b->FChildNodes.size()) return lines.push_back(path + ": size");
  if (a->FValue != b->FValue) return lines.push_back(path + ": " + a->FValue + " != " + b->FValue);
  if (a->FName != b->FName) return lines.push_back(path + ": " + a->FName + " != " + b->FName);
  for (size_t i = 0; i < a->FChildNodes.size(); ++i) CompareTrees(a->FChildNodes[i], b->FChildNodes[i], lines);
}

}  // namespace

void InternalDifference(TMergeConflict& conflict, const std::string& olderText, const std::string& newerText) {
  TStringStream older(olderText), newer(newerText);
  const TBXMLDocumentPtr a = ReadBXMLContainer(older, "");
  const TBXMLDocumentPtr b = ReadBXMLContainer(newer, "");
  const std::vector<std::string> lines = CompareDocumentTrees(a->DocumentElement(), b->DocumentElement());
  // Equal documents leave the conflict without a new child.
  if (lines.empty()) return;
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
  const Nodes nodes(cpDiff, nullptr, nullptr, MakeBXMLNode("internal-diff"), nullptr, nullptr, nullptr);
  // The whole list goes in as the base text against an empty mine text. Lines are joined by line
  // feeds with none at the end, so two lines make a text with one line feed.
  conflict.AddChildConflict(std::make_unique<TTextBasedDifference>(&conflict, nodes, "internaldiff", text, ""));
}

std::vector<std::string> CompareDocumentTrees(const TBXMLNodePtr& a, const TBXMLNodePtr& b) {
  std::vector<std::string> lines;
  CompareTrees(a, b, lines);
  return lines;
}

}  // namespace DudizezAzevoz
