# The layer check (layers.cmake) run on small trees of its own: a tree
# whose includes keep the layers passes, and each way of breaking them
# fails with the file and the include named, in the engine and in the
# program.
#
#   cmake -DLAYERS_SCRIPT=<layers.cmake> -DWORK_DIR=<scratch> -P layers_test.cmake

set(failures "")

# Writes each "path|include;include" into a fresh tree and runs the check on
# it; expected is the message the check must print, or empty for a pass.
function(check_tree area name expected)
  set(tree "${WORK_DIR}/layers_test/${name}")
  file(REMOVE_RECURSE "${tree}")
  file(WRITE "${tree}/include/korvane.h" "")
  file(WRITE "${tree}/include/tessock.h" "")
  file(WRITE "${tree}/helper/objects/room.h" "")
  foreach(entry IN LISTS ARGN)
    string(REPLACE "|" ";" parts "${entry}")
    list(POP_FRONT parts path)
    set(text "")
    foreach(header IN LISTS parts)
      string(APPEND text "#include \"${header}\"\n")
    endforeach()
    file(WRITE "${tree}/${path}" "${text}")
  endforeach()
  execute_process(COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${tree} -DAREA=${area} -P "${LAYERS_SCRIPT}"
                  RESULT_VARIABLE result ERROR_VARIABLE output OUTPUT_QUIET)
  # The check's message comes wrapped: compare it on one line.
  string(REGEX REPLACE "[ \n]+" " " output "${output}")
  if(expected STREQUAL "")
    if(NOT result EQUAL 0)
      string(APPEND failures "\n${name}: the check failed a tree that keeps the layers:\n${output}")
    endif()
  elseif(result EQUAL 0)
    string(APPEND failures "\n${name}: the check passed, expected \"${expected}\"")
  else()
    string(FIND "${output}" "${expected}" at)
    if(at EQUAL -1)
      string(APPEND failures "\n${name}: expected \"${expected}\" in:\n${output}")
    endif()
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

check_tree(engine down ""
  "engine/core/cache/code_cache.cpp|engine/core/cache/code_cache.h|engine/core/memory/memory.h|korvane.h"
  "engine/core/cache/code_cache.h|engine/decode/jumps.h"
  "engine/decode/jumps.h|engine/decode/description.h|engine/core/devices/interrupts.h"
  "engine/core/memory/memory.h|korvane.h")
check_tree(engine up "engine/core/memory/memory.cpp includes engine/core/cache/code_cache.h: engine/core/cache lies above engine/core/memory"
  "engine/core/memory/memory.cpp|engine/core/memory/memory.h|engine/core/cache/code_cache.h")
check_tree(engine beside "engine/group8/control.h includes engine/group8-9/test_tail.h: engine/group8-9 shares its layer with engine/group8"
  "engine/group8/control.h|engine/group8-9/test_tail.h")
check_tree(engine relative "engine/core/devices/timers.cpp includes \"timers.h\", which is neither engine/... nor a header it may use"
  "engine/core/devices/timers.cpp|timers.h")
check_tree(engine unlisted "engine/core/misc/helper.h: its folder engine/core/misc is on no layer"
  "engine/core/misc/helper.h")
check_tree(engine unlisted_target "engine/decode/map/stubs.cpp includes engine/core/misc/helper.h, whose folder is on no layer"
  "engine/decode/map/stubs.cpp|engine/core/misc/helper.h")
check_tree(ui ui_down ""
  "ui/window/skin_wnd.cpp|ui/window/skin_wnd.h|ui/keys/key_table.h|ui/skin/skin_painter.h|tessock.h"
  "ui/skin/skin_painter.h|ui/display/annunciators.h|ui/keys/key_table.h"
  "ui/keys/key_table.h|ui/commands.h"
  "ui/files/object_placing.cpp|helper/objects/room.h")
check_tree(ui ui_up "ui/keys/key_table.cpp includes ui/window/skin_wnd.h: ui/window lies above ui/keys"
  "ui/keys/key_table.cpp|ui/window/skin_wnd.h")
check_tree(ui ui_beside "ui/link/console_dlg.cpp includes ui/files/file_io.h: ui/files shares its layer with ui/link"
  "ui/link/console_dlg.cpp|ui/files/file_io.h")
check_tree(ui ui_outside "ui/keys/key_table.cpp includes \"engine/core/devices/keyboard.h\", which is neither ui/... nor a header it may use"
  "ui/keys/key_table.cpp|engine/core/devices/keyboard.h" "engine/core/devices/keyboard.h")

if(failures)
  message(FATAL_ERROR "The layer check went wrong:${failures}")
endif()
