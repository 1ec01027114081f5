# The launcher's texts: table, choice of block, selection, and the texts on a window.
add_launcher_tests(texts_tests texts_test.cpp)
add_launcher_tests(texts_window_tests texts_window_test.cpp DRIVES_LAUNCHER)

# LANGUAGE 0 under several users' default languages. Wine takes the user's default
# language from the locale of the wine command, so each locale is a test of its own.
add_executable(texts_locale_tests texts_locale_test.cpp ${TEST_RUNTIME_RC})
target_compile_options(texts_locale_tests PRIVATE -Wall -Wextra)
target_link_libraries(texts_locale_tests PRIVATE launcher_core gtest_main)
foreach(locale_case
    "ru_RU.UTF-8;1049;8"   # Russian
    "ja_JP.UTF-8;1041;4"   # Japanese
    "de_CH.UTF-8;2055;2"   # German with a sublanguage other than 1
    "pt_BR.UTF-8;1046;0"   # Portuguese: no block, English
    "zh_CN.UTF-8;2052;0")  # Chinese: no block, English
  list(GET locale_case 0 locale)
  list(GET locale_case 1 language)
  list(GET locale_case 2 block)
  add_test(NAME texts_user_language.${locale} COMMAND texts_locale_tests)
  set_tests_properties(texts_user_language.${locale} PROPERTIES
    ENVIRONMENT "LC_ALL=${locale};SKV_EXPECTED_USER_LANGUAGE=${language};SKV_EXPECTED_BLOCK=${block}"
    TIMEOUT 300 FIXTURES_REQUIRED wine_session)
endforeach()
