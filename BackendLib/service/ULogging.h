#pragma once

// The central log sink. Every line starts with its level word: "Log:" or "Progress:" (log),
// "Warning:", "Error:" or "Exception:" (collected for the exit code); other lines ("Info:",
// "Attr:", "Query:") are ordinary session-log lines.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace DudizezAzevoz {

enum LogLevel : int32_t { llNone = 0, llLog = 1, llWarning = 2, llError = 3 };

// The level given by the message's leading word, compared case-sensitively.
LogLevel LogLevelOf(std::string_view message);

// Logs one line; line feeds in it become blanks. Never throws and reports nothing back.
// Until the session log runs, every line goes to standard error; warnings and errors are
// also collected.
void Log(std::string message);

// Moves the warning and error lines logged since the last call out, in logging order.
std::vector<std::string> TakeCollectedLogMessages();

}  // namespace DudizezAzevoz
