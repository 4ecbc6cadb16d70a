// Loaders built on several threads at once share only the process-wide
// deciphering mutex; each must still get exactly its own plain files.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "nolvo/model_package/crypto_algo_openssl.h"
#include "nolvo/model_package/zop_blob_loader.h"
#include "nolvo/model_package/zop_config_reader.h"
#include "package_bytes.h"

namespace NOLVO::ZopReader {
namespace {

using testing::PackageParts;

TEST(ZopBlobLoaderConcurrency, ParallelLoadersDecipherIndependently) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 25;
    std::vector<std::vector<uint8_t>> packages;
    std::vector<std::vector<uint8_t>> plains;
    for (int t = 0; t < kThreads; ++t) {
        // Length and fill byte both depend on t (1000 bytes of 1, 1037 bytes of 2 and so on), so
        // content that crossed over from another thread cannot compare equal.
        std::vector<uint8_t> plain(1000 + 37 * t, static_cast<uint8_t>(t + 1));
        std::vector<uint8_t> cipher = plain;
        Nolvo::CryptoAlgoOpenssl(Nolvo::CryptoSettings::defaults()).encrypt(cipher);
        PackageParts p;
        // The map must give the stored length, which is the padded one: 1008 for the 1000-byte
        // file.
        p.filesMap = R"([{"fileUid": "m", "size": )" + std::to_string(cipher.size()) + R"(, "encrypted": true}])";
        p.payloads = {cipher};
        packages.push_back(testing::buildPackage(p));
        plains.push_back(plain);
    }
    // A thread writes to its own slot alone, so the counters need no lock, and the assertion can
    // wait for the main thread.
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while threads run; the vectors
        // captured by reference outlive the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                // Building the loader anew in every round repeats the deciphering, giving 100
                // loads that can overlap.
                const ZopBlobLoader loader(packages[t].data(), packages[t].size(), true);
                const ZopConfigReader reader(loader.getMainConfig());
                if (*loader.getFileContent("m") != plains[t] || reader.getProcessorType() != ProcessorType::NC) {
                    ++mismatches[t];
                }
            }
        });
    }
    // Joining first makes the counts final and visible to this thread.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(kThreads, 0));
}

}  // namespace
}  // namespace NOLVO::ZopReader
