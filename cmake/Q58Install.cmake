# Installation: the programs into bin/, the cloning program's run-time files (overlays, initial
# files, help pages) into share/pgq58lm/, where the installed program looks for them, and a
# desktop entry with its icon.
include(GNUInstallDirs)

foreach(program PGQ58LM PGQ58LMADJ q58clone)
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
endforeach()

set(q58_data_dir ${CMAKE_INSTALL_DATADIR}/pgq58lm)
install(FILES ${Q58_BIN_DIR}/PGQ58LM.OVL ${Q58_BIN_DIR}/PGQ58LMHELP.OVL
              ${Q58_BIN_DIR}/PGQ58LM_0.icf ${Q58_BIN_DIR}/PGQ58LM_1.icf
        DESTINATION ${q58_data_dir})
install(DIRECTORY ${Q58_BIN_DIR}/help DESTINATION ${q58_data_dir} OPTIONAL)

install(FILES ${CMAKE_SOURCE_DIR}/res/desktop/pgq58lm.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/res/desktop/pgq58lm.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
