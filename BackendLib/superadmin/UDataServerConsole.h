#pragma once

// The console's side of the data server's release functions.

namespace DudizezAzevoz {

// Makes the console the one the data server's release functions hand over to; the program calls
// this once at start, before it runs a data-server function.
void RegisterDataServerConsole();

}  // namespace DudizezAzevoz
