# The Debian package: `cpack -G DEB` in the build folder makes kavlet_<version>_<arch>.deb from
# what `cmake --install` puts under /usr, plus the files only a Debian package carries.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kavlet)
set(CPACK_PACKAGE_VENDOR "The Kavlet team")
set(CPACK_PACKAGE_CONTACT "The Kavlet team <mail@kavlet.test>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "programmer for serial I2C EEPROMs (24C and SDA families)")
# Read here: CPack would escape a description file's text for XML.
file(READ "${CMAKE_CURRENT_LIST_DIR}/description" CPACK_DEBIAN_PACKAGE_DESCRIPTION)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             "${CMAKE_CURRENT_LIST_DIR}/description")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# With DESTDIR the install rules see the prefix /usr, so the udev rule lands in
# /usr/lib/udev/rules.d as for any installation under /usr.
set(CPACK_SET_DESTDIR ON)
set(CPACK_KAVLET_STRIP "${CMAKE_STRIP}")
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/DebianStrip.cmake")
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt loads its platform plugins at run time, where dpkg-shlibdeps cannot see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    "${CMAKE_CURRENT_LIST_DIR}/postinst" "${CMAKE_CURRENT_LIST_DIR}/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The copyright file and the changelog belong to the package, not to `cmake --install`.
set(KAVLET_PACKAGE_DATA "${PROJECT_SOURCE_DIR}/data")
configure_file("${CMAKE_CURRENT_LIST_DIR}/DebianStaging.cmake.in"
               "${PROJECT_BINARY_DIR}/DebianStaging.cmake" @ONLY)
set(CPACK_INSTALL_SCRIPTS "${PROJECT_BINARY_DIR}/DebianStaging.cmake")

include(CPack)
