# The folders of the engine and of the program in layers, and the check
# that keeps them: a file includes headers of its own folder and of folders
# on lower layers only, never of a folder above it or beside it on its own
# layer. What a lower folder needs of a higher one (a notice, a wake) is
# declared in the lower folder's header and defined above it.
#
#   cmake -DSOURCE_DIR=<top of the tree> -DAREA=engine|ui -P tests/layers.cmake

cmake_minimum_required(VERSION 3.20)

# The layers from the bottom up. Folders named on one line share a layer:
# neither includes the other.
set(engineLayers
  "engine/core/memory"
  "engine/core/processor"
  "engine/core/devices"
  "engine/decode"
  "engine/groupA-F"
  "engine/group8 engine/group8-9"
  "engine/decode/map"
  "engine/core/cache"
  "engine/core/execution")
# The program: the command ids every part names; files, keys, the serial
# link and the display, none of which knows another; the skin painter, which
# draws the keys and the annunciators' sprites; the window over them all.
set(uiLayers
  "ui"
  "ui/files ui/keys ui/link ui/display"
  "ui/skin"
  "ui/window")
# Besides its own folders and the public headers (include/), what an area
# may include, named by its path from the top: the program uses the helper
# library's room sums and the platform layer; the engine nothing.
set(engineOutside "")
set(uiOutside "helper" "platform")

if(NOT SOURCE_DIR OR NOT DEFINED ${AREA}Layers)
  message(FATAL_ERROR "layers.cmake: give the top of the tree as -DSOURCE_DIR=<path> and the area as -DAREA=engine or ui")
endif()
set(Layers ${${AREA}Layers})

set(layer 0)
foreach(line IN LISTS Layers)
  string(REPLACE " " ";" folders "${line}")
  foreach(folder IN LISTS folders)
    set(LayerOf_${folder} ${layer})
  endforeach()
  math(EXPR layer "${layer} + 1")
endforeach()

# A header of the area is named by its path from the top, so that its
# folder shows; a header from outside is a public header (include/) or a
# path from the top into a folder the area may use.
set(include_line "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\"")
set(faults "")
file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${AREA}/*.h" "${SOURCE_DIR}/${AREA}/*.cpp")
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
    if(NOT header MATCHES "^${AREA}/")
      string(REGEX REPLACE "/.*" "" top "${header}")
      if(NOT EXISTS "${SOURCE_DIR}/include/${header}"
         AND NOT (top IN_LIST ${AREA}Outside AND EXISTS "${SOURCE_DIR}/${header}"))
        string(APPEND faults "\n  ${file} includes \"${header}\", which is neither ${AREA}/... nor a header it may use")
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
  list(JOIN Layers "\n  " order)
  message(FATAL_ERROR "An include runs against the layers of ${AREA}/:${faults}\n"
    "The layers, from the bottom up (tests/layers.cmake):\n  ${order}\n"
    "Declare what a lower folder needs of a higher one in the lower folder's header and define it "
    "above, or move the code to the layer it belongs to.")
endif()
