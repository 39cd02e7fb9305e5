# Assembles one overlay text file from its fragments: each fragment in name order, a "#" line
# after a fragment that does not end with one (so that a fragment's leading comment lines never
# join the last entry of the one before), and the closing "#End_Of_Ovl".
#   cmake -DOUT=<file> -DFRAGMENTS=<a;b;...> -P AssembleOverlay.cmake
set(text "")
foreach(f ${FRAGMENTS})
    file(READ ${f} part)
    string(REGEX REPLACE "\r\n" "\n" part "${part}")
    if(NOT part MATCHES "\n$")
        string(APPEND part "\n")
    endif()
    string(APPEND text "${part}")
    if(NOT part MATCHES "(^|\n)#\n$")
        string(APPEND text "#\n")
    endif()
endforeach()
string(APPEND text "#End_Of_Ovl\n")
file(WRITE ${OUT}.tmp "${text}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
