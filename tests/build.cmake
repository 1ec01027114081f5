# The same sources build the same SKVLauncher.exe: a second build from a copy in another
# folder must equal this one byte for byte. A host-side check, without Wine.
add_test(NAME launcher_build_reproducible
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/harness/check-reproducible.sh
    ${PROJECT_SOURCE_DIR} $<TARGET_FILE:SKVLauncher>)
set_tests_properties(launcher_build_reproducible PROPERTIES TIMEOUT 900)
