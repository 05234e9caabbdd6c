#include "application/UApplication.h"

namespace DudizezAzevoz {

std::string TApplication::HandleCutCopyPaste(const TRequestParameters&, TRequestUpdateSet&) { return ""; }

}  // namespace DudizezAzevoz
