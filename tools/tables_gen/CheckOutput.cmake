# Runs the tables generator into a scratch file and checks that it writes exactly the committed
# tables/InitialData.cpp, byte for byte.
file(REMOVE ${OUT})
execute_process(COMMAND ${GENERATOR} ${OUT} ${PROFANITY} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "tables_gen failed (${rc})")
endif()
file(SHA256 ${OUT} a)
file(SHA256 ${COMMITTED} b)
if(NOT a STREQUAL b)
  message(FATAL_ERROR "tables/InitialData.cpp is not what the generator writes; run the tables_gen_output target")
endif()
message(STATUS "tables/InitialData.cpp matches the generator")
