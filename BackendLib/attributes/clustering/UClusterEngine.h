#pragma once

// The engine of a map attribute: builds, stores, orders and searches the value categories into which the
// values of its input attribute fall.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "UEnumerations.h"
#include "attributes/clustering/UCluster.h"
#include "lu/enums.h"
#include "storage/document/UBXMLDocument.h"
#include "uid/UUIDAndName.h"

namespace DudizezAzevoz {

class TAttribute;
class TLoadSave;
class TTable;
class TTableItem;

LU_ENUM(TClusterEngineTypes, cetInstantiated, cetIdentity, cetEquidistantRanges, cetEqualBinSize, cetInterval,
        cetStatistical, cetPercentages, cetEqualBinSizeCount, cetBinDate)
LU_ENUM(TMapDateBinning, mdbYear, mdbMonth, mdbDay)

// Holds the input reference, the kind and settings of generation and the owned, ordered categories of a map
// attribute. Generated ranges number at most MaxGeneratedRanges (open sides come on top).
class TClusterEngine {
 public:
  static constexpr int32_t MaxGeneratedRanges = 10000;

  TTableItemRef FClusterEngineVariableName;
  TClusterEngineTypes MapType = cetInstantiated;
  TClusterEngineTypes OriginalMapType = cetInstantiated;
  TMapDateBinning DateBinning = mdbMonth;
  int32_t CategoryCount = 10;
  bool GenerateNiceNumbers = true;
  std::string IntervalSize = "1";
  std::string MinValue;
  std::string MaxValue;
  bool openbegin = false;
  bool openend = false;
  bool customminmax = false;
  std::vector<uint8_t> FFlagsPercStat;

  explicit TClusterEngine(TAttribute* owner);
  TClusterEngine(const TClusterEngine&) = delete;
  TClusterEngine& operator=(const TClusterEngine&) = delete;
  ~TClusterEngine();

  // Throws "Object is nullptr" when the owner has no table.
  TTable* Table() const;
  // The cached input, else the reference resolved in the table and the global tables (and cached).
  TTableItem* MapAttribute();
  void SetInputAttribute(TTableItem* input);
  void SetInputAttributeUID(const TUID& uid);
  // The input is looked up again on its next use (a new table, a new initialization).
  void ForgetInputAttribute() { FInputCache = nullptr; }
  bool NeedsRegeneration() const { return FNeedsRegeneration; }

  int32_t ClusterCount() const { return static_cast<int32_t>(FClusters.size()); }
  // A negative position gives the default category; one past the end is the assertion "Index < ClusterCount()".
  TCluster* Clusters(int32_t index);
  TCluster* ClusterByUID(const TUID& uid) const;
  int32_t IndexOfCluster(const TCluster* cluster) const;
  TCluster* RestCluster() const;
  // A TempId category gets a new UID; a negative position counts as 0, one at or past the end appends.
  int32_t InsertCluster(std::unique_ptr<TCluster> cluster, int32_t index);
  int32_t AddCluster(std::unique_ptr<TCluster> cluster);
  int32_t AddClusterBeforeRest(std::unique_ptr<TCluster> cluster);
  // A position outside the list does nothing.
  void DeleteCluster(int32_t index);
  void MoveCluster(int32_t from, int32_t to);
  void ClearClusters();
  void RenumberClusters();
  // Non-increasing order of the names; an order that is already non-increasing is reversed.
  void SortClusters();

  // Rebuilds the categories by MapType. Settings that cannot give categories (an interval or calendar unit
  // that would make more than MaxGeneratedRanges) throw InitializeError with a readable text.
  void Generate();
  void Instantiate(TClusterEngineTypes kind);
  void UpdateClusters();
  void AddRestCluster();

  TCluster* FindCluster(int32_t valueIndex);
  TCluster* FindClusterLinear(int32_t valueIndex);
  TCluster* FindClusterBinary(int32_t valueIndex);
  TCluster* FindClusterForNumber(double number) const;
  bool HasSortedDisjointRanges();
  void ApplyPaletteColors();

  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node);
  void Assign(const TClusterEngine& source, bool keepUIDs);
  // Merges the engine's node: its categories as a list keyed by "UID", then its settings. Base may be
  // absent; mine and theirs are required. The settings' conflicts find their node below the parent's
  // node through path, the tags from there to the engine's node.
  static void ThreewayMerge(const Pointers<TClusterEngine>& ptrs, Nodes& nodes, TMergeConflict& parent,
                            std::vector<std::string> path = {});

 private:
  TAttribute* FOwner;
  TTableItem* FInputCache = nullptr;
  TStringsTypeCluster FDefaultCluster;
  std::vector<std::unique_ptr<TCluster>> FClusters;
  bool FNeedsRegeneration = false;

  void GenerateIdentity(TTableItem& input);
  void GenerateRanges(TTableItem& input, double wanted, const std::string& minText, const std::string& maxText,
                      bool customMin, bool customMax);
  void GenerateNumberRanges(TTableItem& input, double wanted, double lo, double hi, bool customMin, bool customMax);
  void GenerateTextRanges(TTableItem& input, double wanted);
  void GenerateInterval(TTableItem& input);
  void GenerateEqualBinSize(TTableItem& input, int32_t wanted, bool weighted);
  void GeneratePercentages(TTableItem& input);
  void GenerateStatistical(TTableItem& input);
  void GenerateDateBins(TTableItem& input, TMapDateBinning binning);
  void UpdateInstantiated(TTableItem& input);
  void tofromFlags(const TLoadSave& ToFrom, const TBXMLNodePtr& node);
  void tofromClusters(const TLoadSave& ToFrom, const TBXMLNodePtr& node, TAttributeDataType inputType);
};

}  // namespace DudizezAzevoz
