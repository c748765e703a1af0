#!/usr/bin/env bash
# The layering check on small made-up projects. Each case lays out folders holding libraries that
# link each other, configures, and expects either success or an error containing a given text.
# Usage: layers-test.sh <cmake> <cmake/Layers.cmake>
set -euo pipefail
CMAKE=$1
MODULE=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# check NAME EXPECT LINE...   EXPECT is "ok" or a text the error must contain; each LINE is
# "folder: cmake command", written into that folder's CMakeLists.txt, or "folder/file.cpp: text"
# (or .h), written into that file with \n read as a line break.
check() {
  local name=$1 expect=$2
  shift 2
  local src=$work/$name
  mkdir -p "$src"
  cat >"$src/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.22)
project(layers_$name NONE)
include($MODULE)
add_library(Qt6::Core INTERFACE IMPORTED)
add_library(Qt6::Gui INTERFACE IMPORTED)
add_library(Qt6::Widgets INTERFACE IMPORTED)
set_target_properties(Qt6::Gui PROPERTIES INTERFACE_LINK_LIBRARIES Qt6::Core)
set_target_properties(Qt6::Widgets PROPERTIES INTERFACE_LINK_LIBRARIES Qt6::Gui)
CMAKE
  local folders=()
  for line in "$@"; do
    local folder=${line%%: *}
    if [[ $folder == *.cpp || $folder == *.h ]]; then
      mkdir -p "$src/$(dirname "$folder")"
      printf '%b\n' "${line#*: }" >>"$src/$folder"
      continue
    fi
    mkdir -p "$src/$folder"
    [[ " ${folders[*]-} " == *" $folder "* ]] || folders+=("$folder")
    echo "${line#*: }" >>"$src/$folder/CMakeLists.txt"
  done
  for folder in "${folders[@]}"; do
    echo "add_subdirectory($folder)" >>"$src/CMakeLists.txt"
  done
  echo "brindle_check_layers()" >>"$src/CMakeLists.txt"

  local out status=0
  out=$("$CMAKE" -S "$src" -B "$src/build" 2>&1) || status=$?
  if [[ $expect == ok ]]; then
    if ((status != 0)); then
      echo "FAIL $name: expected to configure, got:"$'\n'"$out"
      failures=$((failures + 1))
      return
    fi
  elif ((status == 0)) || [[ $(tr -s ' \n' ' ' <<<"$out") != *"$expect"* ]]; then
    echo "FAIL $name: expected an error with \"$expect\", got status $status:"$'\n'"$out"
    failures=$((failures + 1))
    return
  fi
  echo "ok   $name"
}

# Every link points down or sideways; adding files sits above the profiles it reads.
check down ok \
  "src/platform: add_library(brindle_platform INTERFACE)" \
  "src/engine: add_library(brindle_engine INTERFACE)" \
  "src/engine: target_link_libraries(brindle_engine INTERFACE brindle_platform)" \
  "src/tasks: add_library(brindle_tasks INTERFACE)" \
  "src/addfiles: add_library(brindle_addfiles INTERFACE)" \
  "src/tasks: target_link_libraries(brindle_tasks INTERFACE brindle_engine)" \
  "src/addfiles: target_link_libraries(brindle_addfiles INTERFACE brindle_profiles)" \
  "src/profiles: add_library(brindle_profiles INTERFACE)" \
  "src/profiles: target_link_libraries(brindle_profiles INTERFACE brindle_tasks)" \
  "src/profiles/ui: add_library(brindle_profiles_ui INTERFACE)" \
  "src/profiles/ui: target_link_libraries(brindle_profiles_ui INTERFACE brindle_addfiles Qt6::Widgets)" \
  "src/app: add_library(brindle_app INTERFACE)" \
  "src/app: target_link_libraries(brindle_app INTERFACE brindle_profiles_ui \$<LINK_ONLY:brindle_engine>)"

check up "brindle_engine (layer engine) links brindle_app (layer app), a higher layer" \
  "src/engine: add_library(brindle_engine INTERFACE)" \
  "src/engine: target_link_libraries(brindle_engine INTERFACE \$<LINK_ONLY:brindle_app>)" \
  "src/app: add_library(brindle_app INTERFACE)"

check profiles-above-addfiles "brindle_profiles (layer profiles) links brindle_addfiles (layer addfiles)" \
  "src/addfiles: add_library(brindle_addfiles INTERFACE)" \
  "src/profiles: add_library(brindle_profiles INTERFACE)" \
  "src/profiles: target_link_libraries(brindle_profiles INTERFACE brindle_addfiles)"

