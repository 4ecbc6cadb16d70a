// The exported filter object as a host drives it: lifting, errors, statuses,
// reference counting and the slot-array twins.
#include <gtest/gtest.h>

#include <cmath>

#include "fake_runtime.h"
#include "ffi_test_support.h"
#include "session_build.h"
#include "filter_test_support.h"
#include "nolvo/filter/nolvo_global_guard.h"

namespace {

using namespace ffi_test;
using plugins_nolvo::NolvoGlobalGuard;

// Drives the exported C functions as a foreign host would, with the fake runtime underneath, and
// checks status codes, error buffers and reference counts. Arguments travel as serialised byte
// buffers. A failure comes back in the status as code 1, a serialised filter error, or code 2, raw
// text. A method consumes the handle it is given, so the tests clone before a call and keep the
// original for free_filter. Runtime records and the guard count are shared by the tests, so each
// one starts with a reset and ends by draining builds.
class FfiSurface : public ::testing::Test {
protected:
    void SetUp() override { fake_runtime::reset(); }
    void TearDown() override { filter_test::drain_builds(); }
};

// The record is spelled out by hand, so a mistake in settings_bytes cannot hide here. Big-endian
// throughout: mode 1, rate 0x0000BB80 = 48000, one duration byte 0x14 = 20, then the float bits
// 0x42C80000 = 100.0, which makes 13 bytes.
TEST_F(FfiSurface, SettingsExampleBytes) {
    const std::vector<uint8_t> bytes = {0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0xBB, 0x80, 0x14, 0x42, 0xC8, 0x00, 0x00};
    Status status{};
    const uint64_t handle = plugins_nolvo_ffi_fn_constructor_nolvoquorfilter_new(buffer(bytes), &status);
    ASSERT_EQ(status.code, 0);
    ASSERT_NE(handle, 0u);
    // The session is created in the background after the constructor returns. The assertion has to
    // stop the test before an empty list is indexed.
    ASSERT_TRUE(filter_test::eventually([] { return !fake_runtime::create_calls().empty(); }));
    const auto create = fake_runtime::create_calls()[0];
    EXPECT_EQ(create.input_rate, 48000);
    EXPECT_EQ(create.frame_duration, 20);
    // Compares addresses: the runtime must receive the embedded package itself.
    EXPECT_EQ(create.blob, plugins_nolvo::NOLVO_QUOR_PRO_V1().data);
    // Level 100.0 reaches the runtime with the first frame.
    std::vector<int16_t> frame(960, 1), out(960);
    // Until the session is adopted, frames pass through and leave no process call, so the frame is
    // sent again until one is recorded. One frame is 48000 * 20 / 1000 = 960 samples.
    ASSERT_TRUE(filter_test::eventually([&] {
        auto s = process(handle, frame.data(), 960, out.data(), 960);
        return s.code == 0 && !fake_runtime::process_calls().empty();
    }));
    EXPECT_EQ(fake_runtime::process_calls()[0].level, 100.0f);
    free_filter(handle);
}

// Settings that cannot be read give code 2 and handle 0, and no session creation is ever requested
// for them.
TEST_F(FfiSurface, MalformedSettingsAreLiftingErrors) {
    struct Case {
        std::vector<uint8_t> bytes;
        const char* message;
    };
    auto good = settings_bytes(1, 48000, 20, 100.0f);
    // Mode, rate and duration take 9 bytes, so a cut at 12 leaves 3 of the 4 level bytes, hence "3
    // < 4".
    auto twelve = std::vector<uint8_t>(good.begin(), good.begin() + 12);
    auto fourteen = good;
    // With 14 bytes every field reads well and one byte is left over, which is an error too.
    fourteen.push_back(0);
    // Modes 0 and 3 lie just outside the accepted 1 and 2. The empty record already fails at its
    // first field, the mode.
    const Case cases[] = {
        {twelve, "Failed to convert arg 'settings':\nnot enough bytes remaining in buffer (3 < 4)"},
        {fourteen, "Failed to convert arg 'settings':\njunk data left in buffer after lifting (count: 1)"},
        {settings_bytes(3, 48000, 20, 1.0f), "Failed to convert arg 'settings':\nInvalid QuorMode enum value: 3"},
        {settings_bytes(0, 48000, 20, 1.0f), "Failed to convert arg 'settings':\nInvalid QuorMode enum value: 0"},
        {{}, "Failed to convert arg 'settings':\nnot enough bytes remaining in buffer (0 < 4)"},
    };
    for (const auto& c : cases) {
        Status status{};
        EXPECT_EQ(plugins_nolvo_ffi_fn_constructor_nolvoquorfilter_new(buffer(c.bytes), &status), 0u);
        ASSERT_EQ(status.code, 2);
        EXPECT_EQ(take_error(status), c.message);  // raw UTF-8, no length prefix
    }
    EXPECT_TRUE(fake_runtime::create_calls().empty());
}

// These settings can be read but are not supported, which gives code 1. The error buffer then
// holds a big-endian variant number, a big-endian text length and the text without a terminator.
TEST_F(FfiSurface, SettingsErrorsSerialiseAsFilterErrors) {
    Status status{};
    EXPECT_EQ(plugins_nolvo_ffi_fn_constructor_nolvoquorfilter_new(buffer(settings_bytes(1, 22050, 10, 1.0f)), &status),
              0u);
    ASSERT_EQ(status.code, 1);
    const std::string text = "Unsupported sample rate: 22050 Hz";
    // Variant 2, then length 0x21 = 33, the number of characters in the text.
    std::vector<uint8_t> expected = {0, 0, 0, 2, 0, 0, 0, 0x21};
    expected.insert(expected.end(), text.begin(), text.end());
    const std::string bytes = take_error(status);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected);

