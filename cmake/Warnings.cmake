# The warning set of the whole tree; the code stays free of warnings.
function(lumora_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()
