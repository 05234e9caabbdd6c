#include "weblive/UWebLive.h"

#include "json/UJSONBuilder.h"
#include "lu/exception.h"

#include <exception>

namespace DudizezAzevoz {
namespace {

std::string TypeOf(const TStringMap& params) {
  const auto it = params.find("type");
  return it == params.end() ? std::string() : it->second;
}

}  // namespace

TWebLive::TWebLive() = default;

TWebLive::~TWebLive() = default;

TWebResponse TWebLive::doGet(const std::string& query) {
  try {
    const TStringMap params = ParseQueryParameters(query);
    TWebResponse reply = handleSingleRequestQuery(params);
    if (TypeOf(params) == "logoff") LoggedOff = true;
    return reply;
  } catch (const std::exception& e) {
    // Request boundary: whatever a handler lets out is this request's answer.
    TJSONObject error;
    error.Add("error", e.what());
    return TWebResponse(std::move(error));
  }
}

TWebResponse TWebLive::handleSingleRequestQuery(const TStringMap& params) {
  throw lu::exception("Unknown request type: " + TypeOf(params));
}

}  // namespace DudizezAzevoz
