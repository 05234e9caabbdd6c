// The browser's back and forward buttons across dashboards: each state change becomes an entry of the
// application's history, named in the page address by a hash "position/dashboard index//path".

#include "StringConvert.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UNavInfo.h"
#include "json/UJSONBuilder.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "model/UDependencyCallback.h"
#include "model/UModelEditor.h"
#include "model/UModelReader.h"
#include "model/UModelRoles.h"
#include "model/UModelSession.h"
#include "rendering/UHTMLwrite.h"
#include "text/UStringRoutines.h"

#include <cctype>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

// The navigation path of the dashboard from the root down, each name followed by "|".
std::string NavigationPath(const TModelRoles& application, const TDashboard& dashboard) {
  TNavInfo& nav = NavInfoOf(*application.Reader);
  std::string path;
  const TSmallGroupedListItem* node = nav.FTree.FindNode(dashboard.UID());
  while (node) {
    std::string name;
    bool found = false;
    if (node->Type == glDashboard) {
      if (const TDashboard* shown = nav.FDashboards.Dashboards.Find(node->Item.UID)) {
        name = shown->DisplayName;
        found = true;
      }
    } else if (node->Type == glNavinfoGroup) {
      if (const TNavInfoGroup* group = nav.FGroups.Find(node->Item.UID)) {
        name = group->Name;
        found = true;
      }
    }
    if (found) path = application.Session->TranslateForEndUser(name, NoDependencyTracking) + "|" + path;
    node = nav.FTree.Find(node->Parent.UID);
  }
  return path;
}

// The parts between slashes, empty ones kept.
std::vector<std::string> SlashParts(const std::string& text) {
  std::vector<std::string> parts(1);
  for (const char c : text) {
    if (c == '/')
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

}  // namespace

std::string MakeBackForwardPath(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '-';
  }
  for (char& c : path) {
    if (c == '|') c = '/';
  }
  for (char& c : path) {
    const unsigned char byte = static_cast<unsigned char>(c);
    // ASCII letters and digits only: every byte of a multi-byte character becomes a hyphen.
    const bool plain = byte < 0x80 && std::isalnum(byte);
    if (!plain && c != '.' && c != '/') c = '-';
  }
  return path;
}

void THTMLwrite::WriteBackForward(TJSONObject& reply, const std::string& setBackForward) {
  if (!FApplication) return;
  // A request that came from the history makes no new entry.
  if (!setBackForward.empty() && setBackForward.compare(0, 3, "-1/") != 0) return;
  const int32_t position = FApplication.Editor->AddBackForwardState();
  TSetOfDashboards& dashboards = NavInfoOf(*FApplication.Reader).FDashboards;
  std::string path;
  if (dashboards.ActiveDashboard) path = NavigationPath(FApplication, *dashboards.ActiveDashboard);
  const std::string hash = std::to_string(position) + "/" + std::to_string(dashboards.GetActiveDashboardIndex()) +
                           "//" + MakeBackForwardPath(path);
  TJSONObject backForward;
  backForward.Add("hash", hash);
  backForward.Add("changed", true);
  reply.AddObject("backforward", backForward);
}

void THTMLwrite::SetBackForward(const std::string& backForwardData) {
  if (!FApplication) return;
  const std::vector<std::string> parts = SlashParts(backForwardData);
  if (parts.size() < 2) throw lu::exception("Invalid request: BackForwardData");
  const int32_t position = StrToInt32(parts[0]);
  const int32_t index = StrToInt32(parts[1]);
  // Positions below -1 were never handed out; -1 means "no position" and would collide with it. Taken
  // as the current position, -5 would make the next entry empty the whole history and hand out -4 to -1,
  // and going back to the entry at -1 would open a dashboard instead of restoring it.
  if (position < -1) throw lu::exception("Invalid request: BackForwardData");
  TSetOfDashboards& dashboards = NavInfoOf(*FApplication.Reader).FDashboards;
  const auto openByIndex = [&] {
    if (index >= 0 && static_cast<size_t>(index) < dashboards.size())
      dashboards.SetActiveDashboard(dashboards[static_cast<size_t>(index)].get());
  };
  if (position != -1) {
    if (!FApplication.Editor->RestoreBackForwardState(position)) openByIndex();
  } else {
    openByIndex();
  }
  if (const TDashboard* active = dashboards.ActiveDashboard)
    Log("Info: BackForwardDasboard: &id=" + URLEncode(active->InternalName) +
        "&name=" + URLEncode(active->DisplayName));
}

}  // namespace DudizezAzevoz
