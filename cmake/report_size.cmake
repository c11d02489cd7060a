# Prints the size of a built DOS program (failing the build beyond LIMIT
# bytes) and, given its ELF, the memory it keeps while an extractor runs:
# everything up to the environment copy, which takes what the environment
# needs behind it.
file(SIZE ${FILE} size)
get_filename_component(name ${FILE} NAME)
if(size GREATER LIMIT)
  message(FATAL_ERROR "${name} is ${size} bytes, over its limit of ${LIMIT}")
endif()
set(kept "")
if(ELF AND NM)
  execute_process(COMMAND ${NM} ${ELF} OUTPUT_VARIABLE symbols)
  string(REGEX MATCH "([0-9a-f]+) [A-Za-z] __heap_start" match "${symbols}")
  if(match)
    math(EXPR heap "0x${CMAKE_MATCH_1}")
    set(kept ", memory kept during an extractor run: ${heap} bytes and the environment")
  endif()
endif()
message(STATUS "${name}: ${size} bytes (limit ${LIMIT})${kept}")
