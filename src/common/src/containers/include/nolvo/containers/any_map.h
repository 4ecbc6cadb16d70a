// AnyMap: named, typed values (the contents of a native weight file), ordered
// by key with the standard byte-wise string comparison.
//
// A value is read back only by its exact type: a value stored as one of the
// nine value types below is never converted to another (a tensor is not a
// matrix, an int is not a float). getReference throws std::logic_error
// "ERROR DATA With Key: <key>doesn't exists" when there is no value of type T
// under the key; getPointer returns null instead and never throws. addValue
// keeps the FIRST value stored under a key. Lookups never copy a value.
//
// Ownership: the map owns its entries through shared pointers. No operation
// removes or replaces a stored entry (only a derived reader's failure path may
// empty a map that is still being filled), so references returned by
// getReference stay valid for the life of the map.
// Threading: no locks. One thread fills the map before anyone else sees it;
// afterwards any number of threads may look values up at once.
// Real-time: lookups run when networks are built, never per frame.
#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "nolvo/blas/tensor.h"
#include "nolvo/containers/any.h"
#include "nolvo/containers/map_object.h"
#include "nolvo/containers/nolvo_matrix.h"

namespace NOLVO::Containers {

// The nine value types a map may hold, with the type codes of the native
// weight file: float 0, int 1, string 2, float vector 3, Matrix 4, list of
// float vectors 5, list of matrices 6, Tensor 7, list of tensors 8.
template <typename T>
inline constexpr bool isAnyMapValueType =
    std::is_same_v<T, float> || std::is_same_v<T, int> || std::is_same_v<T, std::string> ||
    std::is_same_v<T, std::vector<float>> || std::is_same_v<T, Matrix> ||
    std::is_same_v<T, std::vector<std::vector<float>>> || std::is_same_v<T, std::vector<Matrix>> ||
    std::is_same_v<T, NOLVO::BLAS::Tensor> || std::is_same_v<T, std::vector<NOLVO::BLAS::Tensor>>;

class AnyMap {
public:
    template <typename T>
    const T& getReference(const std::string& key) const {
        const T* value = getPointer<T>(key);
        if (value == nullptr) {
            throw std::logic_error(missingValueMessage(key));
        }
        return *value;
    }

    template <typename T>
    const T* getPointer(const std::string& key) const {
        static_assert(isAnyMapValueType<T>, "AnyMap holds only its nine value types");
        const auto entry = values_.find(key);
        if (entry == values_.end() || !entry->second) {
            return nullptr;
        }
        // Exact type only: another Any<U> is treated like a missing key.
        const auto* stored = dynamic_cast<const Any<T>*>(entry->second.get());
        if (stored == nullptr || !stored->getValue()) {
            return nullptr;
        }
        return stored->getValue().get();
    }

    template <typename T>
    void addValue(const std::string& key, std::shared_ptr<T> value) {
        static_assert(isAnyMapValueType<T>, "AnyMap holds only its nine value types");
        if (values_.find(key) != values_.end()) {
            return;
        }
        values_.emplace(key, std::make_shared<Any<T>>(std::move(value)));
    }

    size_t size() const { return values_.size(); }
    bool empty() const { return values_.empty(); }

protected:
    // For a reader whose input turned out corrupt while it was filling the map.
    void clear() { values_.clear(); }

private:
    static std::string missingValueMessage(const std::string& key);

    std::map<std::string, std::shared_ptr<MapObject>> values_;
};

}  // namespace NOLVO::Containers
