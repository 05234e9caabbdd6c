#pragma once

// The "-runtests" command: lists the test namespaces or runs the selected ones.

#include "service/UCommandLineParams.h"
#include "test/UTest.h"

namespace DudizezAzevoz {

// parameters: the command itself first, then its options, names and indexes. "-list" prints the
// registry's names, one a line, and runs nothing; otherwise the selection runs. Broken arguments
// fail assertions; the exit code comes from the messages the run logged.
void HandleRunTestsCommand(const lu::CommandLineParams& parameters, const TTestRunSettings& settings = {});

}  // namespace DudizezAzevoz
