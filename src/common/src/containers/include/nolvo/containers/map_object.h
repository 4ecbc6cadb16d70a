// Polymorphic base of every value stored in an AnyMap.
//
// A value is always created as an Any<T> and destroyed through a MapObject
// pointer; the base has no data. Threading and real-time: nothing to share,
// nothing allocated.
#pragma once

namespace NOLVO::Containers {

class MapObject {
public:
    virtual ~MapObject() = default;
};

}  // namespace NOLVO::Containers
