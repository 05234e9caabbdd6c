#include "weblive/UWebLive.h"

#include "attributes/UAttributeMap.h"
#include "json/UJSONBuilder.h"
#include "lu/exception.h"
#include "tableitems/UTableItemMetric.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "uid/UUID.h"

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
  if (TypeOf(params) == "handleMetricContextsTasks")
    return TWebResponse(HandleMetricContextsTasks(params, RequestTable(params)));
  if (TypeOf(params) == "MapAttributeList")
    return TWebResponse(HandleMapAttributeList(params, RequestTable(params, "tableid")));
  throw lu::exception("Unknown request type: " + TypeOf(params));
}

TTable& TWebLive::RequestTable(const TStringMap& params, const std::string& key) const {
  const auto it = params.find(key);
  const std::string text = it == params.end() ? std::string() : it->second;
  TUID uid;
  TTable* table = DataSet != nullptr && TUID::TryFromString(text, uid) ? DataSet->GetTableByUID(uid) : nullptr;
  if (table == nullptr) throw lu::exception("Table not found: " + text);
  return *table;
}

}  // namespace DudizezAzevoz
