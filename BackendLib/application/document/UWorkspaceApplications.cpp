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
  TBXMLDocumentPtr document = DiffVersionDocument(*application);
  return std::make_shared<TDiffBase>(TDiffBase{std::move(application), std::move(document)});
}

std::unique_ptr<TApplicationMergeConflict> DiffApplicationVersions(TDiffBase& base, TApplication& current,
                                                                   bool internal) {
  return DiffApplications(*base.Application, base.Document, current, internal ? cpDiffInternal : cpDiff);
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
