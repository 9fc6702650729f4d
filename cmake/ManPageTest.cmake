# A test that a manual page renders with no warning from man itself, where man is on
# the machine: novr16_man_page_test(NAME PAGE).
include_guard(GLOBAL)
find_program(NOVR16_MAN man)

function(novr16_man_page_test name page)
  if(NOVR16_MAN)
    add_test(NAME ${name}
      COMMAND sh -c "out=$(MANWIDTH=80 \"$0\" --warnings -l \"$1\" 2>&1 >/dev/null); [ -z \"$out\" ] || { echo \"$out\"; exit 1; }"
              ${NOVR16_MAN} ${page})
  endif()
endfunction()
