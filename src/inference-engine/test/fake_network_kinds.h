// Minimal network kinds for exercising the runtime cache without weights.
// A FakeRuntime counts its live instances and builds; a configuration with a
// negative threadCount makes its build fail, one with threadCount above 0
// makes it sleep that many milliseconds (to widen races).
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "nolvo/common/assert.h"
#include "nolvo/infer/executable_network.h"
#include "nolvo/infer/executable_network_configuration.h"

namespace NOLVO::INFER::test {

struct FakeRuntime : IExecutableNetworkRuntime {
    static inline std::atomic<int> alive{0};
    static inline std::atomic<int> built{0};

    explicit FakeRuntime(const ExecutableNetworkConfiguration& configuration) {
        if (configuration.threadCount < 0) {
            throw std::runtime_error("FakeRuntime: build failed");
        }
        if (configuration.threadCount > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(configuration.threadCount));
        }
        ++alive;
        ++built;
    }
    ~FakeRuntime() override { --alive; }
};

struct OtherRuntime : IExecutableNetworkRuntime {
    explicit OtherRuntime(const ExecutableNetworkConfiguration&) {}
};

template <class Runtime>
class FakeNetworkOf : public IExecutableNetwork {
public:
    explicit FakeNetworkOf(const std::shared_ptr<Runtime>& runtime) : runtime_(runtime) {
        if (!runtime_) {
            COMMON::handleAssert("FakeNetwork::FakeNetwork: runtimeNetworkPtr is nullptr", __FILE__, __LINE__,
                                 "FakeNetwork");
        }
    }
    const std::vector<Tensor>& getInputs() override { return tensors_; }
    const std::vector<Tensor>& getOutputs() override { return tensors_; }
    void reshapeTensor(const Tensor&, const std::vector<int64_t>&) override {}
    void evaluate() override {}
    void reset() override {}

    const std::shared_ptr<Runtime>& runtime() const { return runtime_; }

private:
    std::shared_ptr<Runtime> runtime_;
    std::vector<Tensor> tensors_;
};

using FakeNetwork = FakeNetworkOf<FakeRuntime>;
using OtherNetwork = FakeNetworkOf<OtherRuntime>;

// Fails after the runtime has been found or built and published.
class FailingNetwork : public FakeNetwork {
public:
    explicit FailingNetwork(const std::shared_ptr<FakeRuntime>& runtime) : FakeNetwork(runtime) {
        throw std::runtime_error("FailingNetwork: construction failed");
    }
};

}  // namespace NOLVO::INFER::test
