/*
 * Visits the stored references of an object by saving it into a scratch document that is dropped
 * afterwards. ScanSerializedObject and ReplaceUIDs differ in the context they fill: its Kind
 * selects reporting or re-pointing, and the options become flags on it. Both end in
 * SerializeToNewBXML, which attaches the context to the writer before the object's own tofrom
 * runs.
 */
#include "application/document/USerializationVisitors.h"

#include "application/document/UApplication.h"
#include "lu/exception.h"
#include "storage/document/UBXMLContainer.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UMultiDataSet.h"

#include <utility>

namespace DudizezAzevoz {

ISerialize MakeISerialize(TApplication& application) {
  return std::make_unique<ISerializableToFrom<TApplication>>(&application);
}

void SerializeToNewBXML(TApplication& application, TLoadSaveContext& context, ISerializeBase& object) {
  context.DataSet = &application.MultiDataSet();
  const auto document = NewBXMLDocument();
  const TBXMLNodePtr root = document->DocumentElementByName("LumoraProjectFile");
  TLoadSave ToFrom = WriteVersionInfo(*document, lseSaveXML);
  // Must come before tofrom, which is handed only ToFrom and the root node. The context is held by
  // address, so it has to outlive the pass.
  ToFrom.SetContext(&context);
  object.tofrom(ToFrom, root);
}

void ScanSerializedObject(TApplication& application, ISerializeBase& object, TOnUseCallback callback,
                          TReplaceOptions options, const std::set<TUID>& skip) {
  TLoadSaveContext context;
  context.Kind = rtListUsed;
  // The two Include flags are the negated skip options; the flags after them take their option as
  // it stands.
  context.IncludeVirtualAttributes = !options.Contains(roSkipVirtualAttributes);
  context.IncludeDisabledValues = !options.Contains(roSkipDisabledValues);
  context.SkipLinkedFilters = options.Contains(roSkipLinkedFilters);
  context.SkipDependencyValues = options.Contains(roSkipDependencyValues);
  context.SkipNamedGroups = options.Contains(roSkipNamedGroups);
  context.ListUsedStrings = options.Contains(roAlsoListUsedStrings);
  context.ListSettings = options.Contains(roAlsoListSettings);
  context.ListNamesInExpressions = options.Contains(roFullAttributesInExpressions);
  context.OnUse = std::move(callback);
  context.SkipUIDs = skip;
  SerializeToNewBXML(application, context, object);
}

void ScanSerializedObjectWithCallback(TApplication& application, ISerialize object, const TOnUseCallback& callback,
                                      TReplaceOptions options, const std::set<TUID>& skip) {
  // The by-value callback parameter gets a copy, and the object is destroyed only when this call
  // returns, after the scan.
  ScanSerializedObject(application, *object, callback, options, skip);
}

void ReplaceUIDs(TApplication& application, ISerialize object, std::map<TUID, TUID> mapping, TReplaceOptions options) {
  TLoadSaveContext context;
  context.Kind = rtApplyUIDMapping;
  context.IncludeVirtualAttributes = !options.Contains(roSkipVirtualAttributes);
  context.OnlyMapBaseRefs = options.Contains(roOnlyMapBaseRefs);
  context.SkipMappingHistoryLogging = options.Contains(roSkipMappingHistoryLogging);
  context.UIDMap = std::move(mapping);
  SerializeToNewBXML(application, context, *object);
}

}  // namespace DudizezAzevoz
