#pragma once

// Differences between stored application documents, node by node.

#include "merge/UMergeConflict.h"
#include "storage/document/UBXMLDocument.h"

#include <string>
#include <vector>

namespace DudizezAzevoz {

// Compares two stored application documents (plain containers) node by node and adds at most one
// "internaldiff" text difference below conflict. Text that is no container fails with the reader's error.
void InternalDifference(TMergeConflict& conflict, const std::string& olderText, const std::string& newerText);
// One line per difference, each starting with the path of the node in a: the first difference below a
// node ends the comparison of that node.
std::vector<std::string> CompareDocumentTrees(const TBXMLNodePtr& a, const TBXMLNodePtr& b);

}  // namespace DudizezAzevoz
