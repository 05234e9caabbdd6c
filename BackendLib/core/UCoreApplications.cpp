// The applications of an application set: the modules its application files define, the codes of
// the releases that share the environment's data, and the list a user chooses from, which merges
// the project rows of the authentication database with the workspace, the release or the instances.

#include "core/UCore.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "UStreams.h"
#include "core/UCoreResources.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "service/UGit.h"
#include "storage/UJsonMarkedFile.h"
#include "storage/document/UBXMLContainer.h"
#include "storage/streams/UFileToString.h"

#include <QDir>

#include <algorithm>
#include <utility>

namespace DudizezAzevoz {

namespace {

// Matched with its case everywhere in these functions: as the name filter of a folder scan, and by
// ends_with on release trees and on the rows' application files. "crm.LUP" is therefore no
// application file on either path.
const std::string ApplicationFileExtension = ".lup";

// The plain files of the folder whose names end exactly in ".lup", in name order; a name that begins
// with a dot among them, as in a release tree.
std::vector<std::string> ApplicationFilesOfFolder(const std::string& folder) {
  std::vector<std::string> names;
  // The case-sensitive filter and the hidden files make a folder scan accept the same names as the
  // ends_with test on a release tree. A folder that does not exist gives an empty list, not an
  // error.
  const QDir dir(QString::fromStdString(folder), "*" + QString::fromStdString(ApplicationFileExtension),
                 QDir::Name, QDir::Files | QDir::Hidden | QDir::CaseSensitive);
  for (const QString& entry : dir.entryList()) names.push_back(entry.toStdString());
  return names;
}

// The modules of one application file.
TApplicationModules ReadModulesOfFile(const std::string& path) {
  const std::unique_ptr<TStream> stream = OpenPathStream(path);
  const TBXMLDocumentPtr document = ReadBXMLContainer(*stream, "");
  TApplicationModules modules;
  const TBXMLNodePtr element = document->DocumentElement();
  // A document without a root element counts as a file that defines no modules, which the
  // workspace list still shows under its own name.
  if (!element) return modules;
  TLoadSave ToFrom(lseLoadXML, TVersionSet(), TVersionSet());
  ToFrom.FromVersionInfo(*document);
  // A document without "ModulesInfo" gets an empty child here. That changes only the copy in
  // memory, which is dropped on return.
  modules.ReadModulesInfo(ToFrom, element->GetOrAddChild("ModulesInfo"));
  return modules;
}

// Exactly "1" is true. A project without an access row has NULL in the joined column, which is not
// "1" and so reads as no access.
bool IsFlagText(const std::string& text) { return text == "1"; }

// Gives the first match in list order, or null. The pointer goes into the vector, so it must not
// be kept across an emplace_back or an erase.
TProjectInfo* FirstWithCode(std::vector<TProjectInfo>& list, const std::string& code) {
  const auto found = std::find_if(list.begin(), list.end(), [&](const TProjectInfo& p) { return p.Code == code; });
  return found == list.end() ? nullptr : &*found;
}

void KeepOnlyCodesOf(std::vector<TProjectInfo>& list, const TScannedModules& modules) {
  std::erase_if(list, [&](const TProjectInfo& p) { return !modules.contains(p.Code); });
}

TStringMap ReadTextMap(const std::string& path) { return ParseJSONToStringMap(FileToBytes(path)); }

// An absent key and an empty value look the same to callers, so a description without "dbid" is
// handled like one with an empty id.
std::string TextOf(const TStringMap& map, const std::string& key) {
  const auto found = map.find(key);
  return found == map.end() ? std::string() : found->second;
}

// Code, file and texts of an instance description.
void TakeDescription(TProjectInfo& project, const TStringMap& description) {
  // All five fields are overwritten, and a key the description lacks clears its field. Name,
  // Fallback, Id and the access flags keep what the project row gave.
  project.Code = TextOf(description, "code");
  project.Config = TextOf(description, "config");
  project.Image = TextOf(description, "image");
  project.Description = TextOf(description, "description");
  project.MoreInformation = TextOf(description, "moreinformation");
}

// The folder of the environment's index of active instances for the organisation.
std::string InstancesFolder(const TCore& core, const std::string& environment) {
  // For environment "live" and a session without an organisation this is
  // "datax/_instances/live/_org/" below the configuration root.
  return core.ConfigRoot() + "datax/_instances/" + environment + "/" + core.OrganizationCode() + "/";
}

// Every release file that no row names stays listed, without access; applications without an active
// instance lose the user's access.
void MergeReleaseFiles(const TCore& core, std::vector<TProjectInfo>& list, const std::string& release,
                       const std::string& environment, const std::set<std::string>& knownFiles,
                       const std::set<std::string>& knownCodes) {
  for (const std::string& file : ListGitTreeFiles(release)) {
    if (!file.ends_with(ApplicationFileExtension) || knownFiles.contains(file) || knownCodes.contains(file)) continue;
    TProjectInfo& project = list.emplace_back();
    project.Name = ExtractFileName(file);
    project.Code = file;
    project.Config = file;
  }
  // Keys are "instance-" plus the application code. The loop below can take UserAccess away but
  // does not grant it, and it leaves OrgAccess alone.
  const std::map<std::string, std::string> index = ReadJsonMarkedFile(InstancesFolder(core, environment), "index");
  for (TProjectInfo& project : list) {
    const auto entry = index.find("instance-" + project.Code);
    if (entry == index.end() || entry->second.empty()) project.UserAccess = false;
  }
}

// The applications of the environment's active instances, with the texts of their descriptions.
void MergeActiveInstances(const TCore& core, std::vector<TProjectInfo>& list, const std::string& environment,
                          const std::set<std::string>& knownCodes) {
  const std::string folder = InstancesFolder(core, environment);
  const std::map<std::string, std::string> index = ReadJsonMarkedFile(folder, "index");
  // Descriptions by application code. The map must stay unchanged once byId is filled, since byId
  // points at its values.
  std::map<std::string, TStringMap> byCode;
  const std::string prefix = "instance-";
  for (const auto& [key, instance] : index) {
    if (!key.starts_with(prefix)) continue;
    // "instance-CRM" gives the code "CRM".
    const std::string code = key.substr(prefix.size());
    const std::string extraInfo = folder + instance + "extrainfo.json";
    if (FileExists(extraInfo)) {
      byCode[code] = ReadTextMap(extraInfo);
    } else if (const TProjectInfo* project = FirstWithCode(list, code)) {
      Log("Warning: No modules found in instance for module with application code '" + code +
          "', falling back to old behavior.");
      // An instance without "extrainfo.json" gets a description built from its row, with the row's
      // own id, so that the row survives the filtering by id below. Without such a row the code
      // gets no description and drops out.
      byCode[code] = {{"code", code}, {"config", project->Config}, {"dbid", project->Id}};
    } else {
      Log("Warning: Active instance doesn't exist for module with application code '" + code + "'.");
    }
  }
  // By id, with the code each one came from.
  std::map<std::string, std::pair<std::string, const TStringMap*>> byId;
  for (const auto& [code, description] : byCode) {
    // A description that names another code than its index key is passed over, so it cannot claim
    // the project id for the wrong application.
    if (TextOf(description, "code") != code) continue;
    const std::string id = TextOf(description, "dbid");
    if (id.empty()) {
      Log("Warning: Invalid active module " + id + ": " + code + ".");
      continue;
    }
    // Codes come in ascending order, so the first one keeps a contested id unless it has no row
    // and a later one has. With id 7 claimed by "A" and "B", "A" stays if both have rows, while
    // "B" replaces it if just "B" has one.
    const auto [kept, added] = byId.try_emplace(id, code, &description);
    if (added) continue;
    const std::string& other = kept->second.first;
    Log("Warning: Duplicate active module " + id + ": " + code + "/" + other + ".");
    // The assignment overwrites the string that other refers to, so the warning above has to be
    // written first.
    if (knownCodes.contains(code) && !knownCodes.contains(other)) kept->second = {code, &description};
  }
  // Matching is by project id, not by code, so a row whose code differs from the description's is
  // kept and takes over the new code below. An active instance whose id has no row is not added to
  // the list.
  std::erase_if(list, [&](const TProjectInfo& p) { return !byId.contains(p.Id); });
  for (TProjectInfo& project : list) {
    LU_ASSERT_REPORT(byId.contains(project.Id), "InfoById.count(pi.Id)", __LINE__, "");
    TakeDescription(project, *byId.at(project.Id).second);
  }
}

}  // namespace

TScannedModules TCore::ScanApplications(std::string root) const {
  // The separator is needed because file names are appended directly to the root when the files
  // are read.
  if (!root.ends_with('/') && !root.ends_with('\\')) root += "/";
  const bool release = root.starts_with(GitPathPrefix);
  const std::vector<std::string> files =
      release ? ListGitTreeFiles(root.substr(GitPathPrefix.size())) : ApplicationFilesOfFolder(root);
  TScannedModules modules;
  for (const std::string& file : files) {
    // A release listing can hold other files as well; a folder listing has already been filtered.
    if (!file.ends_with(ApplicationFileExtension)) continue;
    // The range binds to a data member of the returned object, which keeps that temporary alive
    // for the whole loop.
    for (TModuleSettings& module : ReadModulesOfFile(root + file).Modules) {
      const auto found = modules.find(module.Code);
      // Two modules of the same code within one file are refused as well; the message then names
      // that file twice.
      if (found != modules.end())
        throw lu::exception("Duplicate application codes in '" + found->second.FileName + "' and '" + file + "'.");
      // Copied before the move: building the TScannedModule empties out module before emplace
      // makes the key, so passing module.Code itself could store a wrong key.
      const std::string code = module.Code;
      modules.emplace(code, TScannedModule{std::move(module), file});
    }
  }
  return modules;
}

std::set<std::string> TCore::LinkedApplicationCodes() {
  // An unselected core does not get the empty set here, because ConfigurationMode throws for it.
  if (ConfigurationMode() != cmEnvironment) return {};
  // Emptiness stands for "not scanned yet", so a group whose releases define no modules is scanned
  // again on each call.
  if (FLinkedApplicationCodes.empty()) {
    // Filled aside and kept only whole: a release that fails to scan leaves nothing behind that a
    // later call would take for the group's codes.
    std::set<std::string> codes;
    // The same code in several releases of the group is expected and merges in the set;
    // ScanApplications refuses duplicates just within one release.
    for (const std::string& environment : EnvironmentGroup(Environment()))
      for (const auto& entry : ScanApplications(std::string(GitPathPrefix) + "env/" + environment))
        codes.insert(entry.first);
    FLinkedApplicationCodes = std::move(codes);
  }
  return FLinkedApplicationCodes;
}

std::vector<TProjectInfo> TCore::GetProjectList(int32_t options) const {
  const TConfigurationMode mode = ConfigurationMode();
  // Environment and workspace are asked for only in the mode they belong to, since Workspace and
  // ConfigurationMode can throw. Instance mode passes both empty and finds its folder through
  // InstancePath.
  return GetProjectListForMode(mode, mode == cmEnvironment ? Environment() : std::string(),
                               mode == cmWorkspace ? Workspace() : std::string(), options);
}

std::vector<TProjectInfo> TCore::GetProjectListForMode(TConfigurationMode mode, const std::string& environment,
                                                       const std::string& workspace, int32_t options) const {
  TSQLiteTransaction transaction = AuthenticationDatabase.BeginTransaction("Open application", dbModeReadOnly);
  return ReadProjectList(transaction, mode, environment, workspace, options);
}

std::vector<TProjectInfo> TCore::ReadProjectList(TSQLiteTransaction& transaction, TConfigurationMode mode,
                                                 const std::string& environment, const std::string& workspace,
                                                 int32_t options) const {
  SqlParams params;
  // The values bind by position: the organisation id belongs to the first "?" of the query, the
  // user id to the second.
  params.AddAnonymous(OrganizationId());
  params.AddAnonymous(UserId());
  // The rows are read by column position: 0 config, 1 name, 2 code, 3 fallback, 5 and 6 the access
  // flags, 7 active, 8 id. The NULL holds position 4, so removing it would shift the later ones.
  // The left joins keep projects without access rows, and the ordering decides which of several
  // rows with one code FirstWithCode finds.
  const TSqlRows rows = transaction.Query(
      "select project.config, project.name, project.code, project.fallback, NULL, org_access.hasAccess, "
      "user_access.hasAccess, project.active, project.id  from project  left join (select * from "
      "project_organization_access where organizationID = ?) as org_access    on project.id = "
      "org_access.projectID  left join (select * from project_user_access where userID = ?) as user_access    on "
      "project.id = user_access.projectID  order by project.ordering, project.id",
      params);
  LU_ASSERT_REPORT(rows.empty() || rows[0].size() == 9, "qres.empty() || qres[0].size() == 9", __LINE__, "");
  // Ends the caller's transaction before the slower folder and release scans begin; the caller
  // cannot go on reading in it afterwards.
  transaction.Commit();

  std::vector<TProjectInfo> list;
  std::set<std::string> knownFiles, knownCodes;
  for (const TSqlRow& row : rows) {
    // The options are bits: 1 keeps inactive rows, 2 asks for the module texts, 3 does both.
    if (!IsFlagText(row[7]) && (options & ProjectListWithInactive) == 0) continue;
    if (mode != cmLegacy && !row[0].ends_with(ApplicationFileExtension)) continue;
    TProjectInfo& project = list.emplace_back();
    project.OrgAccess = IsFlagText(row[5]);
    project.UserAccess = IsFlagText(row[6]);
    project.Config = row[0];
    project.Name = row[1];
    project.Code = row[2];
    project.Fallback = row[3];
    project.Id = row[8];
    // Both sets describe the rows kept so far, not the whole table, and the merges below treat a
    // code or file missing from them as having no row.
    knownFiles.insert(project.Config);
    knownCodes.insert(project.Code);
  }
  const bool moduleTexts = (options & ProjectListWithModuleTexts) != 0;

  switch (mode) {
    case cmLegacy:
      return list;

    case cmWorkspace: {
      const std::string folder = GetWorkspaceDirectory(workspace, 0);
      TScannedModules modules = ScanApplications(folder);
      std::set<std::string> definingFiles;
      for (const auto& entry : modules) definingFiles.insert(entry.second.FileName);
      // An application file without modules is still listed, under its own name.
      for (const std::string& file : ApplicationFilesOfFolder(folder)) {
        // Skips files that gave at least one module, and a file whose name is already in use as a
        // module code.
        if (modules.contains(file) || definingFiles.contains(file)) continue;
        TScannedModule entry;
        entry.Module.Code = file;
        entry.Module.Name = ExtractFileName(file) + " (no modules!)";
        entry.FileName = file;
        // A row naming this file lends its code, unless a scanned module already has that code.
        // With "b.lup" empty of modules and a row of code "B" for it, the entry is listed as "B";
        // without the row its code is "b.lup".
        for (const TProjectInfo& project : list)
          if (project.Config == file && !modules.contains(project.Code)) {
            entry.Module.Code = project.Code;
            break;
          }
        const std::string code = entry.Module.Code;
        modules.emplace(code, std::move(entry));
      }
      for (const auto& [code, entry] : modules) {
        // Looked up anew for each module, because the emplace_back below may move the vector's
        // elements. Modules without a row follow the rows, in code order.
        TProjectInfo* project = knownCodes.contains(code) ? FirstWithCode(list, code) : nullptr;
        if (project == nullptr) {
          project = &list.emplace_back();
          project->OrgAccess = true;
          project->InDatabase = false;
          project->Code = code;
        }
        // The workspace wins over the database for file and name, also when the row exists.
        project->Config = entry.FileName;
        project->Name = entry.Module.Name;
        if (moduleTexts) {
          project->Image = ResourceReferenceToDataUri{this}(entry.Module.Image);
          project->Description = entry.Module.Description;
          project->MoreInformation = entry.Module.MoreInformation;
        }
      }
      // Drops rows whose code the workspace does not define. The entries appended above stay, as
      // their codes come from the same map.
      KeepOnlyCodesOf(list, modules);
      return list;
    }

    case cmEnvironment: {
      // A core that nothing selected yet (the console's) runs no environment: it lists from the release.
      // Asked of such a core, the configuration mode would throw and end the console's listing.
      const bool current = HasSelection() && ConfigurationMode() == cmEnvironment && environment == Environment();
      // The selected environment is read at the release tag fixed by the selection, any other one
      // through its environment name.
      const std::string release = current ? "tag/" + EnvTagID() + "/" : "env/" + environment + "/";
      // A data server lists what the release defines and looks at the instance index only in the
      // fallback for a release without modules.
      if (FApplType == atDataServer) {
        LU_ASSERT_REPORT(ConfigurationMode() == cmEnvironment && environment == Environment(),
                         "this->ConfigurationMode() == cmEnvironment && Environment == this->Environment()", __LINE__,
                         "");
        const TScannedModules modules = ScanApplications(std::string(GitPathPrefix) + release);
        if (modules.empty()) {
          Log("Warning: No modules defined in active release, falling back to old behavior.");
          MergeReleaseFiles(*this, list, release, environment, knownFiles, knownCodes);
          return list;
        }
        for (const auto& [code, entry] : modules) {
          // Unlike in a workspace, a row found here keeps its own name and application file; the
          // release adds just the texts, and those when asked.
          if (knownCodes.contains(code)) {
            if (moduleTexts) {
              TProjectInfo& project = *FirstWithCode(list, code);
              project.Image = ResourceReferenceToDataUri{this}(entry.Module.Image);
              project.Description = entry.Module.Description;
              project.MoreInformation = entry.Module.MoreInformation;
            }
            continue;
          }
          Log("Warning: Module defined in active release not found in database: " + code + " (" + entry.FileName +
              ").");
          TProjectInfo& project = list.emplace_back();
          // Both access flags keep their default of false, so a module without a row is listed but
          // grants no access.
          project.InDatabase = false;
          project.Name = entry.Module.Name;
          project.Code = code;
          project.Config = entry.FileName;
        }
        KeepOnlyCodesOf(list, modules);
        return list;
      }
      // For the selected environment the active instances decide the list; for another one, or
      // without a selection, the files of its release do.
      if (current)
        MergeActiveInstances(*this, list, environment, knownCodes);
      else
        MergeReleaseFiles(*this, list, release, environment, knownFiles, knownCodes);
      return list;
    }

    case cmInstance: {
      LU_ASSERT_REPORT(ConfigurationMode() == cmInstance, "this->ConfigurationMode() == cmInstance", __LINE__, "");
      const std::string folder = InstancePath();
      if (FileExists(folder + "extrainfo.json")) {
        const TStringMap description = ReadTextMap(folder + "extrainfo.json");
        const std::string id = TextOf(description, "dbid");
        // If no row has the instance's project id, the list comes back empty and the description
        // goes unused.
        std::erase_if(list, [&](const TProjectInfo& p) { return p.Id != id; });
        if (!list.empty()) {
          LU_ASSERT_REPORT(list.size() == 1, "ret.size() == 1", __LINE__, "");
          TakeDescription(list.front(), description);
        }
      } else {
        // Without a description the application is found by code. The file's bytes are compared as
        // they are, so a trailing line break would match no row.
        const std::string code = FileToBytes(folder + "module.txt");
        std::erase_if(list, [&](const TProjectInfo& p) { return p.Code != code; });
      }
      return list;
    }
  }
  // Reached only for a mode value outside the enumeration's four, since each case returns.
  throw lu::exception("unknown configuration.");
}

}  // namespace DudizezAzevoz