check nested-folder "brindle_profiles (layer profiles) links brindle_profiles_ui (layer features)" \
  "src/profiles: add_library(brindle_profiles INTERFACE)" \
  "src/profiles: target_link_libraries(brindle_profiles INTERFACE brindle_profiles_ui)" \
  "src/profiles/ui: add_library(brindle_profiles_ui INTERFACE)"

check new-folder "brindle_player" \
  "src/player: add_library(brindle_player INTERFACE)"

check window-reached-through-a-lower-library "brindle_tasks (layer store) reaches Qt6::Gui: this layer has no windows" \
  "src/platform: add_library(brindle_platform_qt INTERFACE)" \
  "src/platform: target_link_libraries(brindle_platform_qt INTERFACE Qt6::Widgets)" \
  "src/tasks: add_library(brindle_tasks INTERFACE)" \
  "src/tasks: target_link_libraries(brindle_tasks INTERFACE brindle_platform_qt)"

check engine-without-qt "brindle_engine_io (layer engine) reaches Qt6::Core: the engine has no Qt" \
  "src/engine: add_library(brindle_engine_io INTERFACE)" \
  "src/engine: target_link_libraries(brindle_engine_io INTERFACE Qt6::Core)"

check program-without-windows "brindle-cli reaches Qt6::Widgets: this program has no windows" \
  "src/download: add_library(brindle_download_ui INTERFACE)" \
  "src/download: target_link_libraries(brindle_download_ui INTERFACE Qt6::Widgets)" \
  "src/app: add_library(brindle-cli INTERFACE)" \
  "src/app: target_link_libraries(brindle-cli INTERFACE brindle_download_ui)"

# Headers: a library's own include/ folder, a folder two libraries share, a path of the file's
# own. An include is allowed when the target reaches the header's library through its links.
includes=(
  "src/engine/player/include/FFPlayer.h: #pragma once"
  "src/engine: add_library(brindle_engine_player INTERFACE)"
  "src/engine: target_include_directories(brindle_engine_player INTERFACE \${CMAKE_CURRENT_SOURCE_DIR}/player/include)"
  "src/engine: add_library(brindle_engine INTERFACE)"
  "src/engine: target_link_libraries(brindle_engine INTERFACE brindle_engine_player)"
  "src/conversion/CommandBuilder.h: #pragma once"
  "src/conversion/Runner.h: #pragma once"
  "src/conversion: add_library(brindle_conversion INTERFACE CommandBuilder.cpp)"
  "src/conversion: target_include_directories(brindle_conversion INTERFACE \${CMAKE_CURRENT_SOURCE_DIR})"
  "src/conversion: add_library(brindle_runner INTERFACE Runner.cpp)"
  "src/conversion: target_include_directories(brindle_runner INTERFACE \${CMAKE_CURRENT_SOURCE_DIR})"
  "src/conversion: target_link_libraries(brindle_runner INTERFACE brindle_conversion brindle_engine)"
  "src/conversion/Runner.cpp: #include \"Runner.h\"\n#include \"CommandBuilder.h\"\n#include \"FFPlayer.h\""
  "src/tasks: add_library(brindle_tasks INTERFACE TaskList.cpp)"
)

check includes-through-links ok "${includes[@]}" \
  "src/conversion/CommandBuilder.cpp: #include \"CommandBuilder.h\"\n#ifdef BRINDLE_WITH_RUNNER\n#include \"Runner.h\"\n#endif" \
  "src/tasks/TaskList.cpp: #include \"TaskList.h\"\n#include \"Missing.h\""

check include-of-a-library-not-linked \
  "brindle_tasks: src/tasks/TaskList.cpp includes \"../engine/player/include/FFPlayer.h\", a header of brindle_engine_player, which brindle_tasks does not link" \
  "${includes[@]}" "src/conversion/CommandBuilder.cpp: #include \"CommandBuilder.h\"" \
  "src/tasks/TaskList.cpp: #include \"../engine/player/include/FFPlayer.h\""

check include-from-a-shared-folder \
  "brindle_conversion: src/conversion/CommandBuilder.cpp includes \"Runner.h\", a header of brindle_runner, which brindle_conversion does not link" \
  "${includes[@]}" "src/conversion/CommandBuilder.cpp: #include \"Runner.h\"" "src/tasks/TaskList.cpp: "

check public-header-of-a-library-not-linked \
  "brindle_conversion: src/conversion/CommandBuilder.h includes \"FFPlayer.h\", a header of brindle_engine_player" \
  "${includes[@]}" "src/conversion/CommandBuilder.h: #include \"FFPlayer.h\"" \
  "src/conversion/CommandBuilder.cpp: #include \"CommandBuilder.h\"" "src/tasks/TaskList.cpp: "

((failures == 0))
