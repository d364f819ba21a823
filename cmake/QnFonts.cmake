# The font files are never committed: the set-up script copies them into the
# build's component_qn/assets/fonts folder, and this compiles what is there into
# the target as resources under :/component_qn/assets/fonts/.
set(QN_FONT_DIR ${PROJECT_BINARY_DIR}/component_qn/assets/fonts)
set(QN_FONT_FILES
    NotoSans-Regular.ttf NotoSans-Medium.ttf NotoSans-SemiBold.ttf NotoSans-Bold.ttf
    IBMPlexSans-Regular.woff2 IBMPlexSans-Medium.woff2 IBMPlexSans-SemiBold.woff2 IBMPlexSans-Bold.woff2
    Manrope-Regular.ttf Manrope-Medium.ttf Manrope-SemiBold.ttf Manrope-Bold.ttf
    OFL.txt OFL-IBMPlexSans.txt OFL-Manrope.txt)

# Writes text to file only when it differs from what is there, so an unchanged
# resource list compiles nothing again.
function(qn_write_if_changed file text)
    file(WRITE ${file}.new "${text}")
    file(COPY_FILE ${file}.new ${file} ONLY_IF_DIFFERENT)
    file(REMOVE ${file}.new)
endfunction()

function(qn_add_font_resources target)
    set(qrc ${PROJECT_BINARY_DIR}/component_qn/fonts.qrc)
    set(body "<RCC>\n  <qresource prefix=\"/component_qn/assets/fonts\">\n")
    foreach(f ${QN_FONT_FILES})
        if(NOT EXISTS ${QN_FONT_DIR}/${f})
            message(WARNING "Font asset missing: ${QN_FONT_DIR}/${f} (run scripts/setup.sh)")
        else()
            string(APPEND body "    <file alias=\"${f}\">${QN_FONT_DIR}/${f}</file>\n")
        endif()
    endforeach()
    string(APPEND body "  </qresource>\n</RCC>\n")
    qn_write_if_changed(${qrc} "${body}")
    target_sources(${target} PRIVATE ${qrc})
endfunction()
