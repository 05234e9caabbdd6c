#pragma once

// A core of a benchmark's configuration root that opened the workspace "bench/ws", which is the
// benchmark's folder of applications (a link to it). The root is published as the installation
// root for the rest of the program. Its authentication database lists the application "bench" of
// the workspace's "bench.lup" for the session's organisation and user.

#include "UInstallLayout.h"
#include "core/UCore.h"
#include "fixtures/core/ProjectDatabase.h"

#include <filesystem>
#include <memory>
#include <string>

inline std::unique_ptr<DudizezAzevoz::TCore> BenchWorkspaceCore(const std::string& root,
                                                               const std::string& applications) {
  using namespace DudizezAzevoz;
  std::filesystem::create_directories(root + "workspaces/bench");
  // A program started again on the same root finds the link an earlier one made.
  if (!std::filesystem::is_symlink(root + "workspaces/bench/ws"))
    std::filesystem::create_directory_symlink(applications, root + "workspaces/bench/ws");
  TInstallLayout layout = GetInstallLayout();
  layout.FInstallDir = root;
  SetInstallLayout(std::make_unique<TInstallLayout>(layout));
  lu_test::WriteAuthenticationDatabase(root + "databases/authentication.db",
                                       std::string(lu_test::OneOrganizationAndUser) +
                                           lu_test::AccessibleProjectRow(1, "bench", "bench.lup"));
  auto core = std::make_unique<TCore>(atWebLive, std::string("{}"));
  core->UserSession.SuperAdminUserName = "bench";
  core->UserSession.OrganizationId = "1";
  core->UserSession.UserId = "1";
  core->SetWorkspace("bench/ws", "", "");
  return core;
}
