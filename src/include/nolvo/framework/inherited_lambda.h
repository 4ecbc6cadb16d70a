// Holders that implement a one-operation supplier or handler interface with a
// stored callable, so the session (and the ringtone-aware processor) can plug
// its own code into a processor without a named subclass.
//
// Ownership: the holder owns the callable by value; it never extends the life
// of what the callable points to, so the creator keeps any captured object
// alive for as long as the processor holding the interface can be driven.
// Threading and real-time: as the interface implemented; the holder adds no
// lock and no allocation.
#pragma once

#include <memory>
#include <utility>

namespace NOLVO {

// Interface must declare `value_type supply() const`.
template <typename Interface, typename Callable>
class InheritedLambdaForSupplier final : public Interface {
public:
    explicit InheritedLambdaForSupplier(Callable callable) : callable_(std::move(callable)) {}

    typename Interface::value_type supply() const override { return callable_(); }

private:
    Callable callable_;
};

// Interface must declare `void handle(Argument)`.
template <typename Interface, typename Argument, typename Callable>
class InheritedLambdaForHandler final : public Interface {
public:
    explicit InheritedLambdaForHandler(Callable callable) : callable_(std::move(callable)) {}

    void handle(Argument argument) override { callable_(std::forward<Argument>(argument)); }

private:
    Callable callable_;
};

// Shared-pointer factories that deduce the callable's type.
template <typename Interface, typename Callable>
std::shared_ptr<Interface> makeSupplierHolder(Callable callable) {
    return std::make_shared<InheritedLambdaForSupplier<Interface, Callable>>(std::move(callable));
}

template <typename Interface, typename Argument, typename Callable>
std::shared_ptr<Interface> makeHandlerHolder(Callable callable) {
    return std::make_shared<InheritedLambdaForHandler<Interface, Argument, Callable>>(std::move(callable));
}

}  // namespace NOLVO
