# Test properties set once CTest has discovered the tests. Labels tests "no-sanitizers", which
# scripts/test-sanitizers leaves out: the crash handler's tests raise real faults, which the
# sanitizers catch before the handler does. Then the costs of the longest cases.
foreach(test IN ITEMS
    CrashReporting.ACrashLeavesADumpAndTheSessionLogNameAndEndsWith100
    CrashReporting.AThreadThatFaultsDuringTheDumpWaitsForIt
    CrashReporting.WithoutItsFolderTheCrashIsLeftAlone
    LumoraProgram.CrashLeavesItsDumpAndEndsWith100)
  set_tests_properties(${test} PROPERTIES LABELS no-sanitizers)
endforeach()
# A field of 65 MiB (past the size at which fields were once cut) takes three copies of itself in the
# load, about 300 MB even at its leanest; the sanitizers' shadow and quarantine would add as much again.
set_tests_properties(DatasourceText.ALongFieldLoadsWhole PROPERTIES LABELS no-sanitizers)

# The longest cases start first: CTest runs tests in descending COST, and a fresh build folder has
# no times of an earlier run, so a long case that happened to start last would stretch the whole run.
# Rough seconds under the sanitizers; the times CTest measures rank every other test on later runs.
foreach(entry IN ITEMS
    "SchemaPatching.EndUserFromEveryIntermediateLevel 20"
    "Generated/StableLayoutGolden.OutputAsStored/wide_50_8 19"
    "Generated/StableLayoutGolden.OutputAsStored/wide_100_14 16"
    "Generated/StableLayoutGolden.OutputAsStored/process_110_5 14"
    "Generated/StableLayoutGolden.OutputAsStored/process_330_16 14"
    "Telemetry.TheQueueHoldsTenThousandEnvelopesAndDropsFurtherOnes 14"
    "Generated/StableLayoutGolden.OutputAsStored/process_260_6 12"
    "Generated/StableLayoutGolden.OutputAsStored/process_130_13 12"
    "DataSetExportToFile.RecordsBeyondAMillionGoToFurtherSheets 11"
    "ExpressionSuite.AFullRunPassesAndNamesEveryCaseByItsExpression 11"
    "ColumnTypeDetection.ShortcutsChangeNoReading 11"
    "Generated/StableLayoutGolden.OutputAsStored/process_205_15 10"
    "DateTimeCalendar.EveryDayMatchesOutsideReference 10"
    "OptimizedAggregation.EveryAggregatorAndFilterMatchesTheRecordLoopOnTwoLevelsWithEmptyNodes 8"
    "TableItemInitialization.Scenarios 8"
    "JoinModel.DeepLookupTreesAreWalkedOnASmallStack 7"
    "SplitIntoComponents.LongChainNeedsNoDeepRecursion 6"
    "LumoraProgram.NoArgumentsShowTheBannerThenFinish 6"
    "Generated/StableLayoutGolden.OutputAsStored/process_60_4 6"
    "OptimizedAggregation.EveryAggregatorAndFilterMatchesTheRecordLoopOnTwoLevelsWithARestNode 6"
    "ResourcesLock.AWaitingRequestGetsAllOrNothingOnceTheHolderDies 6"
    "CacheFiles.RacingProcessesNeverShowAHalfWrittenFile 6"
    "DatasourceText.VectorScanReadsAsTheBytewiseScan 5"
    "BXMLBinary.EveryTreeReadIsWrittenSoThatItReadsBackTheSame 5"
    "KivOptimizedAggregateEquivalence.RecognizedFormsAnswerAsTheirLoops 5"
    "OptimizedAggregation.EveryAggregatorAndFilterMatchesTheRecordLoopOnOneLevel 5"
    "EncryptedCompressedStream.ReadingAheadKeepsTheErrorsAndLimits 5"
    "LumoraProgram.CommandsWithoutTheirCapabilityFailNamingIt 5"
    "LargeLogs.LongChainPushedDownWithoutDeepRecursion 5")
  string(REPLACE " " ";" entry "${entry}")
  list(GET entry 0 test)
  list(GET entry 1 cost)
  set_tests_properties(${test} PROPERTIES COST ${cost})
endforeach()
