// The designer's favourite mapping: the findings of the favourites test kept in the application's
// snapshot mapping, the replacements a designer sets in it, and its export and paste as a file.

#include "application/document/UApplication.h"

#include "StringConvert.h"
#include "UStreams.h"
#include "json/UParseJson.h"
#include "lu/exception.h"
#include "service/UTaskTable.h"
#include "storage/document/UBXMLContainer.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"

#include <rapidjson/document.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

// The entry of the request's "UID"; a UID the mapping has no entry for is refused before anything changes.
TSnapshotUIDError& RequestEntry(TSnapshotMapping& mapping, const TRequestParameters& params) {
  const TUID uid = TUID::FromString(RequestParameter(params, "UID"));
  const auto found = mapping.find(uid);
  if (found == mapping.end()) throw lu::exception("Invalid item.");
  return found->second;
}

void SetMapTo(TSnapshotMapping& mapping, const TRequestParameters& params) {
  TSnapshotUIDError& entry = RequestEntry(mapping, params);
  const int32_t index = StrToInt32(RequestParameter(params, "index"));
  // The first slot is made on demand; an empty slot is a valid mapping to nothing, so it may stay when
  // the index or the value is refused.
  if (index == 0 && entry.MapTo.empty()) entry.MapTo.emplace_back();
  if (index < 0 || static_cast<size_t>(index) >= entry.MapTo.size()) throw lu::exception("Outside map index.");
  entry.MapTo[static_cast<size_t>(index)] = TUID::FromString(RequestParameter(params, "value"));
}

// The latest findings replace the favourite ids of every entry; what maps to nothing and was not found
// again goes, and the designer's own fields of a known entry stay.
void MergeFindings(TSnapshotMapping& mapping, std::vector<TSnapshotUIDError> findings, TRequestUpdateSet& updates) {
  mapping.RemoveEmptyMappings();
  for (auto& [uid, entry] : mapping) entry.FavoriteIds.clear();
  for (TSnapshotUIDError& finding : findings) {
    const auto found = mapping.find(finding.UID);
    if (found != mapping.end()) {
      found->second.MergeFrom(std::move(finding));
    } else {
      const TUID key = finding.UID;
      mapping.emplace(key, std::move(finding));
    }
  }
  updates.Include(ruSettings);
}

std::string MappingJson(TSnapshotMapping& mapping) {
  const TBXMLDocumentPtr document = NewBXMLDocument();
  const TBXMLNodePtr root = document->DocumentElementByName("root");
  const TLoadSave save = WriteVersionInfo(*document, lseSaveFrontEndJson);
  const TBXMLNodePtr list = root->AddChild("Mapping", lutArray);
  for (auto& [uid, entry] : mapping) entry.tofromXML(save, list->AddChild("", lutKeyValueList));
  return root->WriteJSONText();
}

std::string ExportJson(std::vector<TSnapshotUIDError>& findings) {
  const TBXMLDocumentPtr document = NewBXMLDocument();
  const TBXMLNodePtr root = document->DocumentElementByName("root");
  const TLoadSave save = WriteVersionInfo(*document, lseSaveFrontEndJson);
  const TBXMLNodePtr filters = root->AddChild("Favorites")->AddChild("Filters", lutArray);
  for (TSnapshotUIDError& finding : findings) finding.tofromXML(save, filters->AddChild("", lutKeyValueList));
  return root->WriteJSONText();
}

// The records of an exported file: those of every section's "Filters", read at the file's versions, or
// at this program's when the file has no version header.
std::vector<TSnapshotUIDError> ReadPastedFile(TStream& upload) {
  const std::string text = StreamToString(upload);
  rapidjson::Document json;
  ParseJson(json, text, JsonExpectObject, false);
  const TBXMLDocumentPtr document = NewBXMLDocument();
  const TBXMLNodePtr root = document->DocumentElementByName("root");
  JSONToBXML(json, root);

  const TLoadSave load = FrontEndLoadContext(*document, lseLoadFrontEndJson);

  std::vector<TSnapshotUIDError> records;
  for (const TBXMLNodePtr& section : root->FChildNodes)
    for (const TBXMLNodePtr& item : section->GetOrAddChild("Filters")->FChildNodes) {
      TSnapshotUIDError record;
      record.tofromXML(load, item);
      records.push_back(std::move(record));
    }
  return records;
}

TWebResponse JsonReply(std::string text) { return TWebResponse(std::move(text)); }

// One mapping request: the application, its parameters and update flags, and the uploaded file if any.
struct TMappingRequest {
  TApplication& Application;
  const TRequestParameters& Params;
  TRequestUpdateSet& Updates;
  TStream* File;
};

TWebResponse MappingReply(const TMappingRequest& request) {
  return JsonReply(MappingJson(request.Application.SnapshotMapping));
}

TWebResponse AddMapTask(TMappingRequest& request) {
  RequestEntry(request.Application.SnapshotMapping, request.Params).MapTo.emplace_back();
  request.Updates.Include(ruSettings);
  return MappingReply(request);
}

TWebResponse MapToTask(TMappingRequest& request) {
  SetMapTo(request.Application.SnapshotMapping, request.Params);
  request.Updates.Include(ruSettings);
  return MappingReply(request);
}

TWebResponse ScanTask(TMappingRequest& request) {
  MergeFindings(request.Application.SnapshotMapping, request.Application.FavoritesTest(true), request.Updates);
  request.Updates.Include(ruIncreaseDashboardStateTag);
  return MappingReply(request);
}

TWebResponse ExportTask(TMappingRequest& request) {
  std::vector<TSnapshotUIDError> findings = request.Application.FavoritesTest(true);
  TWebResponse reply(ExportJson(findings));
  reply.Headers["Content-Type"] = "application/plain";
  return reply;
}

TWebResponse PasteTask(TMappingRequest& request) {
  if (RequestParameter(request.Params, "overwrite") == "check") return JsonReply(R"({"exists":[]})");
  if (!request.File) throw lu::exception("The request carries no file to paste.");
  MergeFindings(request.Application.SnapshotMapping, ReadPastedFile(*request.File), request.Updates);
  return MappingReply(request);
}

}  // namespace

TWebResponse TApplication::HandleFavoritesMapping(const TRequestParameters& params, TRequestUpdateSet& updates,
                                                  std::unique_ptr<TStream> upload) {
  // Taken here so that the upload is released whichever way the request ends.
  const std::unique_ptr<TStream> file = std::move(upload);
  struct TTask {
    const char* Name;
    TWebResponse (*Function)(TMappingRequest&);
  };
  static const TTask tasks[] = {
#define FAVORITES_MAPPING_TASK(name, function, parameters) {name, &function},
#include "application/states/UFavoritesMappingTasks.def"
  };
  TMappingRequest request{*this, params, updates, file.get()};
  const TTask* found = FindTaskRow(tasks, RequestParameter(params, "subtask"));
  return found ? found->Function(request) : MappingReply(request);
}

}  // namespace DudizezAzevoz
