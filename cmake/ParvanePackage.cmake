# The Debian package (scripts/package): the program folder /opt/parvane, the control's headers
# for other hosts, the computer's settings file, a desktop entry with its icon.
set(pkg ${CMAKE_SOURCE_DIR}/packaging)
install(FILES ${pkg}/parvane.desktop DESTINATION usr/share/applications)
install(FILES ${pkg}/parvane.svg DESTINATION usr/share/icons/hicolor/scalable/apps)
install(FILES ${pkg}/parvane.ini DESTINATION etc/parvane)
install(FILES ${pkg}/parvane-ld.conf DESTINATION etc/ld.so.conf.d RENAME parvane.conf)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME parvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Parvane maintainers <parvane@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Membership front desk for shops with stored-value cards")
set(CPACK_PACKAGING_INSTALL_PREFIX "/")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/bin)
# Loaded as plug-ins or read at run time, so the library scan cannot see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libqt6sql6-sqlite, libqt6sql6-psql, qt6-translations-l10n, fonts-noto-cjk, adduser")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pcscd, libccid, cups")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${pkg}/postinst;${pkg}/postrm;${pkg}/conffiles")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

if(PARVANE_BUILD_TESTS)
  add_test(NAME package_check
    COMMAND bash ${CMAKE_SOURCE_DIR}/packaging/check_package.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(package_check PROPERTIES LABELS package TIMEOUT 600)
endif()
