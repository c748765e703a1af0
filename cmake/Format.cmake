# format-check: fails when a tracked C++ file differs from the pinned .clang-format (clang-format 14).
# format: rewrites them so it does not.
add_custom_target(format-check
  COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/format.sh --check
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} USES_TERMINAL VERBATIM)
add_custom_target(format
  COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/format.sh
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} USES_TERMINAL VERBATIM)
