# Compresses INPUT into OUTPUT as Debian wants it: gzip -9n, so that the
# output records neither the file's name nor its time and is the same on
# every build.
#   cmake -DGZIP=/usr/bin/gzip -DINPUT=file -DOUTPUT=file.gz -P Gzip.cmake
get_filename_component(dir "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${dir}")
execute_process(COMMAND "${GZIP}" -9n -c "${INPUT}" OUTPUT_FILE "${OUTPUT}.tmp"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${OUTPUT}.tmp")
  message(FATAL_ERROR "gzip ${INPUT}: ${status}")
endif()
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
