#pragma once

// Value maps in both directions, aggregates over the records of the evaluating node, and the small
// embedded tables of labels, hints and exports (HTML name/value table, JSON object, CSV table).

#include "model/UDisplaySettings.h"
#include "model/UKivContext.h"
#include "uid/UUID.h"
#include "ukiv/UKivFunction.h"

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TTableItem;
class TTree;

// applymap(map name, value, use map format = false): the text of the map's group of the value;
// element-wise over a list of values. The map is looked up again only when the name changes.
class TKivFunc_ApplyMap : public TKivConstnessFunc2Param {
  KIV_FUNCTION_CLASS(TKivFunc_ApplyMap)
  using TKivConstnessFunc2Param::TKivConstnessFunc2Param;
  // The empty and the error value are keys of their own.
  bool HandlesSpecialValues() const override { return true; }
  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

  // CR LF: no name equals it before the first look-up.
  std::string FMapName = "\r\n";
  // The attribute of the name, a map or not; null when there is none.
  TTableItem* FFound = nullptr;
  // FFound when it is a map.
  TTableItem* FMap = nullptr;
  TDisplaySettings FMapDisplay;

 protected:
  // Evaluates the parameters; false when the evaluation cannot go on (the reason is reported).
  bool EvaluateParams(TTreeMapNodeConst node, TKivEvalFWFlags flags, const char* nameInMessage);
  // Each typing looks the map up anew: the items may have changed since the last one.
  void ForgetMap();
  // Looks the name up when it differs from the last one; true when it changed.
  bool LookUp(const std::string& name);
  // Reports a missing map on parameter 1; false then.
  bool RequireMap(const std::string& name);
  bool UsesMapFormat();
};

// inversemap(map name, group text, use map format = false): the source values of the group whose
// name matches the text without regard to letter case, one per evaluation.
class TKivFunc_InverseMap : public TKivFunc_ApplyMap {
  KIV_FUNCTION_CLASS(TKivFunc_InverseMap)
  using TKivFunc_ApplyMap::TKivFunc_ApplyMap;
  bool HandlesSpecialValues() const override { return false; }
  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

  std::vector<TKivMapGroup> FGroups;
  // Whether FGroups were named in the map's format.
  bool FGroupsInMapFormat = false;
  size_t FPosition = 0;
};

// applyaggregate(aggregate attribute): the aggregate computed over the records that the evaluating
// node's tree shows, read at the node's first record. Every node of a tree shares one temporary copy
// of the aggregate, made on the first evaluation and kept by the records it is computed over (a
// rebuilt tree may show other records). The copy's record set stands in for the aggregate's own
// filtering, so the value follows what the view shows rather than the first node that asked: one
// copy over every record but the first evaluating node's, reused for all later nodes, would make
// each result depend on the order of evaluation (a plainly wrong result).
class TKivFunc_ApplyAggregate : public TKivFunction {
  KIV_FUNCTION_CLASS(TKivFunc_ApplyAggregate)
  using TKivFunction::TKivFunction;
  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override;
  void Reset(int32_t pass) override;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

  // The aggregate over the records that the level's tree shows: the aggregate itself for a tree of
  // every record or of another table, else a copy; none when the copy cannot be made.
  TTableItem* AggregateOverShownRecords(const TTreeLevel* level);
  // Brings FShownRecords and FShownCopy to the records of the tree's top node, all of them given.
  void GatherShownRecords(const TTree& tree, std::span<const int32_t> all);
  void ForgetShownRecords();

  TTableItem* FAggregate = nullptr;
  // The copies by the records they are computed over, found again by UID: the table may let an idle
  // copy go.
  std::map<std::vector<int32_t>, TUID> FCopies;
  // The shown records of the last tree, ascending, gathered once per build of its nodes rather than
  // for every node: they hold while the tree, its stamp and the span they were read from stay (a
  // level filled by hand keeps the stamp but not the span).
  const TTree* FShownTree = nullptr;
  uint64_t FShownStamp = 0;
  std::span<const int32_t> FShownFrom;
  std::vector<int32_t> FShownRecords;
  // The UID in FCopies of the copy over FShownRecords; null while there is none.
  const TUID* FShownCopy = nullptr;
  // How often the shown records were gathered.
  int64_t FShownRecordsGathered = 0;
};

// namevaluetable(name, value, ...): an HTML table of one row per pair.
class TKivFunc_NameValueTable : public TKivConstnessFunc {
  KIV_FUNCTION_CLASS(TKivFunc_NameValueTable)
  using TKivConstnessFunc::TKivConstnessFunc;
  bool HandlesSpecialValues() const override { return true; }
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

// jsonobject(key, value, ...): a JSON object whose values are all strings.
class TKivFunc_JsonObject : public TKivConstnessFunc {
  KIV_FUNCTION_CLASS(TKivFunc_JsonObject)
  using TKivConstnessFunc::TKivConstnessFunc;
  bool HandlesSpecialValues() const override { return true; }
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

// csvtable(header, list, ...): a CSV text of one column per pair, cells quoted and separated by ";",
// lines ended by CR LF but the last.
class TKivFunc_CSVTable : public TKivConstnessFunc {
  KIV_FUNCTION_CLASS(TKivFunc_CSVTable)
  using TKivConstnessFunc::TKivConstnessFunc;
  bool HandlesSpecialValues() const override { return true; }
  bool ParamAcceptsList(int32_t index) const override { return index % 2 == 1; }
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

}  // namespace DudizezAzevoz
