// CyclicBlockData: the fixed-capacity sample queue between the stream's frame
// sizes and a processor's hop and window sizes.
//
// The unread samples are data[readIndex .. writeIndex) and always
// contiguous, so a window can be handed on as one pointer. Instead of
// wrapping around, an append that would pass the end first moves the unread
// samples to the front. The capacity (data.size()) is fixed at construction.
//
// Contract kept by the callers, which size their queues for every frame
// length the system accepts: an append of count samples needs
// unreadSize() + count <= capacity, and consume needs count <= unreadSize().
// Callers may read and write data and both indices directly.
//
// Ownership: owns its storage; held by value or a unique pointer in one
// processor. Threading: that processor's thread. Audio path: no allocation
// after construction; appends copy into the fixed storage.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace NOLVO::Containers {

class CyclicBlockData {
public:
    explicit CyclicBlockData(size_t capacity) : data(capacity, 0.0f) {}

    size_t capacity() const { return data.size(); }
    size_t unreadSize() const { return writeIndex - readIndex; }

    float* unreadData() { return data.data() + readIndex; }
    const float* unreadData() const { return data.data() + readIndex; }

    // The last count unread samples; overlap-add writes through it.
    float* tailData(size_t count) { return data.data() + (writeIndex - count); }
    const float* tailData(size_t count) const { return data.data() + (writeIndex - count); }

    void append(const float* values, size_t count) {
        makeRoom(count);
        std::copy(values, values + count, data.begin() + static_cast<std::ptrdiff_t>(writeIndex));
        writeIndex += count;
    }

    void append(const std::vector<float>& values) { append(values.data(), values.size()); }

    void appendZeros(size_t count) {
        makeRoom(count);
        std::fill_n(data.begin() + static_cast<std::ptrdiff_t>(writeIndex), count, 0.0f);
        writeIndex += count;
    }

    void consume(size_t count) { readIndex += count; }

    std::vector<float> data;
    size_t readIndex = 0;
    size_t writeIndex = 0;

private:
    // Moves the unread samples to the front when count more would pass the
    // end. The regions may overlap; copying forwards is safe for a move
    // towards the front.
    void makeRoom(size_t count) {
        if (data.size() < writeIndex + count) {
            if (readIndex == 0) {
                return;
            }
            std::copy(data.begin() + static_cast<std::ptrdiff_t>(readIndex),
                      data.begin() + static_cast<std::ptrdiff_t>(writeIndex), data.begin());
            writeIndex -= readIndex;
            readIndex = 0;
        }
    }
};

}  // namespace NOLVO::Containers
