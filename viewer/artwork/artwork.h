// Skarvel's own pictures, drawn in code: the application icon and the "Load" button's open
// folder. The build renders them to PNG files, which the program carries as Qt resources.
#pragma once

#include <QImage>

#include <array>

namespace skarvel {

constexpr std::array<int, 6> ApplicationIconSizes{256, 128, 64, 48, 32, 16};
constexpr int OpenFolderSize = 18;

// A small node tree, white on a blue rounded square; Size pixels square, 32-bit colour.
QImage DrawApplicationIcon(int Size);

// An open folder in a handful of flat colours.
QImage DrawOpenFolder();

}  // namespace skarvel
