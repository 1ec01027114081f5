# The choice window: resources, placement, window procedure, lifetime, media-centre return.

# Test builds of the launcher from the same sources, whose resource script leaves one
# resource out (`definition`): they reach the failure paths that the real program's
# resources never take. They get whatever the real program's build gives its sources.
function(add_launcher_variant name definition)
  set(rc_source ${PROJECT_SOURCE_DIR}/resources/launcher.rc)
  add_executable(${name} WIN32 ${PROJECT_SOURCE_DIR}/launcher/main.cpp ${rc_source})
  target_compile_options(${name} PRIVATE $<TARGET_PROPERTY:SKVLauncher,COMPILE_OPTIONS>)
  target_link_options(${name} PRIVATE $<TARGET_PROPERTY:SKVLauncher,LINK_OPTIONS>)
  target_link_libraries(${name} PRIVATE launcher_core)
  target_compile_definitions(${name} PRIVATE $<$<COMPILE_LANGUAGE:RC>:${definition}>)
  get_target_property(launcher_dependencies SKVLauncher MANUALLY_ADDED_DEPENDENCIES)
  if(launcher_dependencies)
    add_dependencies(${name} ${launcher_dependencies})
  endif()
  # Source properties belong to the directory that makes the target: copy the real
  # program's (include paths of generated resources, embedded files).
  foreach(property INCLUDE_DIRECTORIES OBJECT_DEPENDS COMPILE_DEFINITIONS)
    get_source_file_property(value ${rc_source} DIRECTORY ${PROJECT_SOURCE_DIR} ${property})
    if(value)
      set_property(SOURCE ${rc_source} PROPERTY ${property} ${value})
    endif()
  endforeach()
endfunction()

add_launcher_variant(SKVLauncherWithoutPicture SKV_WITHOUT_BACKGROUND_PICTURE)
add_launcher_variant(SKVLauncherWithoutDialog SKV_WITHOUT_DIALOG_TEMPLATE)

add_launcher_tests(window_tests
  window_test.cpp window_resources_test.cpp window_placement_test.cpp
  DRIVES_LAUNCHER)
target_compile_definitions(window_tests PRIVATE
  SKV_ART_UNIX_DIR="${PROJECT_SOURCE_DIR}/resources/art"
  SKV_LAUNCHER_WITHOUT_PICTURE_UNIX_PATH="$<TARGET_FILE:SKVLauncherWithoutPicture>"
  SKV_LAUNCHER_WITHOUT_DIALOG_UNIX_PATH="$<TARGET_FILE:SKVLauncherWithoutDialog>")
add_dependencies(window_tests SKVLauncherWithoutPicture SKVLauncherWithoutDialog)

# The picture-failure text on its own: it opens no window.
add_launcher_tests(picture_error_text_tests picture_error_text_test.cpp)
