# Fails when a pattern of a test label matches no test of the programs.
#   cmake -DLABEL=name -DPATTERNS=p1|p2 -DPROGRAMS=prog1|prog2 [-DEMULATOR=cmd|args] -P test_labels_check.cmake
foreach(list IN ITEMS PATTERNS PROGRAMS EMULATOR)
  string(REPLACE "|" ";" ${list} "${${list}}")
endforeach()
foreach(pattern IN LISTS PATTERNS)
  set(found FALSE)
  foreach(program IN LISTS PROGRAMS)
    execute_process(COMMAND ${EMULATOR} ${program} --gtest_list_tests --gtest_filter=${pattern}
                    OUTPUT_VARIABLE listed RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${program} --gtest_list_tests failed (${status})")
    endif()
    # A suite line, then its tests indented by two spaces.
    if(listed MATCHES "\n  [^ \r\n]")
      set(found ${program})
      break()
    endif()
  endforeach()
  if(NOT found)
    message(FATAL_ERROR "test label ${LABEL}: the pattern ${pattern} matches no test of ${PROGRAMS}")
  endif()
  message(STATUS "test label ${LABEL}: ${pattern} matches tests of ${found}")
endforeach()
