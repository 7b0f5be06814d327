# Writes the dynamic list of the symbols the modules leave undefined (run with -P):
# the programs export these and no others, so that their dynamic symbol table holds
# what a module can bind to rather than every function of the toolkit.
#   cmake -DNM=nm -DOUT=file -DMODULES=a.so;b.so -P ModuleExports.cmake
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
