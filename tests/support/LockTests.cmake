# Read by ctest after a suite's discovered tests (see brindle_lock_tests in tests/CMakeLists.txt):
# gives every test of BRINDLE_LOCK_TESTS_FILE whose name matches BRINDLE_LOCK_REGEX the resource
# lock BRINDLE_LOCK_NAME.
if(EXISTS "${BRINDLE_LOCK_TESTS_FILE}")
  file(STRINGS "${BRINDLE_LOCK_TESTS_FILE}" _lines REGEX "^add_test\\(")
  foreach(_line IN LISTS _lines)
    if(_line MATCHES "^add_test\\(\\[=\\[([^]]+)\\]=\\]")
      set(_name "${CMAKE_MATCH_1}")
      if(_name MATCHES "${BRINDLE_LOCK_REGEX}")
        set_tests_properties("${_name}" PROPERTIES RESOURCE_LOCK "${BRINDLE_LOCK_NAME}")
      endif()
    endif()
  endforeach()
endif()
