find_program(PENSETUP_GZIP gzip REQUIRED)

# Compresses FILE into FILE.gz at build time and names it in OUT_VAR. Debian
# wants -9n: the best ratio, and no name or time stamp, so that a rebuild
# gives the same bytes.
function(pensetup_gzip file out_var)
  add_custom_command(OUTPUT ${file}.gz
    COMMAND ${PENSETUP_GZIP} -9n -f -k ${file}
    # gzip gives the .gz the input's time, which would make it look stale.
    COMMAND ${CMAKE_COMMAND} -E touch ${file}.gz
    DEPENDS ${file}
    VERBATIM)
  set(${out_var} ${file}.gz PARENT_SCOPE)
endfunction()
