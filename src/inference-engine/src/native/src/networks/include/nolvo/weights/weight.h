// Reader of native weight files (".thw"): turns the bytes of one file into an
// AnyMap of named, typed values and reports the file's "Version" string, by
// which the native network factory picks the network kind.
//
// Format: a sequence of records with no header, all little-endian:
//   int32 key length n (0: an empty record with no further fields), n key bytes,
//   int32 type code (0 to 8, the AnyMap value types), then the value:
//     0 float32 | 1 int32 | 2 int32 m, m bytes | 3 int32 m, m float32
//     4 int32 rows, int32 cols, rows*cols float32 row by row
//     5 int32 k, k x (int32 m, m float32) | 6 int32 k, k matrices as 4
//     7 int32 d, d uint64 dimensions, their product of float32 (row-major)
//     8 int32 k, k tensors as 7
// A repeated key keeps its first value (the later one is still read in full).
//
// Every length, count, rank and dimension is checked against the bytes that
// remain, in 64-bit arithmetic, before anything is allocated or read. Refused:
//   - a negative length or count: std::length_error;
//   - a file ending inside a record, or an unknown type code: RhuException
//     (source path, line, function) "Weight::read: ...";
//   - a tensor shape the tensor refuses: its RhuInvalidParameterException;
//   - a matrix with exactly one zero extent: the matrix's RhuException.
// createWeightFromModelBlob lets these through and never returns a partial map.
//
// Ownership: a Weight owns its values; networks keep references into it for
// as long as the factory's cache keeps it (the life of the process).
// Threading: filled by one thread, then only read, by any number of threads.
// Real-time: parsing runs once per weight file at session build; never per frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nolvo/containers/any_map.h"

namespace NOLVO::INFER {

namespace detail {
class WeightCursor;
}

class Weight : public Containers::AnyMap {
public:
    // Parses the first size bytes of data (all of it when size is negative)
    // and adds every record to the map. Returns true when the whole range was
    // read; false, with the map emptied and lastError set to
    // "Corrupted weight file!", when size exceeds data. Malformed records throw
    // as the header comment lists.
    bool read(const std::vector<uint8_t>& data, int size);

    // A copy of the string under "Version". Throws RhuException "there are no
    // Weight version in Weight " when there is no string value under it.
    std::string getWeightVersion() const;

    // Empty unless read returned false.
    const std::string& getLastError() const { return lastError; }

private:
    // Reads one value of type code type and stores it under key when the key
    // is new.
    void readValue(const std::string& key, int type, detail::WeightCursor& cursor);

    std::string lastError;
};

// A new Weight filled from blob, or null when read returns false. Exceptions
// of the reader pass through.
std::unique_ptr<Weight> createWeightFromModelBlob(const std::vector<uint8_t>& blob);

}  // namespace NOLVO::INFER
