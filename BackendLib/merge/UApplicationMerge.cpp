#include "merge/UApplicationMerge.h"

#include "UAssert.h"
#include "UStreams.h"
#include "application/UApplication.h"
#include "application/USerializationVisitors.h"
#include "log/ULogging.h"
#include "merge/UThreewayMerge.h"
#include "model/ULoadSaveContext.h"
#include "storage/document/UBXMLContainer.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <utility>

namespace DudizezAzevoz {

namespace {

const char* const DocumentElement = "LumoraProjectFile";

// The attribute-name repair that runs over every version before it is compared.
void FixAttributeNames(std::initializer_list<TApplication*> applications) {
  TLoadSaveContext context;
  context.Kind = rtFixAttributeNames;
  for (TApplication* application : applications) {
    const ISerialize serializer = MakeISerialize(*application);
    SerializeToNewBXML(*application, context, *serializer);
  }
}

// The version as the merge compares it: saved with the merge's type markers.
TBXMLDocumentPtr VersionDocument(TApplication& application) {
  const TBXMLDocumentPtr document = NewBXMLDocument();
  const TBXMLNodePtr element = document->DocumentElementByName(DocumentElement);
  TLoadSave save = WriteVersionInfo(*document, lseSaveXML);
  TLoadSaveContext context;
  context.WriteTypeInfo = true;
  context.DataSet = &application.MultiDataSet();
  save.SetContext(&context);
  application.tofromXML(save, element);
  return document;
}

void ApplicationSections(const Pointers<TApplication>& p, Nodes& nodes, TApplicationMergeConflict& root) {
  TApplication::ThreewayMergeSections(p, nodes, root);
}

const TLoadSave CurrentLoad() {
  return TLoadSave(lseLoadXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
}

const TLoadSave CurrentSave() {
  return TLoadSave(lseSaveXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
}

void WarnAboutMovedAttributes(TApplication& mine, TApplication& thrs) {
  for (const auto& table : mine.MultiDataSet().Tables) {
    for (TTableItem* item : table->GetAttributes()) {
      const TTableItem* other = thrs.MultiDataSet().GetAttributeByUIDNoCreate(item->UID());
      if (other && other->Table() && item->Table() && other->Table()->UID() != item->Table()->UID())
        Log("Warning: We may be unable to merge, attribute '" + item->LogName() + "' may end up in multiple tables.");
    }
  }
}

void CompareTrees(const TBXMLNodePtr& a, const TBXMLNodePtr& b, std::vector<std::string>& lines) {
  if (!a && !b) return;
  if (!a || !b) {
    lines.push_back(NodePath(a ? a : b) + ": !a || !b");
    return;
  }
  const std::string path = NodePath(a);
  if (a->FType != b->FType) return lines.push_back(path + ": type");
  if (a->FChildNodes.size() != b->FChildNodes.size()) return lines.push_back(path + ": size");
  if (a->FValue != b->FValue) return lines.push_back(path + ": " + a->FValue + " != " + b->FValue);
  if (a->FName != b->FName) return lines.push_back(path + ": " + a->FName + " != " + b->FName);
  for (size_t i = 0; i < a->FChildNodes.size(); ++i) CompareTrees(a->FChildNodes[i], b->FChildNodes[i], lines);
}

}  // namespace

std::unique_ptr<TApplication> MergeApplications(const Pointers<TApplication>& p, const TApplicationSectionsMerge& sections) {
  LU_ASSERT(p.Base && p.Mine && p.Thrs);
  const TBXMLDocumentPtr result = NewBXMLDocument();
  FixAttributeNames({p.Base, p.Mine, p.Thrs});
  const TBXMLDocumentPtr base = VersionDocument(*p.Base), mine = VersionDocument(*p.Mine),
                         thrs = VersionDocument(*p.Thrs);
  WarnAboutMovedAttributes(*p.Mine, *p.Thrs);
  LU_ASSERT_REPORT(!p.Base->hasConflicts(), "!p.Base->hasConflicts()", __LINE__, "Cannot merge conflicted applications.");
  LU_ASSERT_REPORT(!p.Mine->hasConflicts(), "!p.Mine->hasConflicts()", __LINE__, "Cannot merge conflicted applications.");
  LU_ASSERT_REPORT(!p.Thrs->hasConflicts(), "!p.Thrs->hasConflicts()", __LINE__, "Cannot merge conflicted applications.");
  const TBXMLNodePtr resultElement = result->DocumentElementByName(DocumentElement);
  const TLoadSave load = CurrentLoad(), save = CurrentSave();
  TApplication* coreOf = p.Mine ? p.Mine : p.Thrs ? p.Thrs : p.Base;
  auto merged = std::make_unique<TApplication>(coreOf->Core());
  auto root = std::make_unique<TApplicationMergeConflict>(merged.get(), base->DocumentElement(),
                                                          mine->DocumentElement(), thrs->DocumentElement(),
                                                          std::make_unique<TLoadSave>(load));
  Nodes nodes(cpMerge, &load, &save, base->DocumentElement(), mine->DocumentElement(), thrs->DocumentElement(),
              resultElement);
  (sections ? sections : ApplicationSections)(p, nodes, *root);
  TLoadSave resultLoad = load;
  resultLoad.FromVersionInfo(*result);
  resultElement->RemoveDeletedNodes();
  TLoadSaveContext context;
  context.SkipLoadRepairs = true;
  context.DataSet = &merged->MultiDataSet();
  resultLoad.SetContext(&context);
  merged->tofromXML(resultLoad, resultElement);
  merged->MergeConflict = std::move(root);
  merged->FixIdAndNameClashes(p, nullptr);
  return merged;
}

std::unique_ptr<TApplicationMergeConflict> DiffApplications(TApplication& older, TApplication& newer,
                                                            TMergeCompareType CompareType,
                                                            const TApplicationSectionsMerge& sections) {
  LU_ASSERT(CompareType != cpMerge);
  FixAttributeNames({&older, &newer});
  const TBXMLDocumentPtr base = VersionDocument(older), mine = VersionDocument(newer);
  const TBXMLDocumentPtr result = NewBXMLDocument();
  const TBXMLNodePtr resultElement = result->DocumentElementByName(DocumentElement);
  const TLoadSave load = CurrentLoad(), save = CurrentSave();
  auto root = std::make_unique<TApplicationMergeConflict>(&newer, base->DocumentElement(), mine->DocumentElement(),
                                                          mine->DocumentElement(), std::make_unique<TLoadSave>(load));
  Nodes nodes(CompareType, &load, &save, base->DocumentElement(), mine->DocumentElement(), mine->DocumentElement(),
              resultElement);
  (sections ? sections : ApplicationSections)({&older, &newer, &newer}, nodes, *root);
  return root;
}

void InternalDifference(TMergeConflict& conflict, const std::string& olderText, const std::string& newerText) {
  TStringStream older(olderText), newer(newerText);
  const TBXMLDocumentPtr a = ReadBXMLContainer(older, "");
  const TBXMLDocumentPtr b = ReadBXMLContainer(newer, "");
  const std::vector<std::string> lines = CompareDocumentTrees(a->DocumentElement(), b->DocumentElement());
  if (lines.empty()) return;
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
  const Nodes nodes(cpDiff, nullptr, nullptr, MakeBXMLNode("internal-diff"), nullptr, nullptr, nullptr);
  conflict.AddChildConflict(std::make_unique<TTextBasedDifference>(&conflict, nodes, "internaldiff", text, ""));
}

std::vector<std::string> CompareDocumentTrees(const TBXMLNodePtr& a, const TBXMLNodePtr& b) {
  std::vector<std::string> lines;
  CompareTrees(a, b, lines);
  return lines;
}

}  // namespace DudizezAzevoz
