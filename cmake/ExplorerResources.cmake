# Resources that are generated at build time for SKVLauncher's resource script: the
# version header of the version record and the games explorer's game definition
# documents, one per language of game-descriptions.txt. Both take the version from
# project(), where it stands once. windres finds them through the include path.
set(SKV_GENERATED_RESOURCE_DIR ${CMAKE_BINARY_DIR}/generated/resources)

configure_file(${PROJECT_SOURCE_DIR}/resources/version.h.in
  ${SKV_GENERATED_RESOURCE_DIR}/skv_version.h @ONLY)

find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(game_definition_template ${PROJECT_SOURCE_DIR}/resources/game-definition.xml.in)
set(game_descriptions ${PROJECT_SOURCE_DIR}/resources/game-descriptions.txt)
set(game_definition_generator ${PROJECT_SOURCE_DIR}/tools/make_game_definitions.py)

# The languages are the first column of the descriptions table.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${game_descriptions})
file(STRINGS ${game_descriptions} game_description_lines REGEX "^[0-9]+\t" ENCODING UTF-8)
set(SKV_GAME_DEFINITION_FILES)
foreach(line IN LISTS game_description_lines)
  string(REGEX MATCH "^[0-9]+" language "${line}")
  list(APPEND SKV_GAME_DEFINITION_FILES ${SKV_GENERATED_RESOURCE_DIR}/GameDefinition-${language}.xml)
endforeach()

add_custom_command(
  OUTPUT ${SKV_GAME_DEFINITION_FILES}
  COMMAND Python3::Interpreter ${game_definition_generator} ${game_definition_template}
    ${game_descriptions} ${PROJECT_VERSION} ${SKV_GENERATED_RESOURCE_DIR}
  DEPENDS ${game_definition_generator} ${game_definition_template} ${game_descriptions}
  COMMENT "Writing the game definition documents"
  VERBATIM)
add_custom_target(game_definitions DEPENDS ${SKV_GAME_DEFINITION_FILES})
add_dependencies(SKVLauncher game_definitions)

set_property(SOURCE resources/launcher.rc APPEND PROPERTY
  INCLUDE_DIRECTORIES ${SKV_GENERATED_RESOURCE_DIR})
set_property(SOURCE resources/launcher.rc APPEND PROPERTY OBJECT_DEPENDS
  ${SKV_GAME_DEFINITION_FILES} ${SKV_GENERATED_RESOURCE_DIR}/skv_version.h)
