#pragma once

// The dependency export of the open application into the signed-in developer's workspace
// "ExportDependencies".

#include <string>

namespace DudizezAzevoz {

class TApplication;
class TSuperAdmin;

// Writes "Application.lup" (the built-in viewer application), "Generic.txt", "Tables.txt" and
// "Dependencies.txt" into the workspace, each replaced whole, and answers {"workspace","user"} with the
// user's name in hexadecimal. A workspace the rules refuse fails before anything is written.
std::string ExportDependencies(TApplication& application, TSuperAdmin& superAdmin, const std::string& user);

}  // namespace DudizezAzevoz
