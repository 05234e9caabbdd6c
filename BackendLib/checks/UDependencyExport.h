#pragma once

// The description of an application's tables and of the links between join tables and the tables
// they join, as tab-separated text files that the dependency viewer reads.

#include <string>

namespace DudizezAzevoz {

class IModelReader;

// Writes "Generic.txt", "Tables.txt" and "Dependencies.txt" into the directory (ending in "/"), each
// replaced whole. Fields are separated by one tab, rows end in one line feed; names are written as
// they are. "Tables.txt" rows carry an empty last field for the "InLoop" column its header names.
void WriteDependencyFiles(IModelReader& application, const std::string& applicationName, const std::string& directory);

// The reply that names the export's workspace (the directory's last component) and the user, whose
// name is written as upper-case hexadecimal, two digits per byte.
std::string DependencyExportReply(const std::string& directory, const std::string& user);

}  // namespace DudizezAzevoz
