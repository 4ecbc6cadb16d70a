// Writes a two-dimensional float32 array as a NumPy .npy file (format 1.0,
// little-endian, C order) or as raw float32 values.
#pragma once

#include <string>
#include <vector>

namespace NcDev {

// rows of equal length; a ragged input throws std::runtime_error.
void writeNpy(const std::string& path, const std::vector<std::vector<float>>& rows);
void writeRawFloat32(const std::string& path, const std::vector<std::vector<float>>& rows);

}  // namespace NcDev
