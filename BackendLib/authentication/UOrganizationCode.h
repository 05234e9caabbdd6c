#pragma once

// The two forms of an organisation code: inside the databases the default organisation has the empty
// code; outside (folder names, node ids, request values) it is "_org".

#include "UAssert.h"

#include <string>

namespace DudizezAzevoz {

// "_org" becomes the empty code; any other code stays as it is. The external form is never empty.
inline std::string ToInternalOrganizationCode(const std::string& code) {
  LU_ASSERT_MSG(!code.empty(), "Externally the organization code can never be empty.");
  return code == "_org" ? std::string() : code;
}

// The empty code becomes "_org"; any other code stays as it is.
inline std::string ToExternalOrganizationCode(const std::string& code) {
  return code.empty() ? std::string("_org") : code;
}

}  // namespace DudizezAzevoz
