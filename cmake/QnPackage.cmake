# The Debian package of the program: what `cmake --install` puts under the prefix,
# under /usr, with the libraries' dependencies read from the binaries.
# `scripts/setup.sh package` builds it into the build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillnest)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "A personal journal for the desktop")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Quillnest keeps a journal of dated entries with moods, guiding questions, tags and "
    "photos, with a timeline, a month calendar of moods, a search, backups and an optional "
    "account that keeps the journal in step with other devices.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Quillnest developers")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# App and the engine are the program's own, in their own folder.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/bin ${PROJECT_BINARY_DIR}/engine)
# What no binary names: Qt's window-system plug-ins.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | kwalletmanager")
include(CPack)
