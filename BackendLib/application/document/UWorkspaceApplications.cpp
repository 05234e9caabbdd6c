// The application model's side of the console's workspace listings and commits.

#include "application/document/UWorkspaceApplications.h"

#include "UStreams.h"
#include "application/document/UApplication.h"
#include "application/merge/UApplicationMerge.h"
#include "dashboards/UNavInfo.h"
#include "model/UDependencyCallback.h"
#include "tables/UMultiDataSet.h"

#include <memory>
#include <string>

namespace DudizezAzevoz {
namespace {

void DeleteApplication(TApplication* application) { delete application; }

TOwnedApplication Own(std::unique_ptr<TApplication> application) {
  return TOwnedApplication(application.release(), &DeleteApplication);
}

}  // namespace

TOwnedApplication ReadApplicationBytes(TCore* core, const std::string& bytes) {
  auto application = std::make_unique<TApplication>(core);
  TStringStream stream(bytes);
  application->ReadFromStream(stream);
  return Own(std::move(application));
}

TOwnedApplication NewEmptyApplication(TCore* core) {
  auto application = std::make_unique<TApplication>(core);
  application->InitNewApplication();
  application->MultiDataSet().Clear();
  application->NavInfo().Clear();
  return Own(std::move(application));
}

bool ApplicationHasConflicts(const TApplication& application) { return application.hasConflicts(); }

std::unique_ptr<TApplicationMergeConflict> DiffApplicationVersions(TApplication& base, TApplication& current,
                                                                   bool internal) {
  return DiffApplications(base, current, internal ? cpDiffInternal : cpDiff);
}

std::shared_ptr<TDiffBase> PrepareDiffBase(TOwnedApplication application) {
  TBXMLNodePtr element = DiffVersionDocument(*application)->DocumentElement();
  return std::make_shared<TDiffBase>(TDiffBase{std::move(application), std::move(element)});
}

std::unique_ptr<TApplicationMergeConflict> DiffApplicationVersions(TDiffBase& base, TApplication& current,
                                                                   bool internal) {
  // A difference's "nodename" path runs up to the first node without a live parent. A version read
  // for one comparison is under its document's root while compared, and loses that root with its
  // document before the differences are written; the kept element is put under a root made for this
  // comparison alone, so that its paths read the same.
  const TBXMLDocumentPtr document = NewBXMLDocument();
  document->Root()->FChildNodes.push_back(base.Element);
  base.Element->FParent = document->Root();
  return DiffApplications(*base.Application, document, current, internal ? cpDiffInternal : cpDiff);
}

void WritePlainApplication(TApplication& application, TStream& stream) {
  application.RemoveUnusedGhosts();
  application.WriteProjectDocument(stream, "BPLN", "", nullptr);
}

TApplicationCommitCheck CheckApplicationForCommit(const std::string& bytes) {
  TApplication application(nullptr);
  TStringStream stream(bytes);
  application.ReadFromStream(stream);
  if (application.hasConflicts()) return TApplicationCommitCheck::Conflicts;
  const Pointers<TApplication> self{&application, &application, &application};
  if (!application.CheckRefsBasedOnMineTheirs(false, self, NoDependencyTracking))
    return TApplicationCommitCheck::BrokenReferences;
  application.VerifySaveAndReload();
  return TApplicationCommitCheck::Fine;
}

}  // namespace DudizezAzevoz
