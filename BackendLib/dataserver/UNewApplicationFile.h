#pragma once

// A new application file of one module, as the workspace page and the data server create one.

#include <string>

namespace DudizezAzevoz {

class TCore;

// Writes a new application with the defaults of a new application and one module of the code and
// name (a new UID) to the path, in the plain container, whole or not at all. A non-empty workspace
// is the one the file belongs to: its build must be the running one.
void WriteNewApplicationFile(TCore& core, const std::string& path, const std::string& workspace,
                             const std::string& code, const std::string& name);

}  // namespace DudizezAzevoz
