#pragma once

// A captured dashboard state: the dashboard, its visible, collapsed and active items, the sort of every
// chart, the sliders of every process graph, every filter's selection and, for the history and reloads,
// the selected and filtered records of every table. Capturing it reads the application's items, so that
// routine lives with the application; this header only knows the captured data.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "lu/enums.h"
#include "model/UDependencyCallback.h"
#include "model/USnapshotErrors.h"
#include "processmining/UMinedGraph.h"
#include "storage/arrays/ULUBitArray.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "uid/UUIDAndName.h"

namespace DudizezAzevoz {

class TApplication;
class TLoadSave;
class TGroupedList;
struct TGroupedListItem;
struct TSnapshotFilter;

LU_ENUM(TSnapshotType, stFavorite, stBackForward, stUndoRedo)
LU_ENUM(TSnapshotVisibility, svPublic, svPrivate)
// How far a restore goes: the test modes serve the favourites test; only the last leaves every control's
// selection as it is. The value check compares the stored values with what the controls then select.
LU_ENUM(TRestoreFavoriteMode, rfmRestoreWithValueCheck, rfmRestoreSkipValueCheck, rfmTestWithValueCheck,
        rfmTestSkipValueCheck)

// The sort a user chose on one chart.
struct TSnapshotViewportSettings {
  TDashboardItemRef DashelRef;
  TChartRef ViewInternalName;
  std::string SortOverlayName;
  bool SortOverlayDirAsc = false;

  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node);
  // The names in the references do not count: items are renamed without changing what is shown.
  bool operator==(const TSnapshotViewportSettings& other) const;
};

// The slider and animation state a process graph holds at run time, as a new entry has it; reading a
// stored entry takes the stored form's own defaults for missing keys.
struct TProcessGraphSliderState {
  int32_t ActivityFreqPercentage = -1;
  int32_t EdgeFreqPercentage = -1;
  bool AnimationsStartAtSameTime = true;
  double AnimationDuration = 20.0;
  TEdgeMetric EdgeMetricType = emCaseFreq;
  double ComplexitySliderPercentage = -1.0;
  bool ComplexitySliderAuto = true;

  bool operator==(const TProcessGraphSliderState&) const = default;
};

// The sliders and animation of one process graph.
struct TSnapshotProcessGraphSettings {
  TProcessGraphSliderState SliderState;
  TDashboardItemRef DashelRef;

  // Every slider field and the graph's UID.
  bool operator==(const TSnapshotProcessGraphSettings& other) const;
};

class TLUSnapShot {
 public:
  // The empty favourite a stored favourite is read into.
  TLUSnapShot();
  explicit TLUSnapShot(TSnapshotType type);
  TLUSnapShot(const TLUSnapShot&) = delete;
  TLUSnapShot& operator=(const TLUSnapShot&) = delete;
  virtual ~TLUSnapShot();

  // What the application shows now. controls, given only by the favourites list, names the controls to
  // capture; without it every plain control, user filter and selection filter is captured.
  static std::unique_ptr<TLUSnapShot> CaptureFromApplication(TSnapshotType type, TApplication* application,
                                                             const std::optional<std::vector<TUID>>& controls = {});

  // Only favourites have a stored form.
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node);
  // Reads the snapshot from JSON text whose top level has that kind (JsonExpectObject ...), at the
  // text's versions or this program's without a version header. Text of another kind fails with the
  // JSON reader's errors.
  void ReadFromText(const std::string& text, int32_t topLevelKind, TLoadSaveEnum mode);
  // The favourite editor's description: the flag, the stored form, the favourite's list item and what
  // the editor shows of the dashboard and its filters.
  void WriteFavoriteJSON(std::string& output, TGroupedListItem& item, TApplication* application,
                         bool allowPublic) const;
  // Whether the two states show something different.
  bool Differs(const TLUSnapShot& other) const;
  // Puts the state back into the application as far as it still fits and reports the rest. The values
  // of another user's favourite are not reported.
  TSnapshotErrors Restore(TApplication* application, TRestoreFavoriteMode mode) const;

  TSnapshotType FType = stFavorite;
  // Lookups of capture and restore register no dependency.
  const TDependencyCallback& FDependencyCallback = NoDependencyTracking;
  TSnapshotVisibility Scope = svPrivate;
  // Filled by the favourites list from the owner of the stored row; never part of the stored form.
  std::string FOwnerUserID;
  std::string ProjectVersionNumber;
  TUIDAndName DashboardRef;
  TDashboardItemRef ActiveDashel;
  std::string DashboardName;
  std::vector<TSnapshotViewportSettings> ViewportSettingsList;
  std::vector<TSnapshotProcessGraphSettings> ProcessGraphSettingsList;
  std::vector<TSnapshotFilter> FiltersAndValues;
  std::set<TUID> VisibleDashels;
  std::set<TUID> CollapsedDashboardItems;
  // Indexed by the table's position in the application's data set; size 0 for a table without records.
  std::vector<std::unique_ptr<TLUBitArray>> DrSelection;
  std::vector<std::unique_ptr<TLUBitArray>> DrFiltered;
  std::string LocaleString;
  // 0: the current date is not overridden.
  double OverideDateTime = 0;
  // Stored under a version that knew favourites by names; restoring converts what it can.
  bool FOldFavorite = false;

 private:
  TSnapshotErrors RestoreImpl(TApplication* application, TRestoreFavoriteMode mode) const;
};

// The record as the JSON text the web client exchanges: written in a fresh document under "root" (the
// version header lies outside it and does not reach the text). A grouped list gives {"nodes":[...]};
// read in a load mode, its items point back to it.
std::string FrontEndJsonOf(TLUSnapShot& snapshot, TLoadSaveEnum mode);
std::string FrontEndJsonOf(TGroupedListItem& item, TLoadSaveEnum mode);
std::string FrontEndJsonOf(TSnapshotFilter& entry, TLoadSaveEnum mode);
std::string FrontEndJsonOf(TGroupedList& list, TLoadSaveEnum mode);

// Whether two record sets captured as bit arrays differ: sizes, then every byte.
bool BitArraysDiffer(const TLUBitArray& a, const TLUBitArray& b);

}  // namespace DudizezAzevoz