    Status duration{};
    // Mode 2 and 16000 Hz are both valid, so the duration is the only fault and variant 3 must
    // come back.
    plugins_nolvo_ffi_fn_constructor_nolvoquorfilter_new(buffer(settings_bytes(2, 16000, 11, 1.0f)), &duration);
    ASSERT_EQ(duration.code, 1);
    EXPECT_EQ(take_filter_error(duration), std::make_pair(3, std::string("Unsupported frame duration: 11 ms")));
}

TEST_F(FfiSurface, ProcessPassesThroughAndReportsMismatch) {
    // Session creation is held back, so no session can be adopted during the test and equal output
    // can only mean pass-through.
    fake_runtime::reset(fake_runtime::held());
    const uint64_t handle = new_filter();
    std::vector<int16_t> in = filter_test::ramp(160), out(160);
    Status status = process(handle, in.data(), 160, out.data(), 160);
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(out, in);
    // The vector still has 160 samples; only the length passed on says 100. The message takes its
    // expected count from the input and the other from the output.
    status = process(handle, in.data(), 160, out.data(), 100);
    ASSERT_EQ(status.code, 1);
    EXPECT_EQ(take_filter_error(status),
              std::make_pair(4, std::string("Frame size mismatch: expected 160 samples, got 100")));
    // Lets the held build go on, so that TearDown is not left with a blocked one.
    fake_runtime::release_creation();
    free_filter(handle);
}

