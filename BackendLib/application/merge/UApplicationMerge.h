#pragma once

// Merges and differences of whole applications over their saved document trees.

#include "merge/UMergeConflict.h"
#include "model/UMergeTypes.h"

#include <functional>
#include <memory>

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
// The older version as DiffApplications compares it: repaired, then saved with the merge's type
// markers. Neither a difference nor a resolution of one changes the document, so one serves many.
TBXMLDocumentPtr DiffVersionDocument(TApplication& older);
// DiffApplications against an older version already prepared by DiffVersionDocument.
std::unique_ptr<TApplicationMergeConflict> DiffApplications(TApplication& older, const TBXMLDocumentPtr& olderDocument,
                                                            TApplication& newer, TMergeCompareType compareType,
                                                            const TApplicationSectionsMerge& sections = {});

}  // namespace DudizezAzevoz
