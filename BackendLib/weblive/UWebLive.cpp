#include "weblive/UWebLive.h"

#include "application/UChangeAttributeTable.h"
#include "application/UJoinBetween.h"
#include "attributes/UAttributeLookup.h"
#include "attributes/UAttributeMap.h"
#include "data/UTablePersistent.h"
#include "json/UJSONBuilder.h"
#include "lu/exception.h"
#include "service/URequestUpdate.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItemMetric.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "uid/UUID.h"
#include "views/UViewTaskItems.h"

#include <exception>
#include <memory>

namespace DudizezAzevoz {
namespace {

std::string TypeOf(const TStringMap& params) { return RequestParameter(params, "type"); }

TApplication& OpenApplication(const TMultiDataSet* dataSet) {
  if (dataSet == nullptr || dataSet->Application() == nullptr) throw lu::exception("No application is open.");
  return *dataSet->Application();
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
  if (TypeOf(params) == "TreeLookupAttrsList") return HandleLookupAttributeTasks(params);
  if (TypeOf(params) == "MapAttributeList")
    return TWebResponse(HandleMapAttributeList(params, RequestTable(params, "tableid")));
  if (TypeOf(params) == "editpersistenttable") return HandleEditPersistentTable(params);
  if (TypeOf(params) == "InsertTableBetween") {
    TRequestUpdateSet updates;
    return TWebResponse(InsertTableBetween(OpenApplication(DataSet), params, updates));
  }
  if (TypeOf(params) == "ChangeAttributeTable")
    return TWebResponse(ExecuteChangeAttributeTable(params, OpenApplication(DataSet), false));
  if (TypeOf(params) == "UpdateAttributeTable")
    return TWebResponse(UpdateNewAttributeTable(params, OpenApplication(DataSet)));
  throw lu::exception("Unknown request type: " + TypeOf(params));
}

TWebResponse TWebLive::HandleLookupAttributeTasks(const TStringMap& params) {
  TTable* table = &RequestTable(params, "tableid");
  // The edited attribute as the designer holds it; it lives for this request only and is never added.
  const TBXMLNodePtr root = ParseJsonObjectNode(RequestParameter(params, "contextData"));
  const TBXMLNodePtr type = root->FindChild("$type");
  std::unique_ptr<TTableItem> item = TTableItem::CreateByStoredTypeName(type ? type->Value() : "", table);
  auto* lookup = dynamic_cast<TAttributeLookup*>(item.get());
  if (lookup == nullptr) throw lu::exception("Cast failed");
  lookup->tofromXML(FrontEndLoad(), root);
  lookup->SetTable(table);
  std::string reply = lookup->HandleLookupTask(params);
  if (reply.empty()) reply = TableItemToJsonText(*lookup, lseSaveFrontEndJson);
  return TWebResponse(std::move(reply));
}

TWebResponse TWebLive::HandleEditPersistentTable(const TStringMap& params) {
  auto* table = dynamic_cast<TTablePersistent*>(&RequestTable(params, "table"));
  if (table == nullptr) throw lu::exception("Cast failed");
  return TWebResponse(table->HandleEditRequest(params));
}

TTable& TWebLive::RequestTable(const TStringMap& params, const std::string& key) const {
  const std::string text = RequestParameter(params, key);
  TUID uid;
  TTable* table = DataSet != nullptr && TUID::TryFromString(text, uid) ? DataSet->GetTableByUID(uid) : nullptr;
  if (table == nullptr) throw lu::exception("Table not found: " + text);
  return *table;
}

}  // namespace DudizezAzevoz
