# The summary that tools/test.sh prints, checked against what real CTest runs of a
# small project write. A host-side check, without Wine.
add_test(NAME test_command_summary
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/test_summary_test.py
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
set_tests_properties(test_command_summary PROPERTIES TIMEOUT 300)

# The Wine sessions that the commands and the fixture above share, in a build folder of
# their own that starts from a copy of the tests' prefix (made ready by the fixture):
# refusal of a second run, runs interrupted while waiting or starting, nothing left
# running however a session ends, and a prefix counted ready only with its settings saved.
# The check ends a series of its own that runs over 540 s, within this time-out.
add_test(NAME wine_session_lifecycle
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/harness/check-wine-session.sh ${CMAKE_BINARY_DIR})
set_tests_properties(wine_session_lifecycle PROPERTIES TIMEOUT 600 FIXTURES_REQUIRED wine_session)
