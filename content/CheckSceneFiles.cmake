# Runs the scene-file validator over every packaged scene file of one resolution class with the
# game's search paths, failing on any refused file or missing asset. Called by the test
# content_scenecheck_CLASS: cmake -DSCENECHECK=... -DASSETS=... -DCLASS=... -P this file.
file(GLOB scene_files ${ASSETS}/CSB/*.csb)
if(NOT scene_files)
  message(FATAL_ERROR "no scene files under ${ASSETS}/CSB")
endif()
set(roots --root ${ASSETS}/)
foreach(path ${CLASS} ${CLASS}/LEVELS ${CLASS}/WORLDS ${CLASS}/MoreGames ${CLASS}/Fonts
        ${CLASS}/LoadingResources ${CLASS}/MainMenuBG ${CLASS}/Sounds CSB ${CLASS}/HUD Sounds)
  list(APPEND roots --root ${path})
endforeach()
execute_process(COMMAND ${SCENECHECK} ${roots} ${scene_files}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR output MATCHES "warning:")
  message(FATAL_ERROR "scenecheck (${CLASS}) found problems:\n${output}")
endif()
list(LENGTH scene_files count)
message(STATUS "${count} scene files pass scenecheck for ${CLASS}")
