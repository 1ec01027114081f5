# The summary that tools/test.sh prints, checked against what real CTest runs of a
# small project write. A host-side check, without Wine.
add_test(NAME test_command_summary
  COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/test_summary_test.py)
set_tests_properties(test_command_summary PROPERTIES TIMEOUT 300)
