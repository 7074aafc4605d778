# Packs the files of DIR into ARCHIVE with Info-ZIP's zip, each entry named PREFIX + file name.
# zip takes entry names from the files it is given, so prefixed copies are made first.
# -X: no extra attributes, -D: no folder entries, -j: names without folders, -9: best Deflate.
if(NOT ARCHIVE OR NOT DIR OR NOT ZIP OR NOT PASSWORD)
  message(FATAL_ERROR "pack_zip.cmake needs ARCHIVE, DIR, ZIP and PASSWORD")
endif()
file(GLOB files LIST_DIRECTORIES false "${DIR}/*")
list(SORT files)
set(work "${ARCHIVE}.files")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}")
set(entries "")
foreach(file ${files})
  get_filename_component(name "${file}" NAME)
  file(COPY_FILE "${file}" "${work}/${PREFIX}${name}")
  list(APPEND entries "${PREFIX}${name}")
endforeach()
execute_process(COMMAND "${ZIP}" -q -X -D -j -9 -P "${PASSWORD}" "${ARCHIVE}" ${entries}
  WORKING_DIRECTORY "${work}" RESULT_VARIABLE result)
file(REMOVE_RECURSE "${work}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "zip failed (${result}) for ${ARCHIVE}")
endif()
