#pragma once

// Merges and differences of whole applications over their saved document trees.

#include "merge/UMergeConflict.h"
#include "model/UMergeTypes.h"
#include "storage/document/UBXMLDocument.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TApplication;

// Merges the application's sections of the document elements in nodes into the result element, adding
// conflicts below the root. By default the application model's own section merge.
using TApplicationSectionsMerge =
    std::function<void(const Pointers<TApplication>& ptrs, Nodes& nodes, TApplicationMergeConflict& root)>;

// Merges mine and theirs against base (all three required, none with pending conflicts) into a new
// application on mine's core. The result keeps what the merge could not decide as its pending merge
// conflict; it has none when nothing conflicted.
std::unique_ptr<TApplication> MergeApplications(const Pointers<TApplication>& p,
                                                const TApplicationSectionsMerge& sections = {});
// The differences from older to newer as a conflict tree; the compare type must be a difference mode.
std::unique_ptr<TApplicationMergeConflict> DiffApplications(TApplication& older, TApplication& newer,
                                                            TMergeCompareType compareType,
                                                            const TApplicationSectionsMerge& sections = {});
// Compares two stored application documents (plain containers) node by node and adds at most one
// "internaldiff" text difference below conflict. Text that is no container fails with the reader's error.
void InternalDifference(TMergeConflict& conflict, const std::string& olderText, const std::string& newerText);
// One line per difference, each starting with the path of the node in a: the first difference below a
// node ends the comparison of that node.
std::vector<std::string> CompareDocumentTrees(const TBXMLNodePtr& a, const TBXMLNodePtr& b);

}  // namespace DudizezAzevoz