TEST_F(FfiSurface, SampleBufferFaults) {
    const uint64_t handle = new_filter();
    int16_t sample = 3;
    struct Case {
        const int16_t* in;
        uint64_t in_len;
        int16_t* out;
        uint64_t out_len;
        int code;
        const char* message;
    };
    // A null pointer is refused even with length 0, while a valid pointer with length 0 succeeds.
    // 2^62 samples of 2 bytes would be 2^63 bytes; that length must be refused before any access,
    // since only one sample exists behind the pointer.
    const Case cases[] = {
        {&sample, 0, &sample, 0, 0, ""},
        {nullptr, 0, &sample, 0, 2, "Foreign language passed a null pointer"},
        {&sample, 1, nullptr, 1, 2, "Foreign language passed a null pointer"},
        {&sample, 1ull << 62, &sample, 1ull << 62, 2,
         "Foreign language passed a buffer of 4611686018427387904 samples, more than the address space holds"},
    };
    for (const auto& c : cases) {
        Status status = process(handle, c.in, c.in_len, c.out, c.out_len);
        ASSERT_EQ(status.code, c.code) << c.message;
        // Only a failure fills the error buffer, so there is nothing to take or free for the
        // accepted case.
        if (c.code != 0) {
            EXPECT_EQ(take_error(status), c.message);
        }
    }
    // Record of the wrong size: the message names the argument.
    Status status{};
    const uint64_t clone = plugins_nolvo_ffi_fn_clone_nolvoquorfilter(handle, &status);
    auto short_record = samples_bytes(&sample, 1);
    // A sample record is an 8-byte address and an 8-byte length. Dropping one byte leaves 7 for
    // the length, hence "7 < 8".
    short_record.pop_back();
    // The input record is sound, so the error has to name the second argument.
    plugins_nolvo_ffi_fn_method_nolvoquorfilter_process(clone, buffer(samples_bytes(&sample, 1)), buffer(short_record),
                                                       &status);
    ASSERT_EQ(status.code, 2);
    EXPECT_EQ(take_error(status), "Failed to convert arg 'output':\nnot enough bytes remaining in buffer (7 < 8)");
    free_filter(handle);
}

TEST_F(FfiSurface, MalformedArgumentBuffersAndNullHandles) {
    const uint64_t handle = new_filter();
    uint8_t byte = 0;
    struct Case {
        Buffer buffer;
        const char* message;
    };
    // The fields are capacity, length and data. Null data is refused when either number is
    // nonzero, and a length may not exceed the capacity. The last row has one real byte behind a
    // length of 16, so the header must be checked before the bytes are read.
    const Case cases[] = {
        {Buffer{0, 13, nullptr},
         "Failed to convert arg 'input':\nmalformed buffer: null data pointer with length 13 and capacity 0"},
        {Buffer{4, 0, nullptr},
         "Failed to convert arg 'input':\nmalformed buffer: null data pointer with length 0 and capacity 4"},
        {Buffer{1, 16, &byte}, "Failed to convert arg 'input':\nmalformed buffer: length 16 exceeds capacity 1"},
    };
    for (const auto& c : cases) {
        Status status{};
        // The call consumes its handle, so each case needs a clone of its own.
        const uint64_t clone = plugins_nolvo_ffi_fn_clone_nolvoquorfilter(handle, &status);
        plugins_nolvo_ffi_fn_method_nolvoquorfilter_process(clone, c.buffer, buffer(samples_bytes(nullptr, 0)),
                                                           &status);
        ASSERT_EQ(status.code, 2);
        EXPECT_EQ(take_error(status), c.message);
    }
    Status status{};
    // Handle 0 stands for no object. Both a method and the clone function answer it with code 2,
    // and the clone function returns 0.
    plugins_nolvo_ffi_fn_method_nolvoquorfilter_close_session(0, &status);
    ASSERT_EQ(status.code, 2);
    EXPECT_EQ(take_error(status), "Foreign language passed a null object handle");
    EXPECT_EQ(plugins_nolvo_ffi_fn_clone_nolvoquorfilter(0, &status), 0u);
    ASSERT_EQ(status.code, 2);
    // The text is not compared here; the call is made to free the error buffer.
    take_error(status);
    // A null status pointer is survivable: the failure just goes unreported.
    plugins_nolvo_ffi_fn_method_nolvoquorfilter_close_session(0, nullptr);
    free_filter(handle);
}

