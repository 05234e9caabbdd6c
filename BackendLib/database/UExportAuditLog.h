#pragma once

// The audit log as one CSV file, for administrators who read it in a spreadsheet.

#include <cstdint>
#include <string>

namespace DudizezAzevoz {

// Writes every complete record of every "auditlog_*.txt" file below the installation root's
// folder "auditlogs" (the files directly in it and in its date folders) to one CSV file: one
// column per flattened key in byte order, then "logfilename". All fields are quoted, quotes
// doubled, lines end in CR LF. A line that is no JSON object fails the export before the
// output file is created; a last line still being written is left out.
void ExportAuditLogs(const std::string& outputPath);

// A uniformly distributed integer from 0 to n - 1 from the cryptographic random source; n
// below 1 is a broken invariant.
int32_t RandomBelow(int32_t n);

}  // namespace DudizezAzevoz
