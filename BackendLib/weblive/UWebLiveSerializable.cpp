// The designer's property panels: reading and writing the object behind a selected tree item,
// reloading the data of its table, and uploading a data file as a new table.

#include "weblive/UWebLive.h"

#include "application/document/UApplication.h"
#include "json/UJSONRoutines.h"
#include "model/ULoadSaveContext.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "views/UViewTaskItems.h"
#include "weblive/UMultiPartParser.h"

#include <memory>
#include <string>

namespace DudizezAzevoz {
namespace {

// The object of the request's "item"; an item that names nothing editable is refused.
std::unique_ptr<ISerializeBase> RequestObject(TApplication& application, const TStringMap& params) {
  std::unique_ptr<ISerializeBase> object = application.GetSerializable(RequestParameter(params, "item"));
  if (!object) throw lu::exception("The item has no editable object.");
  return object;
}

// The table of a table item or of an attribute item.
TTable& ItemTable(TApplication& application, const TSmallGroupedListItem& item) {
  if (TTable* table = application.GetTableOfListItem(item)) return *table;
  if (TTableItem* attribute = application.GetTableItemOfListItem(item))
    if (attribute->Table()) return *attribute->Table();
  throw lu::exception("The item has no table.");
}

}  // namespace

TWebResponse TWebLive::HandleGetSerializableInfo(TWebRequest& request) {
  TApplication& application = OpenedApplication();
  const std::unique_ptr<ISerializeBase> object = RequestObject(application, request.Params);
  return TWebResponse(application.SerializableToJson(*object));
}

TWebResponse TWebLive::HandleSetSerializableInfo(TWebRequest& request) {
  TApplication& application = OpenedApplication();
  const std::unique_ptr<ISerializeBase> object = RequestObject(application, request.Params);
  application.SerializableFromJson(*object, RequestParameter(request.Params, "data"));
  request.Updates.Include(ruSettings);
  return TWebResponse(std::string("[]"));
}

TWebResponse TWebLive::HandleReloadData(TWebRequest& request) {
  TApplication& application = OpenedApplication();
  TTable& table = ItemTable(application, ParseListItem(RequestParameter(request.Params, "item")));
  table.DeInitialize(doInvalidateCache, "ReloadData request");
  // A reload from the designer also gives the columns the table had no attributes for yet.
  std::string outcome;
  application.ReloadKeepingState([&] { outcome = TApplication::ReloadTableData(table, true).GetJSON(); });
  request.Updates.Include(ruSettings);
  // A load that failed answers the reload's outcome; the table keeps its errors for the designer.
  const TStringMap reloaded = ParseJSONToStringMap(outcome);
  if (const auto success = reloaded.find("success"); success != reloaded.end() && success->second == "false")
    return TWebResponse(outcome);
  // Read again: the reload may have replaced what the item names.
  const std::unique_ptr<ISerializeBase> object = RequestObject(application, request.Params);
  return TWebResponse(application.SerializableToJson(*object));
}

TWebResponse TWebLive::HandleUploadDataFile(TWebRequest& request) {
  TApplication& application = OpenedApplication();
  TMultiPartParser* upload = request.Upload;
  if (upload == nullptr || !upload->PartOpen() || upload->Filename().empty())
    throw lu::exception("The request carries no file.");
  const std::string clientName = upload->Filename();
  TTable* table = application.AddUploadedDataFile(
      clientName, [upload](void* buffer, uint64_t count) { return upload->Read(buffer, count); });
  // A new table changes the application as any edit does.
  request.Updates.Include(ruSettings);
  TJSONObject reply = table->InfoJson();
  return TWebResponse(reply.GetJSON());
}

}  // namespace DudizezAzevoz