TEST_F(FfiSurface, ReferenceCounting) {
    const uint64_t handle = new_filter();
    // Wait for the background build to finish, not merely to hold its guard
    // reference: a filter freed while its build still runs detaches the build,
    // whose reference then goes a little later.
    ASSERT_TRUE(filter_test::eventually([&] {
        // A call with no samples lets the filter adopt a finished build without sending a frame to
        // the runtime.
        int16_t s = 0;
        process(handle, &s, 0, &s, 0);
        return NolvoGlobalGuard::live_count() == 1 && fake_runtime::live_sessions() == 1 &&
               plugins_nolvo::SessionBuild::running_count() == 0;
    }));
    Status status{};
    // Two clones, one consumed by a method: one extra reference remains.
    EXPECT_EQ(plugins_nolvo_ffi_fn_clone_nolvoquorfilter(handle, &status), handle);
    // Cloning returns the same handle value and only raises the count, so the number does not tell
    // the references apart.
    EXPECT_EQ(plugins_nolvo_ffi_fn_clone_nolvoquorfilter(handle, &status), handle);
    // The original and two clones make three references. This call consumes one and free_filter
    // the next, so one is left and the guard must still be alive.
    plugins_nolvo_ffi_fn_method_nolvoquorfilter_set_noise_suppression_level(handle, 10.0f, &status);
    free_filter(handle);
    EXPECT_EQ(NolvoGlobalGuard::live_count(), 1u);
    // A method called with the last reference consumes it: the filter goes.
    plugins_nolvo_ffi_fn_method_nolvoquorfilter_close_session(handle, &status);
    EXPECT_EQ(status.code, 0);
    // No wait is needed: the build has ended, so releasing the last reference destroys the session
    // and shuts the runtime down before the call returns.
    EXPECT_EQ(NolvoGlobalGuard::live_count(), 0u);
    EXPECT_EQ(fake_runtime::live_sessions(), 0u);
    EXPECT_FALSE(fake_runtime::initialized());
}

TEST_F(FfiSurface, LevelMethodStoresCappedLevel) {
    const uint64_t handle = new_filter();
    std::vector<int16_t> frame(160, 1), out(160);
    // Repeats until a frame reaches the runtime. From then on every 160-sample call is one whole
    // frame, so back() below is the call just made.
    ASSERT_TRUE(filter_test::eventually([&] {
        process(handle, frame.data(), 160, out.data(), 160);
        return !fake_runtime::process_calls().empty();
    }));
    // Pairs of the level set and the level the runtime must see: 150 is cut to 100, -5 arrives as
    // 0 and NaN as 100.
    const std::pair<float, float> cases[] = {{150.0f, 100.0f}, {-5.0f, 0.0f}, {NAN, 100.0f}};
    for (const auto& [set, applied] : cases) {
        Status status{};
        const uint64_t clone = plugins_nolvo_ffi_fn_clone_nolvoquorfilter(handle, &status);
        plugins_nolvo_ffi_fn_method_nolvoquorfilter_set_noise_suppression_level(clone, set, &status);
        ASSERT_EQ(process(handle, frame.data(), 160, out.data(), 160).code, 0);
        EXPECT_EQ(fake_runtime::process_calls().back().level, applied) << set;
    }
    free_filter(handle);
}

