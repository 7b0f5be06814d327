# Writes the dynamic list of the symbols the modules leave undefined (run with -P):
# the programs export these and no others, so that their dynamic symbol table holds
# what a module can bind to rather than every function of the toolkit. What the C++
# run-time libraries (RUNTIMES) define is left out: where the programs carry their own
# copy of them, each module binds to a copy of its own too, never to a mix of the two.
#   cmake -DNM=nm -DOUT=file -DMODULES=a.so;b.so [-DRUNTIMES=x.so;y.so] -P ModuleExports.cmake
set(runtime)
foreach(library ${RUNTIMES})
    execute_process(COMMAND ${NM} -D --defined-only ${library} OUTPUT_VARIABLE out
                    COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL " [A-Za-z] [^ \n@]+" found "${out}")
    foreach(entry ${found})
        string(SUBSTRING "${entry}" 3 -1 name)
        list(APPEND runtime "${name}")
    endforeach()
endforeach()
set(names)
foreach(module ${MODULES})
    execute_process(COMMAND ${NM} -D --undefined-only ${module} OUTPUT_VARIABLE out
                    COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL "U [^ \n@]+" found "${out}")
    foreach(entry ${found})
        string(SUBSTRING "${entry}" 2 -1 name)
        list(APPEND names "${name}")
    endforeach()
endforeach()
list(REMOVE_DUPLICATES names)
if(runtime)
    list(REMOVE_ITEM names ${runtime})
endif()
list(SORT names)
list(JOIN names ";\n    " body)
set(text "{\n    ${body};\n};\n")
# Written only when it changes, so that the programs are linked again only then.
if(EXISTS ${OUT})
    file(READ ${OUT} old)
    if(old STREQUAL text)
        return()
    endif()
endif()
file(WRITE ${OUT} "${text}")
