#pragma once

// The format versions at which the stored form of persistent data changed. Load
// and save code tests them through TLoadSave (includesMajor, excludesMinor, ...)
// and never with a bare number. A new change takes the number after the current
// version of its axis, which then moves up to it; several changes of one release
// share its number.

#include <cstdint>

namespace DudizezAzevoz {

// The format this build writes (ApplicationCurrentMajorVersion and ApplicationCurrentMinorVersion).
inline constexpr int32_t CurrentMajorFormatVersion = 218;
// Earlier builds counted data-cache changes on the minor axis and wrote minor 213: such documents hold
// nothing of a later form and load as this version's documents.
inline constexpr int32_t CurrentMinorFormatVersion = 210;
// The highest minor version earlier builds wrote; texts of the current major version up to it are in
// this build's form.
inline constexpr int32_t LatestMinorFormatVersionWritten = 213;

// Major versions.

// Packed value-index arrays have their stream form; nothing older is read.
inline constexpr int32_t MajorPackedIndexStream = 5;
// Packed value-index arrays are no longer written compressed (with MinorUncompressedPackedIndexes).
inline constexpr int32_t MajorUncompressedPackedIndexes = 10;
// Mapped arrays: a 64-bit element count and a pad before the elements (a 32-bit count before).
inline constexpr int32_t MajorArrayCount64 = 11;
// Mapped string arrays: 64-bit positions (32-bit before, which this build no longer writes).
inline constexpr int32_t MajorStringPositions64 = 13;
// The table-state record of the data cache starts with the table's type tag.
inline constexpr int32_t MajorTableTypeInCacheState = 25;
// Texts in UTF-8 (Windows-1252 before).
inline constexpr int32_t MajorUTF8Texts = 28;
// Numbers stored as text in the standard format (the legacy separators before).
inline constexpr int32_t MajorStandardNumberTexts = 28;
// Identifiers kept from load to load (each XML load made fresh ones before).
inline constexpr int32_t MajorStableUIDs = 28;
// References carry the UID of their record (the name only before).
inline constexpr int32_t MajorUIDReferences = 28;
// Expressions in the current syntax (older texts are rewritten on load).
inline constexpr int32_t MajorExpressionSyntax = 28;
// The stored form that three-way merges compare (the merge reads nothing older).
inline constexpr int32_t MajorMergeableDocuments = 29;
// Format settings no longer store DateSeparator and TimeSeparator; no thousand separator is stored as an empty
// text (as one NUL character before).
inline constexpr int32_t MajorNoSeparatorElements = 46;
// Map attributes keep their input attribute in their cluster engine ("InputDataAttribute" of the item before).
inline constexpr int32_t MajorMapInputInEngine = 47;
// Table items keep their display settings in a node of their own ("EmptyValueError" and "UseEmptyValueStr"
// before).
inline constexpr int32_t MajorItemDisplaySettingsNode = 59;
// Cluster engines store their percentile and deviation flags as one list ("FlagsNr" and numbered "Flags" before).
inline constexpr int32_t MajorPercStatFlagsList = 60;
// Tables no longer store a table filter expression ("TableFilterExpr").
inline constexpr int32_t MajorNoTableFilterExpression = 61;
// Colours with UID, name and kind (a plain ARGB value before).
inline constexpr int32_t MajorUIDColors = 56;
// Expression texts: "%" is a one-character comment token (it began a line comment before).
inline constexpr int32_t MajorSlashComments = 57;
// Date and time patterns hold their separators ("?" placeholders before); the settings manager stores the
// patterns instead of separator and layout choices.
inline constexpr int32_t MajorDateTimePatterns = 62;
// The thousand separator choice tsNone (the indexes one lower before); an empty decimal separator is refused
// (read as "." before).
inline constexpr int32_t MajorThousandSeparatorNone = 63;
// Opacity in the alpha byte of colours (separate opacity or transparency members before).
inline constexpr int32_t MajorAlphaInColors = 64;
// The colour manager stores its colour tree (rebuilt on load with every colour at the top level before).
inline constexpr int32_t MajorColorTree = 65;
// Fixed palettes store their colours as integers (red, green and blue doubles per colour before).
inline constexpr int32_t MajorIntegerPaletteColors = 69;
// Attributes store palette settings (a whole colour palette before, converted on load).
inline constexpr int32_t MajorPaletteSettings = 71;
// A union attribute stores a display name only when the user set one (always the first original's before).
inline constexpr int32_t MajorUnionOwnDisplayName = 74;
// The binary version header carries the extra versions of both axes.
inline constexpr int32_t MajorStreamVersionExtras = 75;
// View levels no longer keep their overlays; the view stores them.
inline constexpr int32_t MajorOverlaysInView = 75;
// Palette settings name the preset they equal (older settings are matched to the presets on load).
inline constexpr int32_t MajorPalettePresetIds = 77;
// Data-type sets as one number (fourteen "Accepts..." booleans before).
inline constexpr int32_t MajorDataTypeSetBits = 78;
// The join path of an original attribute is a reference with a name (a bare UID text before).
inline constexpr int32_t MajorOriginalPathReference = 90;
// Aggregate attributes store their view as a "Viewlayout" ("ViewForTree", the whole view, before).
inline constexpr int32_t MajorAggregateViewLayout = 81;
// Map categories keep their icon's picture in an element of its own (in the category's own element before).
inline constexpr int32_t MajorClusterIconElement = 83;
// Applications store their unresolved merge conflicts under "Conflicts"; older ones cannot be read with them.
inline constexpr int32_t MajorConflictsStored = 84;
// Process-graph items keep their table in their graph settings (a child "TableName" of the item before).
inline constexpr int32_t MajorProcessGraphTableInSettings = 92;
// Aggregate view layouts store their records element (added on load before).
inline constexpr int32_t MajorAggregateRecordsElement = 93;
// A root filter is in force whenever its text is not empty ("UseRootFilter" switched it off before).
inline constexpr int32_t MajorRootFilterAlwaysUsed = 105;
// Views keep their table and "AllowUserFilters" in their settings (in the view's own element before).
inline constexpr int32_t MajorViewTableInSettings = 105;
// Views keep their settings in the element "ViewSettings" (the settings' keys in the view's own element before).
inline constexpr int32_t MajorViewSettingsElement = 117;
// View levels store "BackgroundColorType" ("BackgroundColorUseExpression" chose between fixed and expression before).
inline constexpr int32_t MajorBackgroundColorType = 113;
// Icons store their picture as "RawImage" (the retired image element "Bitmap" before).
inline constexpr int32_t MajorIconRawImage = 70;
// Rectangle overlays store their four side positions and node expressions ("IncludeMargins" chose outer or
// inner sides before).
inline constexpr int32_t MajorRectangleSidePositions = 80;
// Icon overlays store their size and margins as whole percentages (fractions of 1 before).
inline constexpr int32_t MajorIconPercentIntegers = 91;
// Rectangle side positions in the current codes (an older numbering, mapped on load, before).
inline constexpr int32_t MajorRectanglePositionCodes = 111;
// Hints keep "always" visibility (loaded as shown on mouse-over before).
inline constexpr int32_t MajorHintAlwaysVisible = 132;
// Favourite error records number their types in the current order (only attribute 0, control 1 and dashboard 4
// before).
inline constexpr int32_t MajorFavoriteErrorTypes = 129;
// Snapshot filters store the whole user-filter description (only its attribute and type before).
inline constexpr int32_t MajorSnapshotFilterSettings = 110;
// Snapshots list the sort of every chart (the one chart's sort lay on the snapshot itself before).
inline constexpr int32_t MajorSnapshotViewportList = 28;
// Backslashes in date and time patterns escape (literal before, so they are doubled on load).
inline constexpr int32_t MajorPatternEscapes = 135;
// Tabs of a dashboard live in a tab container (before, top-level items at position "Tab" were the tabs).
inline constexpr int32_t MajorDashboardTabContainers = 139;
// The document version header carries the extra versions of both axes.
inline constexpr int32_t MajorDocumentVersionExtras = 153;
// View settings keep their filters under the dashboard-item keys "ActiveFiltersList" and "RootFilter"
// ("VisibleControls", "FilterExpression" and "UseFilterExpression" before).
inline constexpr int32_t MajorDashboardItemFilterKeys = 105;
// Attribute-cache records of older streams are not read ("Cache too old").
inline constexpr int32_t MajorAttrCacheOldestReadable = 153;
// Attribute-cache records no longer carry the item's dependency set and dependent tables.
inline constexpr int32_t MajorAttrCacheWithoutDependencyLists = 154;
// The data-cache header carries one reserved float64 (two before).
inline constexpr int32_t MajorDataCacheHeaderOneReserve = 170;
// The records level of a view keeps its stored data types (older files let it accept texts, cleared on load).
inline constexpr int32_t MajorRecordsLevelStoredDataTypes = 156;
// Attribute selectors store "AllowEmptySelection" (its negation "HideDotsForFirst" before).
inline constexpr int32_t MajorSelectorAllowEmptySelection = 161;
// Table items no longer store "UserVisibilityExpression" (folded into "VisibleExpression").
inline constexpr int32_t MajorNoUserVisibilityExpression = 166;
// Layout nodes no longer carry an obsolete integer after their texts.
inline constexpr int32_t MajorLayoutNodeWithoutIndex = 169;
// Layout nodes and edges no longer carry an obsolete flag, nor layout graphs an obsolete map.
inline constexpr int32_t MajorLayoutGraphWithoutFlags = 181;
// Heuristic miner caches in their current form (older ones are rebuilt by the next render).
inline constexpr int32_t MajorHeuristicMinerCache = 181;
// Mine-process outputs in their current cache form (older caches are mined again).
inline constexpr int32_t MajorMineProcessCache = 183;
// The node maps of graph layout outputs no longer carry an obsolete integer after the node id.
inline constexpr int32_t MajorGraphNodeInfoWithoutIndex = 169;
// Process metric results store their count (older caches are computed again).
inline constexpr int32_t MajorMetricResultCount = 207;
// Expression attributes store "InvariantType" ("IsInvariant" and "ErrorInvariant" before).
inline constexpr int32_t MajorInvariantType = 130;
// Expression attribute caches end with their warnings and result display settings (refused before).
inline constexpr int32_t MajorExpressionAttrCache = 172;

// Application documents: the oldest major version that still loads (older ones are refused as too old).
inline constexpr int32_t MajorOldestLoadableApplication = 14;
// Application documents this build can still convert (14 to 39 are refused as no longer loadable).
inline constexpr int32_t MajorConvertibleApplication = 40;
// Application documents store "DisplaySettings" (the format settings under "ProjectFormatSettings" before).
inline constexpr int32_t MajorApplicationDisplaySettings = 59;
// Colours no longer refer to the colour list of old applications (converted to custom colours on load).
inline constexpr int32_t MajorNoLegacyApplicationColors = 64;
// Controls keep the filter expression they were given (before, loading sets each to its kind's default).
inline constexpr int32_t MajorStoredControlFilterExpressions = 55;
// Check boxes no longer store an attribute (they refuse one; older files gave them one).
inline constexpr int32_t MajorCheckBoxAttribute = 55;
// Controls always use their default value ("UseDefaultValue" switched it on and off before).
inline constexpr int32_t MajorControlDefaultValueAlwaysUsed = 94;
// Controls store an enabled and a visibility expression ("UseVisibilityExpression" switched one
// expression, then called the visibility expression, on and off before).
inline constexpr int32_t MajorControlEnabledExpression = 95;
// View levels whose background stood for their dashboard item's say so (converted on load before).
inline constexpr int32_t MajorLevelBackgroundFromDashboardItem = 113;
// Application modules store their UID (derived from the module's code on load before).
inline constexpr int32_t MajorModuleUIDs = 145;
// Navigation groups store their kind as a number (a word such as "tablist" before).
inline constexpr int32_t MajorNavInfoTypeNumbers = 212;

// Minor versions.

// Texts of the binary form in UTF-8 (Windows-1252 before).
inline constexpr int32_t MinorUTF8BinaryTexts = 10;
// Packed value-index arrays are no longer written compressed (with MajorUncompressedPackedIndexes).
inline constexpr int32_t MinorUncompressedPackedIndexes = 10;
// Colour values unsigned under the member name (signed under name + "32" before).
inline constexpr int32_t MinorUnsignedColorValues = 24;
// Table items store "LinkedName" (derived from name and display name before).
inline constexpr int32_t MinorStoredLinkedName = 25;
// Overlays keep their stored UID (a fresh one on every load before).
inline constexpr int32_t MinorStoredOverlayUIDs = 41;
// View levels keep their stored UID (a fresh one on every load before).
inline constexpr int32_t MinorStoredLevelUIDs = 42;
// Packed value-index arrays are stored compacted (a loaded one counts as compacted).
inline constexpr int32_t MinorCompactedPackedIndexes = 44;
// Attribute selectors are saved with repaired lists (older ones are repaired on load).
inline constexpr int32_t MinorSelectorListsRepaired = 72;
// Value categories keep their stored UID (a fresh one on every load before).
inline constexpr int32_t MinorStableClusterUIDs = 79;
// Action steps keep their stored UID (a fresh one on every load before).
inline constexpr int32_t MinorStoredActionStepUIDs = 82;
// Data-type sets without adtDeprecated0, adtDeprecated1 and adtUnknown (removed on load before).
inline constexpr int32_t MinorDataTypesWithoutDeprecated = 85;
// Expression texts with line feeds only and no line feed at the end (normalised on load before).
inline constexpr int32_t MinorNormalizedExpressionText = 87;
// View levels keep their fill-screen flag along an axis without a node size there (loaded off before).
inline constexpr int32_t MinorFillScreenNeedsNodeSize = 100;
// Fonts of any family (only the Roboto families before; other names load as Roboto).
inline constexpr int32_t MinorAnyFontFamily = 108;
// View levels keep "ShowRestOnTopXBinning" for every binning (only for the top/bottom kinds before).
inline constexpr int32_t MinorRestOnTopXBinningFlag = 116;
// Controls no longer list themselves among their linked filters (such entries are dropped on load).
inline constexpr int32_t MinorNoSelfLinkedFilters = 150;
// Invariants no longer store the informational level (read as a warning before).
inline constexpr int32_t MinorInvariantWithoutInfoLevel = 148;
// Old data-source tables were converted to connection-string tables when saved.
inline constexpr int32_t MinorGenericDatasourceTables = 172;
// Snapshot-mapping entries keep their "ParentID" (cleared on load before).
inline constexpr int32_t MinorSnapshotMappingParents = 119;
// Table items no longer store "HideValuesExpression" (folded into "VisibleExpression" as its negation).
inline constexpr int32_t MinorNoHideValuesExpression = 177;
// Table items store "VisibleExpression" ("VisibilityExpression" before).
inline constexpr int32_t MinorVisibleExpressionKey = 178;
// Favourite error records store the missing filter values as the user sees them ("FUserDisplayableValues").
inline constexpr int32_t MinorFavoriteDisplayableValues = 179;
// Snapshot filters always store their display name (an empty one meant the control's name before).
inline constexpr int32_t MinorSnapshotFilterDisplayName = 85;
// Table items store "TempAttributeFor".
inline constexpr int32_t MinorStoredTempAttributeFor = 200;
// Table items always store a display name (an empty one meant the name before).
inline constexpr int32_t MinorStoredItemDisplayName = 203;
// Views no longer size by the methods 'min' and 'max' (loaded as 'sum' before).
inline constexpr int32_t MinorNoMinMaxSizeMethods = 205;
// HTML items keep their settings on their own element (items saved as "DashelGeo" kept them in a child
// "GeoSettings" before).
inline constexpr int32_t MinorHTMLItemSettingsInline = 207;

// Data-source tables store "LiveData" (its negation "CacheToLUN" before).
inline constexpr int32_t MajorLiveDataKey = 114;
// Text overlays store "Clip" (its negation "NoClipping" before).
inline constexpr int32_t MajorOverlayLabelClip = 114;
// List filters store "HideNULL" (its negation "ShowEmpty" before).
inline constexpr int32_t MajorFilterHideNULL = 114;
// Text overlays store their own "DisplaySettings" (they had none before).
inline constexpr int32_t MajorOverlayLabelDisplaySettings = 59;
// Datasource attributes of non-numeric input types keep the format auto-detection flag as stored
// (it was switched off on loading before).
inline constexpr int32_t MinorDatasourceAutoDetectKept = 76;

// The data cache's own format steps, written in its header record after the reserved number; they are
// no document versions. A cache of another step (earlier builds wrote none) is not read, so its outputs
// are computed again.

// Native chart data items store the chart's kind and all its settings, and their values items the
// chart's levels.
inline constexpr int32_t DataCacheStepNativeChartKinds = 1;
// The binary form of dashboard item settings starts with the filter lists and ends with the table,
// the always-show-complete attribute and the user-filter flag (the table came first before), also in
// cached render objects.
inline constexpr int32_t DataCacheStepItemSettingsStreamOrder = 2;
// Native chart values store their column headers with their display settings and their rows of cells.
inline constexpr int32_t DataCacheStepNativeChartValueCells = 3;
// Sort-order outputs store their positions in the common array form (a 32-bit count and the elements
// before).
inline constexpr int32_t DataCacheStepSortPositionsArray = 4;
// The step this build writes and the only one it reads.
inline constexpr int32_t CurrentDataCacheFormatStep = DataCacheStepSortPositionsArray;

}  // namespace DudizezAzevoz
