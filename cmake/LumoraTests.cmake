# Registers a GoogleTest executable with CTest, one CTest test per case.
# The test main selects the offscreen Qt platform unless the caller chose one.
function(lumora_add_gtest target)
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    NO_PRETTY_VALUES
    DISCOVERY_TIMEOUT 60)
endfunction()
