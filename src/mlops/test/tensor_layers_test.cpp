/*
 * Tests the tensor layers: the fully connected product against a plain double-precision loop, the
 * activations in both forms, and chains of layers. Expected values come from referenceLinear or
 * hand-worked sums, and messageOf turns a refusal into text that can be compared. Other tests pin
 * down behaviour beyond the numbers: which storage is reused, how much a call allocates, which
 * tensor is left empty, and that a layer sees later changes to its weight.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "allocation_counter.h"
#include "nolvo/common/rhu_exception.h"
#include "nolvo/nn/activations.h"
#include "nolvo/nn/functional.h"
#include "nolvo/nn/linear.h"
#include "nolvo/nn/sequential.h"

namespace NOLVO::nn {
namespace {

using BLAS::Tensor;
using COMMON::RhuInvalidParameterException;

// Returns the message of the RhuInvalidParameterException that f throws, or a fixed text that
// matches no expected message when f returns normally. Other exceptions pass through.
template <typename F>
std::string messageOf(F&& f) {
    try {
        f();
    } catch (const RhuInvalidParameterException& e) {
        return e.what();
    }
    return "<no RhuInvalidParameterException>";
}

// Draws from the caller's generator, so the values depend on the order of calls in a test as well
// as on the seed.
Tensor randomTensor(std::vector<size_t> shape, std::mt19937& rng) {
    Tensor t(shape);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (float& v : t.data()) {
        v = dist(rng);
    }
    return t;
}

// Plain W x + b to compare with; b is null for a layer without bias. Row o of the weight starts at
// o * in: in a [3, 4] weight, element (1, 2) is at 1 * 4 + 2 = 6.
std::vector<float> referenceLinear(const Tensor& w, const Tensor* b, const Tensor& x) {
    const size_t out = w.getShape()[0];
    const size_t in = w.getShape()[1];
    std::vector<float> y(out);
    for (size_t o = 0; o < out; ++o) {
        double sum = b ? b->data()[o] : 0.0;
        for (size_t i = 0; i < in; ++i) {
            sum += static_cast<double>(w.data()[o * in + i]) * x.data()[i];
        }
        y[o] = static_cast<float>(sum);
    }
    return y;
}

TEST(Linear, MatchesPlainLoopOnRandomCases) {
    std::mt19937 rng(11);
    const std::vector<std::pair<size_t, size_t>> sizes = {{1, 1}, {3, 4}, {1, 9}, {17, 5}, {64, 33}};
    for (auto [out, in] : sizes) {
        const Tensor w = randomTensor({out, in}, rng);
        const Tensor b = randomTensor({out}, rng);
        const Tensor x = randomTensor({in}, rng);
        Linear withBias(w, b);
        Linear withoutBias(w, Tensor());
        const std::vector<float> expectedBias = referenceLinear(w, &b, x);
        const std::vector<float> expectedPlain = referenceLinear(w, nullptr, x);
        const Tensor y = withBias.forward(x);
        const Tensor z = withoutBias.forward(x);
        ASSERT_EQ(y.getShape(), std::vector<size_t>{out});
        for (size_t o = 0; o < out; ++o) {
            EXPECT_NEAR(y.data()[o], expectedBias[o], 1e-5f) << out << "x" << in;
            EXPECT_NEAR(z.data()[o], expectedPlain[o], 1e-5f) << out << "x" << in;
        }
    }
}

TEST(Linear, RowSumsAndBiasForms) {
    Tensor w(std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {3, 4});
    const Tensor ones({4}, 1.0f);
    Linear plain(w, Tensor());
    // An input of ones gives the row sums: 1 + 2 + 3 + 4 = 10, then 26 and 42. The bias 1, 2, 3
    // below turns them into 11, 28 and 45.
    EXPECT_EQ(plain.forward(ones).data(), (std::vector<float>{10, 26, 42}));

    const Tensor b1(std::vector<float>{1, 2, 3}, {3});
    const Tensor b2(std::vector<float>{1, 2, 3}, {3, 1});
    EXPECT_EQ(Linear(w, b1).forward(ones).data(), Linear(w, b2).forward(ones).data());
    EXPECT_EQ(Linear(w, b1).forward(ones).data(), (std::vector<float>{11, 28, 45}));

    const Tensor row({1, 4}, 1.0f);
    const Tensor y = plain.forward(row);
    EXPECT_EQ(y.getShape(), (std::vector<size_t>{1, 3}));

    // The layer holds the weight's address: changing it changes the output.
    w.data()[0] = 101.0f;
    // Element (0, 0) went from 1 to 101, so the first sum grows from 10 to 110.
    EXPECT_EQ(plain.forward(ones).data()[0], 110.0f);
}

TEST(Linear, ShapeErrors) {
    const Tensor w({3, 4}, 1.0f);
    const Tensor w3d({3, 4, 1}, 1.0f);
    const Tensor row({1, 3}, 1.0f);
    const Tensor four({4}, 1.0f);
    const Tensor column({3, 1}, 1.0f);
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* expected;
    };
    Linear layer(w, Tensor());
    // The input [4, 1] holds four values but its last dimension is 1, not 4. The input [2, 4]
    // passes the shape check and its first row is multiplied; the refusal comes at the end, when 3
    // outputs do not fill the shape [2, 3].
    const std::vector<Case> cases = {
        {"3D weight", [&] { Linear(w3d, Tensor()); }, "Linear: Weights tensor must be 2D."},
        {"1D weight", [&] { Linear(four, Tensor()); }, "Linear: Weights tensor must be 2D."},
        {"bias [1, 3]", [&] { Linear(w, row); }, "Linear: Bias tensor must be either 1D or 2D with shape (row, 1)."},
        {"bias [4]", [&] { Linear(w, four); }, "Linear: Weights and bias tensor shapes do not match."},
        {"input [4, 1]", [&] { layer.forward(Tensor({4, 1}, 1.0f)); }, "validateLinearInput: Invalid input shape."},
        {"input [3]", [&] { layer.forward(Tensor({3}, 1.0f)); }, "validateLinearInput: Invalid input shape."},
        {"input [1, 1, 4]", [&] { layer.forward(Tensor({1, 1, 4}, 1.0f)); },
         "validateLinearInput: Invalid input shape."},
        {"input [2, 4]", [&] { layer.forward(Tensor({2, 4}, 1.0f)); },
         "Tensor::Tensor: Tensor data doesn't correspond to it's shape."},
        {"non-empty temporary bias", [&] { Linear(w, Tensor({3}, 1.0f)); },
         "Linear: a bias tensor must outlive the layer; a temporary bias must be empty."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(messageOf(c.call), c.expected) << c.name;
    }
    EXPECT_NO_THROW(Linear(w, column));
}

TEST(Linear, WeightWhoseStorageNoLongerMatchesItsShapeIsRefused) {
    Tensor w({3, 4}, 1.0f);
    Linear layer(w, Tensor());
    // The product would read twelve floats where five are left. The layer notices at the call
    // because it holds w's address, not a copy.
    w.data().resize(5);
    EXPECT_EQ(messageOf([&] { layer.forward(Tensor({4}, 1.0f)); }),
              "Linear::forward: tensor data doesn't correspond to its shape.");
}

TEST(Linear, ACallCopiesNoWeight) {
    std::mt19937 rng(3);
    const Tensor w = randomTensor({300, 400}, rng);
    const Tensor b = randomTensor({300}, rng);
    const Tensor x = randomTensor({400}, rng);
    Linear layer(w, b);
    // Started only once the tensors and the layer exist, so the count covers the call alone. The
    // output takes 300 * 4 = 1200 bytes, well under the limit.
    AllocationCounter counter;
    const Tensor y = layer.forward(x);
    // The output (300 floats) and its shape; the weight alone is 480000 bytes.
    EXPECT_LT(counter.bytes(), 4096u);
    EXPECT_EQ(y.size(), 300u);
}

TEST(Functional, ElementFunctions) {
    Tensor t(std::vector<float>{0.0f, -2.0f, 3.0f, -0.0f, std::numeric_limits<float>::quiet_NaN()}, {5});
    Tensor r(t);
    Functional::relu(r);
    EXPECT_EQ(r.data()[0], 0.0f);
    EXPECT_EQ(r.data()[1], 0.0f);
    EXPECT_EQ(r.data()[2], 3.0f);
    // -0 compares equal to 0, so only the sign bit shows that relu replaced it with +0.
    EXPECT_FALSE(std::signbit(r.data()[3]));
    EXPECT_EQ(r.data()[4], 0.0f);

    Tensor s(std::vector<float>{0.0f, 2.0f}, {2});
    Functional::sigmoid(s);
    EXPECT_EQ(s.data()[0], 0.5f);
    EXPECT_EQ(s.data()[1], 1.0f / (std::exp(-2.0f) + 1.0f));

    Tensor th(std::vector<float>{0.0f, 0.5f}, {2});
    Functional::tanh(th);
    EXPECT_EQ(th.data()[0], 0.0f);
    EXPECT_EQ(th.data()[1], std::tanh(0.5f));

    // With no elements each loop runs zero times, and the shape stays [0].
    Tensor empty;
    Functional::relu(empty);
    Functional::sigmoid(empty);
    Functional::tanh(empty);
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.getShape(), std::vector<size_t>{0});
}

TEST(Activations, ConstFormCopiesRvalueFormReusesStorage) {
    const std::vector<std::shared_ptr<Layer>> layers = {std::make_shared<Sigmoid>(), std::make_shared<Relu>(),
                                                        std::make_shared<Tanh>()};
    for (const auto& layer : layers) {
        const Tensor input(std::vector<float>{-1.0f, 0.0f, 2.0f}, {3});
        const Tensor copy = layer->forward(input);
        EXPECT_EQ(input.data(), (std::vector<float>{-1.0f, 0.0f, 2.0f}));
        Tensor moving(input);
        const float* storage = moving.data().data();
        const Tensor result = layer->forward(std::move(moving));
        // An equal pointer shows that the rvalue form worked in the input's own storage instead of
        // a copy.
        EXPECT_EQ(result.data().data(), storage);
        EXPECT_EQ(result.data(), copy.data());
        EXPECT_TRUE(moving.empty());
    }
}

TEST(Sequential, BothFormsAgreeAndEmptyChainReturnsInput) {
    std::mt19937 rng(5);
    const Tensor w1 = randomTensor({6, 4}, rng);
    const Tensor b1 = randomTensor({6}, rng);
    const Tensor w2 = randomTensor({2, 6}, rng);
    const Tensor b2 = randomTensor({2, 1}, rng);
    Sequential chain({std::make_shared<Linear>(w1, b1), std::make_shared<Relu>(), std::make_shared<Linear>(w2, b2),
                      std::make_shared<Sigmoid>()});
    const Tensor x = randomTensor({4}, rng);

    // Follows the chain by hand: [4] becomes [6] through w1 and relu, then [2] through w2 and
    // sigmoid. b2 is [2, 1], but its values are read in storage order like those of a plain
    // vector.
    Tensor expected(std::vector<float>(referenceLinear(w1, &b1, x)), {6});
    Functional::relu(expected);
    Tensor second(referenceLinear(w2, &b2, expected), {2});
    Functional::sigmoid(second);

    const Tensor viaConst = chain.forward(x);
    Tensor moved(x);
    const Tensor viaRvalue = chain.forward(std::move(moved));
    ASSERT_EQ(viaConst.getShape(), std::vector<size_t>{2});
    // Both forms run the same steps on the same values and must agree exactly; the reference
    // rounds differently and is compared within a tolerance.
    EXPECT_EQ(viaConst.data(), viaRvalue.data());
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_NEAR(viaConst.data()[i], second.data()[i], 1e-5f);
    }
    EXPECT_TRUE(moved.empty());

    Sequential empty({});
    EXPECT_EQ(empty.forward(x).data(), x.data());
    Tensor input(x);
    // With no layers the rvalue form just moves the input through, so the same storage comes back.
    const float* storage = input.data().data();
    EXPECT_EQ(empty.forward(std::move(input)).data().data(), storage);
}

TEST(Sequential, ErrorLeavesTheLastSuccessfulOutput) {
    const Tensor w({3, 5}, 1.0f);  // expects 5 inputs: fails after the Relu
    Sequential chain({std::make_shared<Relu>(), std::make_shared<Linear>(w, Tensor())});
    Tensor input(std::vector<float>{-1.0f, 2.0f}, {2});
    EXPECT_THROW(chain.forward(std::move(input)), RhuInvalidParameterException);
    // relu turned -1 into 0 and its result was assigned back to input. Linear has no rvalue form
    // of its own, so its check threw while input still held that result.
    EXPECT_EQ(input.data(), (std::vector<float>{0.0f, 2.0f}));
}

}  // namespace
}  // namespace NOLVO::nn
