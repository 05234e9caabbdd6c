#pragma once

#include "json/UJSONRoutines.h"
#include "service/UWebResponse.h"

#include <string>

namespace DudizezAzevoz {

class TMultiDataSet;
class TMultiPartParser;
class TTable;

// The request handler of the pipe server: one object answers every request line, one at a time,
// on the thread that does the model work. The request types arrive with the handlers that fill
// handleSingleRequestQuery.
class TWebLive {
 public:
  TWebLive();
  TWebLive(const TWebLive&) = delete;
  TWebLive& operator=(const TWebLive&) = delete;
  virtual ~TWebLive();

  // Answers one wrapped query line. A failing request, malformed parameters included, is answered
  // with the JSON object {"error": its text}, so that it never ends the server.
  TWebResponse doGet(const std::string& query);

  // The upload of the current request, set by the pipe server for the time of one request.
  TMultiPartParser* MultiPartParser = nullptr;
  // Set once a request of type "logoff" has been answered without error.
  bool LoggedOff = false;
  // The data set of the open application; none while no application is open.
  TMultiDataSet* DataSet = nullptr;

 protected:
  // Throws "Unknown request type: " and the type for every type it has no handler for.
  virtual TWebResponse handleSingleRequestQuery(const TStringMap& params);

 private:
  // "TreeLookupAttrsList": a lookup task on the attribute of "contextData" in the table "tableid"; a
  // task without a reply of its own is answered with the attribute's updated state.
  TWebResponse HandleLookupAttributeTasks(const TStringMap& params);
  // "editpersistenttable": the persistent table "table" answers the editor's task (designers only).
  TWebResponse HandleEditPersistentTable(const TStringMap& params);
  // The table that the parameter (by default "tableId") names; throws "Table not found: " and the text otherwise.
  TTable& RequestTable(const TStringMap& params, const std::string& key = "tableId") const;
};

}  // namespace DudizezAzevoz