// Goes through uintptr_t, so a pointer of any width fits the 64-bit slot.
uint64_t slot_of(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// The twins take their arguments from an array of 64-bit slots and write their results to another.
// A buffer fills three slots in the order capacity, length, data. Results are the return value, if
// there is one, then the status code and the error buffer: 1 + 1 + 3 = 5 slots for the constructor
// and 4 for a method without a return value.
TEST_F(FfiSurface, SlotArrayTwins) {
    auto settings = buffer(settings_bytes(1, 16000, 10, 50.0f));
    const uint64_t ctor_args[3] = {settings.capacity, settings.len, slot_of(settings.data)};
    uint64_t ctor_results[5] = {};
    plugins_nolvo_ffi_ffibuffer_fn_constructor_nolvoquorfilter_new(ctor_args, ctor_results);
    const uint64_t handle = ctor_results[0];
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(ctor_results[1], 0u);

    std::vector<int16_t> in = filter_test::ramp(160), out(160);
    auto call_process = [&](uint64_t out_len) {
        Status s{};
        const uint64_t clone = plugins_nolvo_ffi_fn_clone_nolvoquorfilter(handle, &s);
        auto a = buffer(samples_bytes(in.data(), 160));
        auto b = buffer(samples_bytes(out.data(), out_len));
        // One slot for the handle and three for each buffer make seven.
        const uint64_t args[7] = {clone, a.capacity, a.len, slot_of(a.data), b.capacity, b.len, slot_of(b.data)};
        std::array<uint64_t, 4> results{};
        plugins_nolvo_ffi_ffibuffer_fn_method_nolvoquorfilter_process(args, results.data());
        return results;
    };
    auto ok = call_process(160);
    EXPECT_EQ(ok[0], 0u);
    auto mismatch = call_process(10);
    ASSERT_EQ(mismatch[0], 1u);
    // Rebuilds a status from slots 1 to 3, so that the usual helper can decode the error and free
    // its buffer.
    Status as_status{1, Buffer{mismatch[1], mismatch[2], reinterpret_cast<uint8_t*>(mismatch[3])}};
    EXPECT_EQ(take_filter_error(as_status).first, 4);

    Status s{};
    float level = 150.0f;
    uint32_t bits;
    // The slot carries the float's bit pattern in its low 32 bits: 150.0f travels as 0x43160000,
    // not as the integer 150.
    std::memcpy(&bits, &level, 4);
    const uint64_t level_args[2] = {plugins_nolvo_ffi_fn_clone_nolvoquorfilter(handle, &s), bits};
    // Filled with 9 so that a zero code below must have been written by the call.
    uint64_t level_results[4] = {9, 9, 9, 9};
    plugins_nolvo_ffi_ffibuffer_fn_method_nolvoquorfilter_set_noise_suppression_level(level_args, level_results);
    EXPECT_EQ(level_results[0], 0u);

    const uint64_t close_args[1] = {plugins_nolvo_ffi_fn_clone_nolvoquorfilter(handle, &s)};
    uint64_t close_results[4] = {};
    plugins_nolvo_ffi_ffibuffer_fn_method_nolvoquorfilter_close_session(close_args, close_results);
    EXPECT_EQ(close_results[0], 0u);

    // Null arrays: reported through the result slots when there are any.
    uint64_t null_results[4] = {};
    plugins_nolvo_ffi_ffibuffer_fn_method_nolvoquorfilter_close_session(nullptr, null_results);
    ASSERT_EQ(null_results[0], 2u);
    Status null_status{2, Buffer{null_results[1], null_results[2], reinterpret_cast<uint8_t*>(null_results[3])}};
    EXPECT_EQ(take_error(null_status), "Foreign language passed a null argument array");
    plugins_nolvo_ffi_ffibuffer_fn_method_nolvoquorfilter_close_session(close_args, nullptr);
    free_filter(handle);
}

TEST_F(FfiSurface, ContractVersionAndFutures) {
    EXPECT_EQ(plugins_nolvo_ffi_contract_version(), 30u);
    Status status{};
    // No such future exists, so completing it yields 0 and a code 2 error that names the handle.
    EXPECT_EQ(plugins_nolvo_ffi_future_complete_u32(77, &status), 0u);
    ASSERT_EQ(status.code, 2);
    EXPECT_EQ(take_error(status), "no asynchronous call exists for future handle 77");
    Status void_status{};
    plugins_nolvo_ffi_future_complete_void(1, &void_status);
    EXPECT_EQ(void_status.code, 2);
    take_error(void_status);
    // Poll, cancel and free take no status and cannot report an unknown handle. They only have to
    // return, poll even with a null second argument.
    plugins_nolvo_ffi_future_poll_buffer(1, nullptr, 0);
    plugins_nolvo_ffi_future_cancel_f64(1);
    plugins_nolvo_ffi_future_free_void(1);
}

}  // namespace
