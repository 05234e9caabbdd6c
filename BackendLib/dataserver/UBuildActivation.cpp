/*
 * Decides whether an installed build may be activated and, if so, activates it. The same code
 * plays both sides of the check: CheckBuildActivation starts the candidate's program with this
 * build's description as JSON, and RunActivateBuildCheck is what answers inside the candidate.
 * Each side tests the other's major version against its own minimum, so either one can refuse.
 * TBuildActivationInfo carries the description out and the verdict back, and tofromInfo maps it in
 * both directions. HandleTaskActivateBuild runs the check first and starts the activation script
 * only on a positive verdict.
 */
#include "dataserver/UBuildActivation.h"

#include "StringConvert.h"
#include "SysUtils.h"
#include "core/UCore.h"
#include "dataserver/UDataServer.h"
#include "json/UJSONBuilder.h"
#include "json/UParseJson.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "lu/on_leave.h"
#include "service/UProcess.h"
#include "service/URequestUpdate.h"
#include "service/UVersionInfo.h"
#include "storage/document/UBXMLContainer.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"

#include <rapidjson/document.h>

#include <exception>
#include <memory>

namespace DudizezAzevoz {

// These four have external linkage only because the included header declares them extern; a const
// at namespace scope would otherwise be private to this file.
const TVersionSet BuildMajorVersion(1, {});
const TVersionSet BuildMinorVersion(1, {});
const TVersionSet MinActivatedMajorVersion(1, {});
const TVersionSet MinActivatorMajorVersion(1, {});

namespace {

constexpr const char* RootName = "root";

// A version set as the element {"Base", "Extra"}; a missing element loads as Base 0 without extras.
void tofromVersionSet(const TLoadSave& ls, const TBXMLNodePtr& node, TVersionSet& set, const std::string& name) {
  // Saving creates the element, while loading only looks it up and may get null, which leads to
  // the reset below.
  TBXMLNodePtr element = ls.isSaving() ? node->AddChild(name, lutKeyValueList, mtDefault) : node->FindChild(name);
  if (element)
    set.tofromXML(ls, element);
  else
    set = TVersionSet();
}

// One list of members serves saving and loading, so both directions keep the same names. The
// defaults amount to a refusal: the answer "{}" loads as CanActivate false with "Failed to load
// activation info", never as consent.
void tofromInfo(const TLoadSave& ls, const TBXMLNodePtr& root, TBuildActivationInfo& info) {
  ls.tofromBool(root, info.CanActivate, "CanActivate", false);
  ls.tofromStringSetting(root, info.Build, "Build", "");
  tofromVersionSet(ls, root, info.MajorVersion, "MajorVersion");
  tofromVersionSet(ls, root, info.MinorVersion, "MinorVersion");
  ls.tofromStringSetting(root, info.Message, "Message", "Failed to load activation info");
  ls.tofromStringSetting(root, info.MessageType, "MessageType", "error");
}

// This build's description of itself, with the verdict still to give.
TBuildActivationInfo OwnDescription(bool canActivate) {
  // Message and MessageType stay empty, so a description that is not refused later carries no
  // text.
  TBuildActivationInfo own;
  own.CanActivate = canActivate;
  own.Build = GetVersionText();
  own.MajorVersion = BuildMajorVersion;
  own.MinorVersion = BuildMinorVersion;
  return own;
}

// Build and the version sets are left as they are, so a refused record still tells which build
// answered.
void Refuse(TBuildActivationInfo& info, const char* message) {
  info.CanActivate = false;
  info.MessageType = "error";
  info.Message = message;
}

const char* const CandidateFails = "The selected build does not seem to work. Try removing and re-uploading it.";
const char* const CandidateTooOld =
    "The selected build cannot be activated because it is too old to be activated from the current superadmin "
    "build. Try downgrading your superadmin build to an in-between version first.";
const char* const ActivatorTooOld =
    "The selected build cannot be activated because the currently-active superadmin build is too old. Try updating "
    "your superadmin build to an in-between version first.";
const char* const CandidateUnclear =
    "Could not determine if it was safe to activate this build. Do not close this window, and verify in a new "
    "window if the new superadmin build works as expected.";

// The activation type's text in the audit log.
const char* TypeText(TBuildActivationType type) { return type == batDispatcher ? "Dispatcher" : "Superadmin"; }

}  // namespace

TBuildActivationType ParseBuildActivationType(const std::string& text) {
  const int32_t number = StrToInt32(text);
  // Tested before the cast, so that no value outside the enum gets through: "1" gives
  // batSuperadmin, "2" throws.
  if (number != batDispatcher && number != batSuperadmin)
    throw lu::exception("Failed to parse '" + text + "' as enum type 'TBuildActivationType'");
  return static_cast<TBuildActivationType>(number);
}

std::string TBuildActivationInfo::ToJson(const TBuildActivationInfo& info) {
  const TBXMLDocumentPtr document = NewBXMLDocument();
  const TBXMLNodePtr root = document->DocumentElementByName(RootName);
  // tofromInfo takes a non-const reference because it also loads, hence the copy of the const
  // argument.
  TBuildActivationInfo saved = info;
  tofromInfo(WriteVersionInfo(*document, lseSaveJson), root, saved);
  return root->WriteJSONText();
}

void TBuildActivationInfo::FromJson(TBuildActivationInfo& info, const std::string& text) {
  rapidjson::Document json;
  ParseJson(json, text, JsonExpectObject, false);
  const TBXMLDocumentPtr document = NewBXMLDocument();
  const TBXMLNodePtr root = document->DocumentElementByName(RootName);
  // The parsed JSON is turned into document nodes so that loading can go through the same
  // tofromInfo as saving.
  JSONToBXML(json, root);
  tofromInfo(TLoadSave(lseLoadJson, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), root, info);
}

TBuildActivationInfo CheckBuildActivation(const std::string& build, TCore* core) {
  TBuildActivationInfo answer;
  // The candidate's side reads only MajorVersion from this description; the verdict true in it has
  // no influence there.
  const TBuildActivationInfo own = OwnDescription(true);
  const TProcessResult result =
      RunProcess(core->BuildExecutable(build), {}, {"-activate-build-check", TBuildActivationInfo::ToJson(own)});
  // Tested before the output is looked at: whatever a failing program printed is not taken as an
  // answer.
  if (result.FExitCode != 0) {
    Refuse(answer, CandidateFails);
    return answer;
  }
  // A build from before the check knows no such command, and could not refuse anything.
  if (result.FStdOut.starts_with("Invalid command line option: -activate-build-check") &&
      result.FStdErr.starts_with("Finished.")) {
    answer.CanActivate = true;
    return answer;
  }
  try {
    TBuildActivationInfo::FromJson(answer, result.FStdOut);
    // Runs even when the candidate has already refused; if both sides object, this side's message
    // replaces the candidate's.
    if (!MinActivatedMajorVersion.isSupportedBy(answer.MajorVersion)) Refuse(answer, CandidateTooOld);
  } catch (const std::exception& e) {
    Log(std::string("Error: ") + e.what());
    Log("Log: activate-build-check response:\n--- stdout ---\n" + result.FStdOut + "\n--- stderr ---\n" +
        result.FStdErr + "\n---\n");
    // An unreadable answer does not block the activation: the verdict is positive but marked as a
    // warning, and both output streams go to the log for diagnosis.
    answer.CanActivate = true;
    answer.MessageType = "warning";
    answer.Message = CandidateUnclear;
  }
  return answer;
}

std::string RunActivateBuildCheck(const std::string& callerJson) {
  // Starts from a refusal, so the verdict turns positive only through the version test below.
  TBuildActivationInfo own = OwnDescription(false);
  TBuildActivationInfo caller;
  TBuildActivationInfo::FromJson(caller, callerJson);
  if (MinActivatorMajorVersion.isSupportedBy(caller.MajorVersion)) {
    own.CanActivate = true;
  } else {
    own.MessageType = "error";
    own.Message = ActivatorTooOld;
  }
  return TBuildActivationInfo::ToJson(own);
}

TWebResponse HandleTaskActivateBuild(const TStringMap& params, TCore* core) {
  // Parsed before anything runs: an unknown type must not leave an activated build behind a failure.
  const TBuildActivationType type = ParseBuildActivationType(RequestParameter(params, "activationType"));
  bool success = false;
  // Runs on every way out from here on, exceptions included. It reads success by reference at that
  // moment, so a refused check, an invalid build name or a failed script is recorded as false.
  const lu::on_leave audit([&] {
    TJSONObject entry;
    entry.Add("category", "Release");
    entry.Add("task", "Activate build");
    entry.Add("type", TypeText(type));
    entry.Add("success", success);
    core->WriteAuditLogEntry(std::move(entry));
  });
  const std::string build = RequestParameter(params, "build");
  // The name becomes part of the paths of the programs started below.
  if (!IsBuildFolderName(build)) throw lu::exception("Invalid build id.");
  TBuildActivationInfo record = CheckBuildActivation(build, core);
  if (record.CanActivate) {
    const std::string builds = core->ConfigRoot() + "builds/";
    // Only a dispatcher activation removes this file, and it does so before the script starts; a
    // failure here stops the activation with the script not yet run.
    if (type == batDispatcher && !DeleteFile(builds + "web.config")) throw lu::exception("Failed to delete web.config");
    // The script comes from the candidate's own folder, not from the running build: for build "b7"
    // it is "builds/b7/install/activate-build/activate-build.js".
    const std::unique_ptr<TProcess> script = StartNodeProcess(
        {builds + build + "/install/activate-build/activate-build.js"}, QProcess::SeparateChannels, "");
    // Exit code 0 alone counts as success. The record is then returned unchanged, so a warning
    // from the check still reaches the caller after a successful activation.
    success = WaitForProcess(*script) == 0;
    if (!success) Refuse(record, "Failed to activate build.");
  }
  return TWebResponse(TBuildActivationInfo::ToJson(record));
}

}  // namespace DudizezAzevoz
