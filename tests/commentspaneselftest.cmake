# cmake -DAPP=<Cendry executable> -DFOLDER=<a folder> -P commentspaneselftest.cmake
execute_process(COMMAND ${APP} ${FOLDER} --comments-pane-self-test --no-such-option
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the self-test ended with ${status}:\n${errors}")
endif()
if(NOT output MATCHES "^comments pane ok size=[1-9][0-9]*x[1-9][0-9]*\n$")
    message(FATAL_ERROR "the self-test printed:\n${output}")
endif()
message(STATUS "${output}")
