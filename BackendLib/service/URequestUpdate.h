#pragma once

#include "lu/enums.h"
#include "lu/exception.h"

#include <map>
#include <string>

namespace DudizezAzevoz {

// The client stores a request asks to refresh once it is answered.
LU_ENUM(TRequestUpdate, ruNavigation, ruClearRenderViews, ruAttributeList, ruSettings, ruRerender, ruReloadApplication,
        ruLogMessages, ruIncreaseDashboardStateTag, ruCheckForApplicationChange)
using TRequestUpdateSet = enums::EnumSet<TRequestUpdateDef, TRequestUpdate::Count>;

// The parameters of a request by name.
using TRequestParameters = std::map<std::string, std::string>;

// A parameter the request does not carry reads as empty text.
inline std::string RequestParameter(const TRequestParameters& params, const std::string& name) {
  const auto it = params.find(name);
  return it == params.end() ? std::string() : it->second;
}

// A parameter the request must carry: lu::exception "Missing parameter: " and the name when it does not.
inline std::string RequiredRequestParameter(const TRequestParameters& params, const std::string& name) {
  const auto it = params.find(name);
  if (it == params.end()) throw lu::exception("Missing parameter: " + name);
  return it->second;
}

}  // namespace DudizezAzevoz
