# forms_embed_file(TARGET FILE FUNCTION): the bytes of FILE, built into TARGET as
#   std::span<const std::uint8_t> FUNCTION();
# the way a form's design carries the pictures it was given (its icon), with no file
# to find at run time. The bytes are taken again whenever FILE changes.
if(CMAKE_SCRIPT_MODE_FILE)
  file(READ "${INPUT}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
  file(WRITE "${OUTPUT}.new"
    "// Made by the build from ${NAME}; do not edit.\n"
    "#include <cstdint>\n#include <span>\n\n"
    "std::span<const std::uint8_t> ${FUNCTION}()\n{\n"
    "    static constexpr std::uint8_t bytes[] = {\n    ${bytes}\n    };\n"
    "    return bytes;\n}\n")
  file(RENAME "${OUTPUT}.new" "${OUTPUT}")
  return()
endif()

function(forms_embed_file target file function)
  set(script ${CMAKE_CURRENT_FUNCTION_LIST_FILE})
  get_filename_component(input ${file} ABSOLUTE)
  get_filename_component(name ${file} NAME)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${function}.cpp)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DNAME=${name} -DFUNCTION=${function}
            -P ${script}
    DEPENDS ${input} ${script}
    COMMENT "Embedding ${name}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()
