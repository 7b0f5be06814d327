# Writes the dynamic list of the symbols the modules leave undefined (run with -P):
# the programs export these and no others, so that their dynamic symbol table holds
# what a module can bind to rather than every function of the toolkit. What the C++
# run-time libraries (RUNTIMES) define is left out: where the programs carry their own
# copy of them, each module binds to a copy of its own too, never to a mix of the two.
#   cmake -DNM=nm -DOUT=file -DMODULES=a.so;b.so [-DRUNTIMES=x.so;y.so] -P ModuleExports.cmake

# The names nm lists for the files after OUT with OPTION (--defined-only,
# --undefined-only), into OUT.
function(symbols_of option out)
    set(names)
    foreach(file ${ARGN})
        execute_process(COMMAND ${NM} -D ${option} ${file} OUTPUT_VARIABLE listing
                        COMMAND_ERROR_IS_FATAL ANY)
        string(REGEX MATCHALL " [A-Za-z] [^ \n@]+" found "${listing}")
        foreach(entry ${found})
            string(SUBSTRING "${entry}" 3 -1 name)
            list(APPEND names "${name}")
        endforeach()
    endforeach()
    set(${out} ${names} PARENT_SCOPE)
endfunction()

symbols_of(--defined-only runtime ${RUNTIMES})
symbols_of(--undefined-only names ${MODULES})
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
