// Any<T>: one stored value of type T, held through a shared pointer that is
// set at construction and never changed.
//
// Ownership: the Any shares ownership of the value with whoever holds the
// same shared pointer. Threading: immutable after construction; any number of
// threads may read it. Real-time: reading allocates nothing.
#pragma once

#include <memory>
#include <utility>

#include "nolvo/containers/map_object.h"

namespace NOLVO::Containers {

template <typename T>
class Any : public MapObject {
public:
    explicit Any(std::shared_ptr<T> value) : value_(std::move(value)) {}
    ~Any() override = default;

    const std::shared_ptr<T>& getValue() const { return value_; }

private:
    const std::shared_ptr<T> value_;
};

}  // namespace NOLVO::Containers
