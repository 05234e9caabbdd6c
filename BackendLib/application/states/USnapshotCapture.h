#pragma once

// Capturing one control into a snapshot, for the favourite editor, which chooses the controls of a
// dashboard that need not be the active one.

namespace DudizezAzevoz {

class TApplication;
class TLUSnapShot;
class TTableItemControl;

// Appends the control's entry to the snapshot's filters: its settings, table, selection and, for a
// favourite, its stored names and display values; onDashboard tells whether the control is one of the
// snapshot's dashboard filters.
void CaptureSnapshotControl(TLUSnapShot& snapshot, TApplication& application, TTableItemControl& control,
                            bool onDashboard, bool favorite);

}  // namespace DudizezAzevoz
