# The rows of engine/program_files.def, the one table of the product's program files:
# KOLVARA_PROGRAM_FILES lists the resource names in order; for each name,
# KOLVARA_PROGRAM_FILE_NAME_<name> is its file's name (kolvara.exe) and
# KOLVARA_PROGRAM_FILE_TITLE_<name> its stand-in's title.
file(STRINGS ${CMAKE_SOURCE_DIR}/engine/program_files.def kolvara_rows REGEX "^PROGRAM_FILE")
set(KOLVARA_PROGRAM_FILES "")
foreach(row IN LISTS kolvara_rows)
  if(NOT row MATCHES "^PROGRAM_FILE\\(([a-z0-9_]+), \"([^\"]*)\", \"([^\"]*)\"\\)$")
    message(FATAL_ERROR "engine/program_files.def: a row not in the table's form: ${row}")
  endif()
  set(name ${CMAKE_MATCH_1})
  string(REGEX REPLACE "^.*\\\\" "" file_name "${CMAKE_MATCH_2}")
  list(APPEND KOLVARA_PROGRAM_FILES ${name})
  set(KOLVARA_PROGRAM_FILE_NAME_${name} "${file_name}")
  set(KOLVARA_PROGRAM_FILE_TITLE_${name} "${CMAKE_MATCH_3}")
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/engine/program_files.def)
