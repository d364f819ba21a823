# The Debian package of the program: what `cmake --install` puts under the prefix,
# under /usr, with the libraries' dependencies read from the binaries.
# `scripts/setup.sh package` builds it into the build folder.
include(GNUInstallDirs)

# Who answers for the package; the address is a placeholder until a real one is given.
set(QN_PACKAGE_MAINTAINER "Quillnest maintainers <maintainers@quillnest.invalid>" CACHE STRING
    "The package's maintainer, a name and an e-mail address in angle brackets")

# The copyright file in the machine-readable format and the changelog, under the
# package's documentation folder as Debian's tools look for them; the changelog is
# compressed without a name or time, so a rebuild gives the same bytes.
set(qn_doc ${PROJECT_BINARY_DIR}/share/doc/quillnest)
# The changelog's date is in the mail format, weekday first; noon UTC of the release.
execute_process(COMMAND date -u -d "${QN_RELEASE_DATE} 12:00:00" -R
    OUTPUT_VARIABLE QN_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file(${PROJECT_SOURCE_DIR}/debian/copyright.in ${qn_doc}/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/debian/changelog.in ${qn_doc}/changelog @ONLY)
add_custom_command(OUTPUT ${qn_doc}/changelog.gz
    COMMAND gzip -9nkf ${qn_doc}/changelog
    DEPENDS ${qn_doc}/changelog
    COMMENT "Compressing the changelog")
add_custom_target(quillnest-changelog ALL DEPENDS ${qn_doc}/changelog.gz)
install(FILES ${qn_doc}/copyright ${qn_doc}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quillnest)

# The PAM service is a configuration file: an upgrade keeps the administrator's edits.
file(WRITE ${PROJECT_BINARY_DIR}/debian/conffiles "/etc/pam.d/quillnest\n")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillnest)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "personal journal for the desktop")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Quillnest keeps a journal of dated entries with moods, guiding questions,\n"
    "tags and photos, with a timeline, a month calendar of moods, a search,\n"
    "backups, a daily reminder, an app lock and an optional account that keeps\n"
    "the journal in step with other devices.")
set(CPACK_PACKAGE_HOMEPAGE_URL ${QN_WEBSITE_URL})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QN_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# App and the engine are the program's own, in their own folder.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/bin ${PROJECT_BINARY_DIR}/engine)
# What no binary names: Qt's window-system plug-ins, its image format plug-ins for
# the photos (WebP, TIFF), Qt's own translations for the key names in shortcut
# labels, and the PAM stack the service file includes.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, qt6-image-formats-plugins, qt6-translations-l10n, libpam-runtime")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | kwalletmanager")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
