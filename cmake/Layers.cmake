# The layers of the program, bottom to top. A target may link targets of its own layer or of a
# lower one, never of a higher one; the layer of a target is the one of the folder it is defined
# in (the longest folder below wins). Configuring fails on a link that points up, and on a target
# under src/ or resources/ whose folder has no layer, so a new subsystem states where it sits.
# DESIGN.md explains the layers.
set(BRINDLE_LAYERS platform engine store profiles addfiles conversion ui features app)

# Folder (relative to the source tree) -> layer.
set(BRINDLE_LAYER_FOLDERS
  src/platform=platform
  src/engine=engine
  src/settings=store
  src/tasks=store
  src/profiles=profiles
  src/conversion=conversion
  src/controls=ui
  src/ui=ui
  resources=ui
  src/profiles/ui=features
  src/options=features
  src/dvd=features
  src/download=features
  src/editing=features
  src/app=app)

# Targets that sit above the rest of their folder.
set(BRINDLE_LAYER_TARGETS
  brindle_addfiles=addfiles) # adding files reads the profile catalogue; the task model does not

# Layers whose targets may not pull in Qt's windowing, and the engine, which has no Qt at all.
set(BRINDLE_NO_QT_GUI_LAYERS engine store profiles addfiles conversion)
set(BRINDLE_NO_QT_LAYERS engine)
# Programs without windows: they may use Qt's GUI (the relay page needs it) but no widget library.
set(BRINDLE_NO_WIDGETS_TARGETS brindle-cli brindle-cli-web)

function(_brindle_layer_index layer out)
  list(FIND BRINDLE_LAYERS "${layer}" i)
  set(${out} ${i} PARENT_SCOPE)
endfunction()

# The layer of a target, or "" when it is not one of ours (imported, or outside src/ and resources/).
function(_brindle_target_layer target out)
  set(layer "")
  foreach(pair IN LISTS BRINDLE_LAYER_TARGETS)
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 name)
    list(GET pair 1 l)
    if(name STREQUAL target)
      set(${out} ${l} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  get_target_property(imported ${target} IMPORTED)
  if(imported)
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  get_target_property(dir ${target} SOURCE_DIR)
  file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${dir}")
  set(best -1)
  foreach(pair IN LISTS BRINDLE_LAYER_FOLDERS)
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 folder)
    list(GET pair 1 l)
    string(LENGTH "${folder}" len)
    if((rel STREQUAL folder OR rel MATCHES "^${folder}/") AND len GREATER best)
      set(best ${len})
      set(layer ${l})
    endif()
  endforeach()
  if(layer STREQUAL "" AND rel MATCHES "^(src|resources)(/|$)")
    set(layer "?")
  endif()
  set(${out} "${layer}" PARENT_SCOPE)
endfunction()

# What a target links directly, as target names (generator expressions and options dropped).
function(_brindle_direct_links target out)
  get_target_property(type ${target} TYPE)
  set(links)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(l ${target} LINK_LIBRARIES)
    if(l)
      list(APPEND links ${l})
    endif()
  endif()
  get_target_property(l ${target} INTERFACE_LINK_LIBRARIES)
  if(l)
    list(APPEND links ${l})
  endif()
  set(result)
  foreach(item IN LISTS links)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(TARGET "${item}")
      list(APPEND result "${item}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES result)
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

function(_brindle_collect_targets dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _brindle_collect_targets("${sub}" more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} "${targets}" PARENT_SCOPE)
endfunction()

# Everything a target reaches through its links, itself excluded.
function(_brindle_reach target out)
  set(seen)
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo t)
    _brindle_direct_links(${t} links)
    foreach(l IN LISTS links)
      if(NOT l IN_LIST seen)
        list(APPEND seen ${l})
        list(APPEND todo ${l})
      endif()
    endforeach()
  endwhile()
  set(${out} "${seen}" PARENT_SCOPE)
endfunction()

function(brindle_check_layers)
  _brindle_collect_targets("${CMAKE_SOURCE_DIR}" targets)
  set(errors)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "UTILITY")
      continue()
    endif()
    _brindle_target_layer(${t} layer)
    if(layer STREQUAL "")
      continue()
    endif()
    if(layer STREQUAL "?")
      get_target_property(dir ${t} SOURCE_DIR)
      list(APPEND errors "${t} (${dir}) is in a folder without a layer: add it to BRINDLE_LAYER_FOLDERS in cmake/Layers.cmake")
      continue()
    endif()
    _brindle_layer_index(${layer} mine)
    _brindle_direct_links(${t} links)
    foreach(l IN LISTS links)
      _brindle_target_layer(${l} theirs)
      if(theirs STREQUAL "" OR theirs STREQUAL "?")
        continue()
      endif()
      _brindle_layer_index(${theirs} i)
      if(i GREATER mine)
        list(APPEND errors "${t} (layer ${layer}) links ${l} (layer ${theirs}), a higher layer")
      endif()
    endforeach()
    if(t IN_LIST BRINDLE_NO_WIDGETS_TARGETS)
      _brindle_reach(${t} reach)
      foreach(l IN LISTS reach)
        if(l MATCHES "^Qt[0-9]*::(Widgets|WebEngineWidgets|QuickWidgets|OpenGLWidgets)$")
          list(APPEND errors "${t} reaches ${l}: this program has no windows")
        endif()
      endforeach()
    endif()
    if(layer IN_LIST BRINDLE_NO_QT_GUI_LAYERS OR layer IN_LIST BRINDLE_NO_QT_LAYERS)
      _brindle_reach(${t} reach)
      foreach(l IN LISTS reach)
        if(layer IN_LIST BRINDLE_NO_QT_LAYERS AND l MATCHES "^Qt[0-9]*::")
          list(APPEND errors "${t} (layer ${layer}) reaches ${l}: the engine has no Qt")
        elseif(l MATCHES "^Qt[0-9]*::(Gui|Widgets|Svg|OpenGL)")
          list(APPEND errors "${t} (layer ${layer}) reaches ${l}: this layer has no windows")
        endif()
      endforeach()
    endif()
  endforeach()
  if(errors)
    list(JOIN errors "\n  " text)
    message(FATAL_ERROR "Layering (cmake/Layers.cmake, DESIGN.md):\n  ${text}")
  endif()
endfunction()
