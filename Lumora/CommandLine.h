#pragma once

// The command line of the program: the one routine that decides what a run does, and the
// exit code it ends with.

#include "service/UCommandLineParams.h"

#include <cstdint>

namespace DudizezAzevoz {

// The exit code of a command that ended with collected errors.
inline constexpr int32_t ExitFinishedWithErrors = 2;
// The exit code of a command that ended with collected warnings only.
inline constexpr int32_t ExitFinishedWithWarnings = 99;
// The exit code of an invalid option and of an exception that left a command.
inline constexpr int32_t ExitFailed = 1;

// Runs the command the process arguments select, on the event-loop thread, and returns the
// process exit code. Nothing leaves it: an exception from a command is logged as "Exception: ",
// written to the audit log and answered with ExitFailed.
int32_t RunCommandLine();

// The process arguments without the program path, each "@<file>.json" naming an existing file
// replaced by the elements of the JSON array in it. Throws JsonError for a file that holds no
// array or an element that is an array or an object ("Unhandled json type").
lu::CommandLineParams GetCommandLineArguments();

// Writes the usage text to standard error.
void PrintUsage();

// The end of a command that has no result of its own: takes the collected log messages and
// returns 0 when there were none ("Finished." unless quiet), ExitFinishedWithErrors when one is
// an error or an exception, else ExitFinishedWithWarnings; the verdict goes to standard error.
int32_t FinishCommand(bool quiet);

}  // namespace DudizezAzevoz
