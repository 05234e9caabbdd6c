/*
 * Defines the shared enumerations, each LU_ENUM line giving a type and its values in order.
 * UEnumTables.h declares tables keyed by these types, and a table must give every value exactly
 * once, so a value added here also needs a row in each table over its type. UEnumTables.cpp pins
 * the value counts of eight of these types with static_assert, for example 14 for
 * TAttributeDataType, so appending to one of them stops the build until the count, and the code
 * that relies on it, is brought into line. It also requires TDirection to stay 4 bytes wide.
 */
#pragma once

// The enumerations whose names and tables the runtime library builds at start-up (UEnumTables.h).
// The order of the values is stored in files and sent to clients: append only.

#include "lu/enums.h"

namespace DudizezAzevoz {

// Position is what counts here: a value put before stDescending would change what stored data
// means by it. For the same reason placeholders such as adtDeprecated0 keep their slots, and a new
// value goes after adtUnknown or ltUnknown, so an unknown value cannot serve as an end marker.
// Types that look alike are not interchangeable by position: TAttributeDataType and TAttribType
// agree for their first six values, but the seventh is adtDuration in one and atCurrency in the
// other. TInputDataType follows TAttributeDataType for nine values, then has idtISODateTime where
// the other has adtDeprecated0.
LU_ENUM(TSortDirection, stAscending, stDescending)
LU_ENUM(TDirection, dirY, dirX)

LU_ENUM(TAutoLoginKind, alNone, alEnduser, alSuperadmin, alBoth)
LU_ENUM(TTelemetryDestination, tdServer, tdFile, tdMemory)
LU_ENUM(TTelemetryEnvironment, teDev, teProduction)
LU_ENUM(TTelemetryReason, trNoReason, trTest, trEndUserLogin, trDashboardSwitch, trFilterChange,
        trChangePGComplexitySlider, trGenerateCache, trExportDataset, trExportChart, trChangeProcessGraphMetric,
        trActionClick, trQuarnetUsage, trDrilldownClick, trCollapseExpand, trCreateRelease, trAnimationUsage,
        trSendToVentrix, trFilterReset, trTelemetryOff, trAddUserFilter, trRemoveUserFilter, trTelemetryOn,
        trChangeLanguage)
LU_ENUM(TDeveloperMode, dmInternal, dmExternal, dmWizard)
LU_ENUM(TExternalAuthenticationType, eatAzureActiveDirectory, eatIntegratedWindowsAuthentication, eatSaml, eatUnknown)
LU_ENUM(PeriodControlGranularity, pcgYear, pcgQuarter, pcgMonth, pcgWeek, pcgDay, pcgLastXDays, pcgCustom)

LU_ENUM(TDashboardItemType, dtTab, dtCenterPane, dtLeftPane, dtRightPane, dtTopPane, dtBottomPane)
LU_ENUM(THttpQueryMethod, hqmGet, hqmPost, hqmPut, hqmDelete)
LU_ENUM(TTimingsStackType, tsRequest, tsDashboard, tsDashboardItem, tsTable, tsAttribute, tsImageTile, tsOther)
LU_ENUM(TUserFilterType, ufNormal, ufFiltered, ufSelection)
LU_ENUM(TExprReturnType, ertNone, ertBoolean, ertString, ertInteger, ertFloatLike, ertScope, ertAny)
LU_ENUM(TApplicationIssueSeverity, aisError, aisDeprecated, aisWarning, aisInfo)
LU_ENUM(TProcessFilterType, pftGoesThroughAny, pftGoesThroughAll, pftDirectlyFollowed, pftIndirectlyFollowed,
        pftStartsWith, pftEndsWith)
LU_ENUM(TGradientStyle, gsHorizontal, gsVertical, gsRadial)
LU_ENUM(TSizeMethod, smSumOfChildren, smConstantSize, smVariable, smAvgOfChildren, smNumberOfChildren,
        smSumOfRealChildren, smCategorySize, smExpression, smConstantUnlesSum)

LU_ENUM(TAttributeDataType, adtString, adtInteger, adtDouble, adtDateTime, adtDate, adtTime, adtDuration, adtCurrency,
        adtPercentage, adtDeprecated0, adtDeprecated1, adtSpecialValue, adtBoolean, adtUnknown)
LU_ENUM(TInputDataType, idtString, idtInteger, idtDouble, idtDateTime, idtDate, idtTime, idtDuration, idtCurrency,
        idtPercentage, idtISODateTime, idtISODate, idtISOTime, idtISODuration, idtBoolean, idtUnixTimestamp,
        idtBinaryBase64)
LU_ENUM(TKivVarType, varNone, varBool, varDouble, varString, varInt, varScope, varSpecialValue, varDate, varDateTime,
        varDuration, varTime, varCurrency, varPercentage)
LU_ENUM(TListUsedType, ltAttribute, ltBaseref, ltTable, ltView, ltDashboard, ltDashboardItem, ltColorRef,
        ltApplicationString, ltString, ltStringLiteralInExpression, ltFunction, ltComment, ltWholeExpression, ltSetting,
        ltUnknown)
LU_ENUM(TApplicationIssueType, pmGenericError, pmGenericWarning, pmGenericInfo, pmFaultyDisplaySettings,
        pmDashboardItemSettingsError, pmExpressionError, pmExpressionWarning, pmExpressionUsageWarning,
        pmReferenceError, pmActionError, pmJoinAttributeSortError, pmUnusedAttr, pmDeprecated, pmInvariantError,
        pmInvariantWarning, pmInputAttributeNotFound, pmFilterError, pmFilterWarning, pmUserFiltersList,
        pmIncorrectUnionName, pmControlMismatchedDefaultValues, pmSoftwareBug, pmAnonymizationMisconfigured,
        pmExpressionReturnType)
LU_ENUM(TProfileTimingCategory, ptcInitializeTable, ptcInitializeTableItem, ptcRenderDashboard, ptcRenderDashboardItem,
        ptcRenderLevel, ptcRenderOverlay, ptcDetailGeneral, ptcDetailAddUndoRedoState, ptcDetailApplication,
        ptcDetailAttributeMap, ptcDetailChartSaveLoad, ptcDetailDataCache, ptcDetailFilterData,
        ptcDetailGetOverlayOfVisLabelsJSON, ptcDetailNodesTree, ptcDetailScanForApplicationIssues,
        ptcDetailSpecificTableItemTypeCalculation, ptcDetailTableItemSort, ptcDetailTotalTime, ptcDetailWebLiveRequest,
        ptcDetailCreateCases, ptcDetailProfileScrolling, ptcDetailProfileChangeFilter, ptcDetailMineProcess,
        ptcDetailCalculateSize, ptcExecuteAction, ptcTTableBinInfoInitializeImpl, ptcTViewLevelCalculateBinInfo)
LU_ENUM(TDashboardItemDifferences, diRecords, diTree, diOverallGraphConstraints, diColor, diSize, diSort, diDivision,
        diRenderBackGround, diRenderAlways, diRenderSelection, diRenderMouse, diScales, diAlgorithm,
        diAlgorithmSettings, diLayout, diLayoutEngine, diHints, diJSON, diAnimation, diCaseAnimation, diMetrics,
        diEdgeFreqPercentage, diActivityFreqPercentage, diComplexitySliderPercentage, diEdgeWeightThreshold,
        diEllipseHint, diEndUserSettings, diReusedRenderer)
LU_ENUM(TMapAttributeType, maAll, ma10, ma20, ma50, ma100, ma500, maAZ, maStatistical, maHour, maWeek, maMonth, maYear,
        maDayOfWeek, maDayOfMonth, maCustom, maMinute, maSecond, maYearMonth, maQuarter, maYearMonthDay, maDayOfYear,
        maWeekOfMonth, maTop5, maTop10, maTop20, maTop50, maBottom5, maBottom10, maBottom20, maBottom50, maWeekofYear,
        maQuarterOfYear, maRound, maTrunc, maDateIncludingEmpty, maTop100, maTop500, maAutoBins)
LU_ENUM(TRectanglePositionX, rpxLeft, rpxLeftDynamic, rpxLeftOfInner, rpxCenter, rpxRightOfInner, rpxRightDynamic,
        rpxRight)
LU_ENUM(TAttributeSort, asLess, asILess, asNatILess)
LU_ENUM(TNavInfoType, niRoot, niDashboard, niDashboardTab, niDashboardMenu, niDashboardSubMenu)
// The item kinds of the application tree.
LU_ENUM(TGroupedListItemType, glUnknown, glTable, glTableGroup, glAttribute, glAttributeGroup, glSubTable, glViewLevel,
        glApplicationSettings, glDashboard, glDashboardItem, glNavinfoGroup, glOverlay, glOverlayLevel, glFiltergroup,
        glNonBaseAttribute, glColor, glColorGroup, glSubAction, glModuleInfo, glColorManager)
// The choices of a data source's format settings manager.
LU_ENUM(TDecimalSeparator, decSepDot, decSepComma)
LU_ENUM(TThousandSeparator, tsNone, tsSpace, tsComma, tsDot)
LU_ENUM(TDateSeparator, dsSlash, dsDash, dsDot)
LU_ENUM(TTimeSeparator, timeSepColon, timeSepDot)
LU_ENUM(TCurrencyString, csDollar, csEuro, csPound, csYen)
// The value type of a data-set column, as the automatic type detection finds it.
LU_ENUM(TAttribType, atString, atInteger, atDouble, atDateTime, atDate, atTime, atCurrency, atPercentage, atISODateTime,
        atBoolean, atDuration)
LU_ENUM(TShortDateFormatBackComp, sdfDDsMMsYYYY, sdfYYYYsMMsDD, sdfYYYYsDDsMM, sdfMMsDDsYY, sdfDDsMMMsYYYY,
        sdfYYYYsMMMsDD, sdfYYYYsDDsMMM, sdfMMMsDDsYY, sdfYYMMDD, sdfMMDDYY, sdfDDMMYY, sdfYYYYMMDD, sdMMsDDsYYYY,
        sdfCustom)
LU_ENUM(TRectanglePositionY, rpyTop, rpyTopDynamic, rpyTopOfInner, rpyCenter, rpyBottomOfInner, rpyBottomDynamic,
        rpyBottom)

}  // namespace DudizezAzevoz
