# What the operating system reads from SKVLauncher.exe: game definitions, thumbnails,
# icons, the version record and the manifest. The tests read the file as data and
# never start it.
add_launcher_tests(explorer_tests explorer_test.cpp)
# zlib inflates the PNG pictures; linked statically, so no DLL has to sit beside the test.
find_library(MINGW_STATIC_ZLIB NAMES libz.a REQUIRED)
target_link_libraries(explorer_tests PRIVATE version ${MINGW_STATIC_ZLIB})
target_compile_definitions(explorer_tests PRIVATE
  SKV_SOURCE_UNIX_DIR="${PROJECT_SOURCE_DIR}"
  SKV_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
  SKV_VERSION_MINOR=${PROJECT_VERSION_MINOR}
  SKV_VERSION_PATCH=${PROJECT_VERSION_PATCH}
  SKV_VERSION_TWEAK=${PROJECT_VERSION_TWEAK})

# A real XML parser reads the generated documents and the manifest.
find_program(XMLLINT xmllint REQUIRED)
add_test(NAME ExplorerXml.DocumentsAndManifestParse
  COMMAND ${XMLLINT} --noout ${SKV_GAME_DEFINITION_FILES} ${PROJECT_SOURCE_DIR}/resources/SKVLauncher.manifest)
