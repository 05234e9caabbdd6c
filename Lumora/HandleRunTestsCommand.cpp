/*
 * Matches the command's arguments against the registry's test names, then either prints every
 * registered name and returns, or hands the selected names, output file and flags to the runner.
 */
#include "HandleRunTestsCommand.h"

#include <iostream>

namespace DudizezAzevoz {

void HandleRunTestsCommand(const lu::CommandLineParams& parameters, const TTestRunSettings& settings) {
  const std::vector<std::string> all = availableTests(settings.Registry);
  const TTestSelection selection = SelectTests(parameters.Arguments(), all);
  if (selection.List) {
    for (const std::string& name : all) std::cout << name << "\n";
    std::cout << std::flush;
    return;
  }
  RunSelectedTests(selection.Names, selection.OutputFile, selection.Flags, settings);
}

}  // namespace DudizezAzevoz
