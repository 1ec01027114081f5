# Links every target against the version 8.0 run-time (msvcr80.dll) instead of msvcrt.dll:
# a GCC specs file with -lmsvcr80 in place of -lmsvcrt, and an import library for the
# secure functions that mingw-w64 leaves out of its libmsvcr80.a.
execute_process(COMMAND ${CMAKE_C_COMPILER} -dumpspecs
                OUTPUT_VARIABLE default_specs RESULT_VARIABLE specs_result)
if(NOT specs_result EQUAL 0 OR NOT default_specs MATCHES "-lmsvcrt ")
  message(FATAL_ERROR "cannot read the compiler's default specs")
endif()
string(REPLACE "-lmsvcrt " "-lmsvcr80 " msvcr80_specs "${default_specs}")
set(MSVCR80_SPECS ${CMAKE_BINARY_DIR}/msvcr80.specs)
file(WRITE ${MSVCR80_SPECS} "${msvcr80_specs}")

set(MSVCR80_SECURE_LIB ${CMAKE_BINARY_DIR}/libmsvcr80secure.a)
add_custom_command(
  OUTPUT ${MSVCR80_SECURE_LIB}
  COMMAND ${CMAKE_DLLTOOL} -d ${CMAKE_CURRENT_LIST_DIR}/msvcr80-secure.def -l ${MSVCR80_SECURE_LIB}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/msvcr80-secure.def
  COMMENT "Import library for the secure functions of msvcr80.dll")
add_custom_target(msvcr80_secure_importlib DEPENDS ${MSVCR80_SECURE_LIB})

add_library(windows_runtime INTERFACE)
target_compile_definitions(windows_runtime INTERFACE
  __MSVCRT_VERSION__=0x0800 UNICODE _UNICODE WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0601)
target_compile_options(windows_runtime INTERFACE -specs=${MSVCR80_SPECS})
target_link_options(windows_runtime INTERFACE -specs=${MSVCR80_SPECS} -static)
target_link_libraries(windows_runtime INTERFACE ${MSVCR80_SECURE_LIB})
add_dependencies(windows_runtime msvcr80_secure_importlib)
