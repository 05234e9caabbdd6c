#pragma once

// Activating an installed build: both builds first agree that they can work together (this program
// starts the candidate with "-activate-build-check" and its own description), then the candidate's
// activation script runs with node.js.

#include "json/UJSONRoutines.h"
#include "service/UWebResponse.h"
#include "storage/document/UVersionSet.h"

#include <cstdint>
#include <string>

namespace DudizezAzevoz {

class TCore;

// What the console asks an activation to rewire; sent as "activationType" in decimal.
enum TBuildActivationType : int32_t { batDispatcher = 0, batSuperadmin = 1 };

// The text as a decimal number naming a TBuildActivationType: the conversion's error for no number,
// "Failed to parse '<text>' as enum type 'TBuildActivationType'" for another number.
TBuildActivationType ParseBuildActivationType(const std::string& text);

// What each side of the check says about itself, and the check's answer.
struct TBuildActivationInfo {
  bool CanActivate = false;
  std::string Build;
  TVersionSet MajorVersion{1, {}};
  TVersionSet MinorVersion{1, {}};
  std::string Message;
  std::string MessageType;

  // One JSON object: the version header, then the six members, scalars as JSON strings ("True" or
  // "False" for the verdict), each version set as {"Base", "Extra"}.
  static std::string ToJson(const TBuildActivationInfo& info);
  // Fills every member present and readable in the JSON object text; the others get the defaults of
  // a missing member (refused with "Failed to load activation info", "error", versions Base 0). Bad
  // JSON throws the parser's error.
  static void FromJson(TBuildActivationInfo& info, const std::string& text);
};

// What this build supports, and what it asks of the build it activates and of the build that
// activates it.
extern const TVersionSet BuildMajorVersion;
extern const TVersionSet BuildMinorVersion;
extern const TVersionSet MinActivatedMajorVersion;
extern const TVersionSet MinActivatorMajorVersion;

// The caller's side: runs the installed build's program with "-activate-build-check" and this
// build's description, waiting for it without limit, and turns its answer into the verdict.
TBuildActivationInfo CheckBuildActivation(const std::string& build, TCore* core);

// The candidate's side, the command "-activate-build-check": the verdict on the caller described by
// the JSON text, as JSON. Bad JSON throws the parser's error.
std::string RunActivateBuildCheck(const std::string& callerJson);

// "activatebuild": the check and, when it passes, the build's activation script; an audit entry
// records the outcome. "Invalid build id." for a "build" that is no single harmless folder name and
// the parse error for an absent or invalid "activationType", both before anything runs; a folder
// without a program fails the check with "No valid executable is found.".
TWebResponse HandleTaskActivateBuild(const TStringMap& params, TCore* core);

}  // namespace DudizezAzevoz
