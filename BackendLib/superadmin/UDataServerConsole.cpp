#include "superadmin/UDataServerConsole.h"

#include "core/UCore.h"
#include "dataserver/UReleaseConsole.h"
#include "superadmin/USuperAdmin.h"
#include "superadmin/UWorkspaceCreation.h"

#include <memory>
#include <string>

namespace DudizezAzevoz {
namespace {

// The console without a web session, through the data server's interface.
class TDataServerConsole : public IReleaseConsole {
 public:
  explicit TDataServerConsole(TCore& core) : FCore(core), FConsole(&core) {}

  TStringMap LocalReleaseNames() const override { return FConsole.LocalReleaseNames(); }
  void ImportReleaseFromRemote(const std::string& remote, const std::string& release) override {
    FConsole.ImportReleaseFromRemote(remote, release);
  }
  void ImportReleaseFromDisk(TStream& archive) override { FConsole.ImportReleaseFromDisk(archive); }
  void CreateAppWithRelease(const std::string& name, const std::string& remote, const std::string& release) override {
    FConsole.CreateAppWithRelease(name, remote, release);
  }
  // The user's workspaces live in the user folder the workspace layer defines (the login in
  // hexadecimal); a URL-encoded folder would name a workspace that does not exist.
  void SetUserWorkspaceBuild(const std::string& name, const std::string& build) override {
    FConsole.SetWorkspaceBuild(WorkspaceUserFolder(FCore) + "/" + name, build);
  }
  void ActivateRelease(const std::string& environment, const std::string& releaseName,
                       const std::string& tagId) override {
    FConsole.ActivateApplicationRelease(environment, releaseName, tagId, "", "", false);
  }

 private:
  TCore& FCore;
  TSuperAdminBase FConsole;
};

std::unique_ptr<IReleaseConsole> MakeDataServerConsole(TCore& core) {
  return std::make_unique<TDataServerConsole>(core);
}

}  // namespace

void RegisterDataServerConsole() { SetReleaseConsoleMaker(&MakeDataServerConsole); }

}  // namespace DudizezAzevoz
