# Runs the leaking program and passes only when LeakSanitizer reports each of its leaks.
execute_process(COMMAND ${PROGRAM} RESULT_VARIABLE result OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
if(result EQUAL 0)
    message(FATAL_ERROR "The leaking program ended without a leak report:\n${output}")
endif()
# The three plain blocks are direct leaks; the caps and their structure point at each other, so
# LeakSanitizer reports that cycle as indirect leaks only, and nothing else here can be one.
foreach(leak "Direct leak of 1112 byte" "Direct leak of 2222 byte" "Direct leak of 4444 byte"
        "Indirect leak of")
    string(FIND "${output}" "${leak}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "LeakSanitizer did not report \"${leak}\":\n${output}")
    endif()
endforeach()
