#pragma once

// The workspace page's "Generate translation": a child data server of the workspace's build writes the
// workspace's locale files.

#include <string>
#include <vector>

namespace DudizezAzevoz {

class TCore;

// The child's arguments: "-dataserver", "-skipmail", "-workspace", the name, no data set,
// "-generatelocales".
std::vector<std::string> GenerateTranslationsArguments(const std::string& workspace);
// A function over the core rather than a member of it: the program lookup of a workspace's build
// (WorkspaceBuildProgram) lives in the data server's folder, above the core's.
// Runs the program of the build the workspace is pinned to (".lu/buildver.txt") to its end. A failing
// child is not reported to the caller: its exit code and relayed messages go to the log as "Error: "
// lines. An unknown workspace, a build without a program or a child that does not start throw.
void GenerateTranslations(TCore& core, const std::string& workspace);

}  // namespace DudizezAzevoz
