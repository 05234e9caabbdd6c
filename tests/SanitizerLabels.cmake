# Labels tests "no-sanitizers" once CTest has discovered them; scripts/test-sanitizers leaves those
# out. The crash handler's tests raise real faults, which the sanitizers catch before the handler does.
foreach(test IN ITEMS
    CrashReporting.ACrashLeavesADumpAndTheSessionLogNameAndEndsWith100
    CrashReporting.AThreadThatFaultsDuringTheDumpWaitsForIt
    CrashReporting.WithoutItsFolderTheCrashIsLeftAlone
    LumoraProgram.CrashLeavesItsDumpAndEndsWith100)
  set_tests_properties(${test} PROPERTIES LABELS no-sanitizers)
endforeach()
