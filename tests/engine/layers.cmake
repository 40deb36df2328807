# The engine's folders in layers, and the check that keeps them: a file
# includes headers of its own folder and of folders on lower layers only,
# never of a folder above it or beside it on its own layer. What a lower
# folder needs of a higher one (a notice, a wake) is declared in the lower
# folder's header and defined above it.
#
#   cmake -DSOURCE_DIR=<top of the tree> -P tests/engine/layers.cmake
#
# The layers from the bottom up. Folders named on one line share a layer:
# neither includes the other.
set(EngineLayers
  "engine/core/memory"
  "engine/core/processor"
  "engine/core/devices"
  "engine/decode"
  "engine/groupA-F"
  "engine/group8 engine/group8-9"
  "engine/decode/map"
  "engine/core/cache"
  "engine/core/execution")

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "layers.cmake: give the top of the tree as -DSOURCE_DIR=<path>")
endif()

set(layer 0)
foreach(line IN LISTS EngineLayers)
  string(REPLACE " " ";" folders "${line}")
  foreach(folder IN LISTS folders)
    set(LayerOf_${folder} ${layer})
  endforeach()
  math(EXPR layer "${layer} + 1")
endforeach()

# An engine header is named by its path from the top, so that its folder
# shows; any other quoted include is a public header (include/).
set(include_line "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\"")
set(faults "")
file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/engine/*.h" "${SOURCE_DIR}/engine/*.cpp")
list(SORT files)
foreach(file IN LISTS files)
  get_filename_component(folder "${file}" DIRECTORY)
  if(NOT DEFINED LayerOf_${folder})
    string(APPEND faults "\n  ${file}: its folder ${folder} is on no layer")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${file}" lines REGEX "${include_line}")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "${include_line}.*" "\\1" header "${line}")
    if(NOT header MATCHES "^engine/")
      if(NOT EXISTS "${SOURCE_DIR}/include/${header}")
        string(APPEND faults "\n  ${file} includes \"${header}\", which is neither engine/... nor a public header")
      endif()
      continue()
    endif()
    get_filename_component(target "${header}" DIRECTORY)
    if(target STREQUAL folder)
      continue()
    elseif(NOT DEFINED LayerOf_${target})
      string(APPEND faults "\n  ${file} includes ${header}, whose folder is on no layer")
    elseif(LayerOf_${target} GREATER LayerOf_${folder})
      string(APPEND faults "\n  ${file} includes ${header}: ${target} lies above ${folder}")
    elseif(LayerOf_${target} EQUAL LayerOf_${folder})
      string(APPEND faults "\n  ${file} includes ${header}: ${target} shares its layer with ${folder}")
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN EngineLayers "\n  " order)
  message(FATAL_ERROR "An include runs against the engine's layers:${faults}\n"
    "The layers, from the bottom up (tests/engine/layers.cmake):\n  ${order}\n"
    "Declare what a lower folder needs of a higher one in the lower folder's header and define it "
    "above, or move the code to the layer it belongs to.")
endif()
