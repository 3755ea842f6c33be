# Run as a script (cmake -DSOURCE_DIR=... -DSTAMP=... -P LayerCheck.cmake): every
# source of a folder includes only its own folder and the folders of lower layers.
# A folder of the same layer is no lower: output and settings know nothing of each
# other. The history sits on the record writers and the settings store.
set(layers
    platform 0 resources 0
    output 1 settings 1
    history 2
    probes 3
    scans 4
    session 5
    cli 6 shell 6)
set(folders)
list(LENGTH layers count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET layers ${i} folder)
  list(GET layers ${j} rank)
  set(rank_${folder} ${rank})
  list(APPEND folders ${folder})
endforeach()

set(problems "")
foreach(folder ${folders})
  file(GLOB_RECURSE sources ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.h)
  foreach(source ${sources})
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[a-z]+/")
    foreach(line ${includes})
      string(REGEX REPLACE "^[^\"]*\"([a-z]+)/.*$" "\\1" used "${line}")
      if(used STREQUAL folder OR NOT DEFINED rank_${used})
        continue()
      endif()
      if(NOT rank_${used} LESS rank_${folder})
        file(RELATIVE_PATH shown ${SOURCE_DIR} ${source})
        string(APPEND problems "  ${shown}: ${line}\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(problems)
  message(FATAL_ERROR "A folder includes one of its own layer or above it:\n${problems}"
                      "Move the code down, or reach it through an interface of the lower layer.")
endif()
file(TOUCH ${STAMP})
