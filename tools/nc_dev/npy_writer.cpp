/*
 * Saves equal-length rows of floats either with a NumPy header or as bare values. Both writers
 * stream the rows through one helper, in order and without separators, so the raw variant keeps no
 * record of the shape.
 */
#include "npy_writer.h"

#include <fstream>
#include <stdexcept>

namespace NcDev {

namespace {

void writeRows(std::ofstream& file, const std::vector<std::vector<float>>& rows) {
    for (const auto& row : rows) {
        file.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size() * sizeof(float)));
    }
}

}  // namespace

void writeNpy(const std::string& path, const std::vector<std::vector<float>>& rows) {
    const size_t columns = rows.empty() ? 0 : rows.front().size();
    // Checked before the file is opened, so a ragged input leaves an existing file untouched.
    for (const auto& row : rows) {
        if (row.size() != columns) {
            throw std::runtime_error(path + ": rows of different lengths cannot form an array");
        }
    }
    std::string header = "{'descr': '<f4', 'fortran_order': False, 'shape': (" + std::to_string(rows.size()) + ", " +
                         std::to_string(columns) + "), }";
    // Magic (6) + version (2) + length (2) + header + newline, padded to 64.
    const size_t unpadded = 10 + header.size() + 1;
    // For 2 rows of 3, the text has 59 characters, so unpadded is 70 and 58 spaces bring the total
    // to 128. The outer modulo adds nothing when it already fits.
    header.append((64 - unpadded % 64) % 64, ' ');
    header.push_back('\n');
    std::ofstream file(path, std::ios::binary);
    // The explicit length keeps the final zero byte.
    file.write("\x93NUMPY\x01\x00", 8);
    const auto length = static_cast<uint16_t>(header.size());
    const char lengthBytes[2] = {static_cast<char>(length & 0xFF), static_cast<char>(length >> 8)};
    file.write(lengthBytes, 2);
    file.write(header.data(), static_cast<std::streamsize>(header.size()));
    writeRows(file, rows);
    if (!file) {
        throw std::runtime_error("cannot write " + path);
    }
}

void writeRawFloat32(const std::string& path, const std::vector<std::vector<float>>& rows) {
    std::ofstream file(path, std::ios::binary);
    writeRows(file, rows);
    if (!file) {
        throw std::runtime_error("cannot write " + path);
    }
}

}  // namespace NcDev
