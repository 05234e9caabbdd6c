# The warning set of the whole tree; the code stays free of warnings. CI turns them
# into errors (scripts/build sets LUMORA_WERROR), so a new warning fails the run.
option(LUMORA_WERROR "Treat compiler warnings as errors" OFF)

function(lumora_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wconversion)
  if(LUMORA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
