# `cpack -G DEB` in the build folder: a Debian package of what `cmake --install` installs,
# depending on the shared libraries the programs link (found by dpkg-shlibdeps: the Qt 6
# runtime and the C++ runtime) and on Qt's platform plugins, which nothing links but the
# viewer needs to open a window.
set(CPACK_PACKAGE_NAME skarvel)
set(CPACK_PACKAGE_VENDOR "Skarvel")
set(CPACK_PACKAGE_CONTACT "Skarvel developers <skarvel@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "XML viewer with its own XML processor")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Skarvel shows an XML document as a tree of its nodes, with previews, find, node paths and\n"
    "copying as XML. Its own XML processor reads UTF-8, UTF-16 and ISO-8859-1, XML 1.0 and 1.1\n"
    "and full DTDs, and can validate. skarvel-dump loads files from the command line.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_STRIP_FILES ON)
include(CPack)
