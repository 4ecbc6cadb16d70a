/*
 * Feeds hand-built packages to ZopBlobLoader, from memory and from disk, and checks what it
 * returns or how it refuses. Most tests edit a PackageParts, turn it into bytes with buildPackage
 * and construct a loader; reading happens in the constructor, so malformed input shows up as an
 * exception there. Good packages are then queried by fileUid. Bad ones are compared by message,
 * whose prefix tells the reading stage that failed: header, configuration, files map or file
 * contents.
 */
#include "nolvo/model_package/zop_blob_loader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

#include "nolvo/common/rhu_exception.h"
#include "nolvo/model_package/crypto_algo_openssl.h"
#include "package_bytes.h"

namespace NOLVO::ZopReader {
namespace {

using COMMON::RhuFileReadFailureException;
using testing::PackageParts;
using testing::buildPackage;
using testing::bytesOf;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Takes its argument by value, so the caller's plain bytes survive for the later comparison. The
// result is longer than the input because of padding, and the files map must give that longer
// size.
std::vector<uint8_t> aesEncrypt(std::vector<uint8_t> data) {
    Nolvo::CryptoAlgoOpenssl(Nolvo::CryptoSettings::defaults()).encrypt(data);
    return data;
}

// size is pasted in as raw JSON, which lets a test write true, 2.9 or a quoted string where a
// number belongs. extra goes just before the closing brace and must bring its own leading comma.
std::string entry(const std::string& uid, const std::string& size, const std::string& extra = "") {
    return R"({"name": "n", "fileName": "f", "fileUid": ")" + uid + R"(", "size": )" + size + extra + "}";
}

// Loads and returns the message of the RhuFileReadFailureException it throws.
std::string failureOf(const std::vector<uint8_t>& bytes, bool readFiles = true) {
    // Other exception types are not caught, so they fail the calling test instead of passing as a
    // message.
    try {
        ZopBlobLoader loader(bytes.data(), bytes.size(), readFiles);
    } catch (const RhuFileReadFailureException& e) {
        return e.what();
    }
    // FAIL() would not compile here, since it returns without a value; the failure is recorded and
    // an empty message returned.
    ADD_FAILURE() << "no RhuFileReadFailureException";
    return {};
}

TEST(ZopBlobLoader, ReadsConfigurationAndFilesWithEncryptedOne) {
    PackageParts p;
    p.identifier = "0123456789abcdef0123456789abcdef01234567";
    const std::vector<uint8_t> secret = bytesOf("{\"frame\": 10}");
    const std::vector<uint8_t> cipher = aesEncrypt(secret);
    // An entry has no offset. The loader finds a payload by adding up the sizes before it, so the
    // entries and p.payloads must keep the same order. The 13 secret bytes are stored as 16, which
    // puts uidC at offset 3 + 16 = 19 within the payloads.
    p.filesMap = "[" + entry("uidA", "3") + ", " + entry("uidB", std::to_string(cipher.size()), R"(, "encrypted": true)") +
                 ", " + entry("uidC", "2", R"(, "encrypted": false)") + "]";
    p.payloads = {bytesOf("abc"), cipher, bytesOf("xy")};
    const auto bytes = buildPackage(p);

    // Declared outside the block so that it still holds the vector after the loader is destroyed.
    std::shared_ptr<std::vector<uint8_t>> kept;
    {
        ZopBlobLoader loader(bytes.data(), bytes.size(), true);
        EXPECT_EQ(loader.getConfigHash(), p.identifier);
        EXPECT_EQ(loader.getMainConfig().at("frameProcessorConfig").at("processorType"), "nc");
        EXPECT_EQ(*loader.getFileContent("uidA"), bytesOf("abc"));
        EXPECT_EQ(*loader.getFileContent("uidB"), secret);
        EXPECT_EQ(*loader.getFileContent("uidC"), bytesOf("xy"));
        kept = loader.getFileContent("uidA");
        EXPECT_EQ(kept.get(), loader.getFileContent("uidA").get()) << "one vector per fileUid, never a copy";
        // The lookup is case-sensitive: "UIDA" does not find "uidA".
        EXPECT_THROW(loader.getFileContent("UIDA"), RhuFileReadFailureException);
    }
    EXPECT_EQ(*kept, bytesOf("abc")) << "a fetched file outlives its loader";
}

TEST(ZopBlobLoader, LayoutEdges) {
    struct Case {
        const char* what;
        std::function<void(PackageParts&)> edit;
        // Expected contents by fileUid. Just these are looked up, so a file the loader holds
        // beyond them would go unnoticed.
        std::map<std::string, std::vector<uint8_t>> files;
    };
    const Case cases[] = {
        {"trailing bytes are ignored",
         [](PackageParts& p) {
             p.filesMap = "[" + entry("u", "2") + "]";
             p.payloads = {bytesOf("ab")};
             p.trailing = bytesOf("garbage");
         },
         {{"u", bytesOf("ab")}}},
        {"headerSize larger than 52 is trusted",
         [](PackageParts& p) {
             // headerSize is written as 52 + 7 = 59, and the configuration starts there; reading
             // on from byte 52 would hit the zero bytes.
             p.gapAfterHeader = 7;
             p.filesMap = "[" + entry("u", "1") + "]";
             p.payloads = {bytesOf("z")};
         },
         {{"u", bytesOf("z")}}},
        {"a repeated fileUid keeps the first payload and the next entry still lines up",
         [](PackageParts& p) {
             // The second "u" is dropped but its 3 bytes still count, so "v" is read at offset 2 +
             // 3 = 5. Not counting them would give "v" the byte 'c'.
             p.filesMap = "[" + entry("u", "2") + ", " + entry("u", "3") + ", " + entry("v", "1") + "]";
             p.payloads = {bytesOf("ab"), bytesOf("cde"), bytesOf("f")};
         },
         {{"u", bytesOf("ab")}, {"v", bytesOf("f")}}},
        {"size true is one byte, 2.9 is two, 0 is empty",
         [](PackageParts& p) {
             // The sizes become 1, 2 and 0: a boolean counts as a number and a fraction is cut
             // off, not rounded. With 2.9 rounded to 3, the payload would run past the end of the
             // package.
             p.filesMap = "[" + entry("t", "true") + ", " + entry("f", "2.9") + ", " + entry("e", "0") + "]";
             p.payloads = {bytesOf("a"), bytesOf("bc")};
         },
         {{"t", bytesOf("a")}, {"f", bytesOf("bc")}, {"e", {}}}},
        {"the last payload may end on the last byte",
         [](PackageParts& p) {
             // The end check must allow offset plus size to equal the package size, and refuse
             // just what goes beyond it.
             p.filesMap = "[" + entry("u", "4") + "]";
             p.payloads = {bytesOf("wxyz")};
         },
         {{"u", bytesOf("wxyz")}}},
        {"JSON in any layout, with a byte-order mark",
         [](PackageParts& p) {
             // Both documents carry white space around and inside them, and the sizes in the
             // header count it along with the three bytes of the mark.
             p.config = "\xEF\xBB\xBF\n {\"k\" :\t[1 , 2]}\r\n";
             p.filesMap = "\n[" + entry("u", "1") + "]  ";
             p.payloads = {bytesOf("q")};
         },
         {{"u", bytesOf("q")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PackageParts p;
        c.edit(p);
        const auto bytes = buildPackage(p);
        ZopBlobLoader loader(bytes.data(), bytes.size(), true);
        for (const auto& [uid, content] : c.files) {
            EXPECT_EQ(*loader.getFileContent(uid), content) << uid;
        }
    }
}

TEST(ZopBlobLoader, WithoutReadFilesOnlyTheDocumentsAreRead) {
    PackageParts p;
    // Valid JSON but not an array. The loader accepts it as long as files are not wanted, and the
    // last line of this test shows the same bytes refused once they are.
    p.filesMap = R"({"not": "an array"})";
    p.payloads = {bytesOf("never read")};
    const auto bytes = buildPackage(p);
    ZopBlobLoader loader(bytes.data(), bytes.size(), false);
    EXPECT_TRUE(loader.getMainConfig().is_object());
    try {
        // With no files read, a lookup fails as for an unknown fileUid, so a caller cannot tell
        // the two situations apart by the message.
        loader.getFileContent("anything");
        FAIL();
    } catch (const RhuFileReadFailureException& e) {
        EXPECT_STREQ(e.what(), "ZopBlobLoader::getFileContent: File not found");
    }
    EXPECT_EQ(failureOf(bytes, true), "ZopBlobLoader::readFiles: Invalid fileMapData");
}

// One row per check of the reader, with the message it must give.
TEST(ZopBlobLoader, RefusesMalformedPackages) {
    const std::string header = "ZopBlobLoader::readHeader: Invalid blob size";
    const std::string config = "ZopBlobLoader::readConfigurationData: Failed to parse config data: ";
    const std::string filesMap = "ZopBlobLoader::readFilesMapData: Failed to parse files map data: ";
    const std::string entryFailure = "ZopBlobLoader::readFiles: Failed to get file content: ";
    // The 16 plain bytes encrypt to 32. Keeping the first block alone leaves 15 characters
    // followed by 0x01, which reads as one byte of padding.
    std::vector<uint8_t> validFirstBlock = aesEncrypt(bytesOf("0123456789abcde\x01"));
    validFirstBlock.resize(16);  // alone, the first block deciphers to data ending in a valid padding byte
    std::vector<uint8_t> zeroPadded = aesEncrypt(std::vector<uint8_t>(16, 0));
    zeroPadded.resize(16);  // deciphers to sixteen zero bytes: padding 0 is never valid

    struct Case {
        const char* what;
        // A function and not a finished vector, so the bytes are built while the row runs, under
        // its trace label.
        std::function<std::vector<uint8_t>()> bytes;
        std::string prefix;
        std::string rest;  // the whole remainder, or a suffix when endsWith
        // Set for rows where the JSON library puts text of its own between the loader's prefix and
        // the part that matters.
        bool endsWith = false;
    };
    // Turns an edit of the default parts into a function that builds the package. The inner lambda
    // copies edit because it is called after this one has returned.
    auto with = [](std::function<void(PackageParts&)> edit) {
        return [edit] {
            PackageParts p;
            edit(p);
            return buildPackage(p);
        };
    };
    // The rows follow the reading stages, and a row breaks one thing so that earlier checks pass.
    // 51 bytes is one short of the header; a filesMapSize of 3 exceeds the real "[]" by one. The
    // size 4294967297 is 2^32 + 1, which would turn into a plausible 1 if it were cut to 32 bits
    // before the range check.
    const std::vector<Case> cases = {
        {"empty", [] { return std::vector<uint8_t>{}; }, header, ""},
        {"51 bytes", [] { return std::vector<uint8_t>(51, '0'); }, header, ""},
        {"sizes one past the end", with([](PackageParts& p) { p.filesMapSize = 3; }), header, ""},
        {"headerSize near 2^32", with([](PackageParts& p) { p.headerSize = 0xFFFFFFFFu; }), header, ""},
        {"sizes that wrap in 32 bits",
         with([](PackageParts& p) {
             // The two sizes add up to 2^32, which is 0 in 32-bit arithmetic. The end would then
             // seem to be at byte 52, inside the package, so the sum has to be formed in a wider
             // type.
             p.configSize = 0x80000000u;
             p.filesMapSize = 0x80000000u;
         }),
         header, ""},
        {"52 bytes, empty configuration range",
         [] {
             PackageParts p;
             p.config = "";
             p.filesMap = "";
             return buildPackage(p);
         },
         config, "[json.exception.parse_error.101]", false},
        {"object followed by more text", with([](PackageParts& p) { p.config = R"({"a": 1} {})"; }), config,
         "[json.exception.parse_error.101]"},
        {"comment", with([](PackageParts& p) { p.config = "/* c */ {}"; }), config, "[json.exception.parse_error.101]"},
        {"ill-formed UTF-8", with([](PackageParts& p) { p.config = "\"\xC3\x28\""; }), config,
         "[json.exception.parse_error.101]"},
        {"nesting beyond the bound", with([](PackageParts& p) { p.config = std::string(300, '[') + std::string(300, ']'); }),
         config, "JSON nested deeper than 256 levels"},
        {"files map not JSON", with([](PackageParts& p) { p.filesMap = "[,]"; }), filesMap,
         "[json.exception.parse_error.101]"},
        {"files map an object", with([](PackageParts& p) { p.filesMap = "{}"; }),
         "ZopBlobLoader::readFiles: Invalid fileMapData", ""},
        {"payload one byte beyond the end",
         with([](PackageParts& p) {
             // Two bytes are stored where three are claimed. The inner message follows the "Failed
             // to get file content" prefix because errors within an entry are wrapped.
             p.filesMap = "[" + entry("u", "3") + "]";
             p.payloads = {bytesOf("ab")};
         }),
         entryFailure, "ZopBlobLoader::readFiles: Invalid blob size"},
        {"payloads that fit alone but not together",
         with([](PackageParts& p) {
             // Either size fits in the 5 stored bytes, but the second file would end at 6. The
             // check has to use the running offset and not the size alone.
             p.filesMap = "[" + entry("u", "3") + ", " + entry("v", "3") + "]";
             p.payloads = {bytesOf("abcde")};
         }),
         entryFailure, "ZopBlobLoader::readFiles: Invalid blob size"},
        {"size near 2^32 cannot reach past the end",
         with([](PackageParts& p) { p.filesMap = "[" + entry("u", "4294967295") + "]"; }), entryFailure,
         "ZopBlobLoader::readFiles: Invalid blob size"},
        {"size given as a string", with([](PackageParts& p) { p.filesMap = "[" + entry("u", "\"3\"") + "]"; }),
         entryFailure, "type must be number, but is string", true},
        {"negative size", with([](PackageParts& p) { p.filesMap = "[" + entry("u", "-1") + "]"; }), entryFailure,
         "ZopBlobLoader::readFiles: file size out of range: -1"},
        {"size above 32 bits", with([](PackageParts& p) { p.filesMap = "[" + entry("u", "4294967297") + "]"; }),
         entryFailure, "ZopBlobLoader::readFiles: file size out of range: 4294967297"},
        {"huge floating-point size", with([](PackageParts& p) { p.filesMap = "[" + entry("u", "1e300") + "]"; }),
         entryFailure, "ZopBlobLoader::readFiles: file size out of range: 1e+300"},
        {"entry without size", with([](PackageParts& p) { p.filesMap = R"([{"fileUid": "u"}])"; }), entryFailure,
         "key 'size' not found", true},
        {"entry without fileUid", with([](PackageParts& p) { p.filesMap = R"([{"size": 0}])"; }), entryFailure,
         "key 'fileUid' not found", true},
        {"entry that is no object", with([](PackageParts& p) { p.filesMap = "[5]"; }), entryFailure,
         "cannot use operator[] with a string argument with number", true},
        {"fileUid a number", with([](PackageParts& p) { p.filesMap = R"([{"size": 0, "fileUid": 7}])"; }), entryFailure,
         "type must be string, but is number", true},
        {"encrypted a string",
         with([](PackageParts& p) { p.filesMap = "[" + entry("u", "0", R"(, "encrypted": "yes")") + "]"; }),
         entryFailure, "type must be boolean, but is string", true},
        {"encrypted payload of 15 bytes",
         with([](PackageParts& p) {
             // The size matches the stored bytes, so the range check passes and the failure comes
             // from the cipher, which needs whole 16-byte blocks.
             p.filesMap = "[" + entry("u", "15", R"(, "encrypted": true)") + "]";
             p.payloads = {std::vector<uint8_t>(15, 1)};
         }),
         entryFailure, "CryptoAlgoOpenssl::decrypt: Failed to decrypt"},
        {"encrypted payload with wrong padding",
         with([zeroPadded](PackageParts& p) {
             // zeroPadded is captured by copy, so the row does not depend on the local variable.
             p.filesMap = "[" + entry("u", "16", R"(, "encrypted": true)") + "]";
             p.payloads = {zeroPadded};
         }),
         entryFailure, "CryptoAlgoOpenssl::decrypt: Failed to decrypt"},
        {"empty encrypted payload",
         with([](PackageParts& p) { p.filesMap = "[" + entry("u", "0", R"(, "encrypted": true)") + "]"; }),
         entryFailure, "Invalid input argument"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string message = failureOf(c.bytes());
        EXPECT_THAT(message, StartsWith(c.prefix));
        if (c.endsWith) {
            EXPECT_THAT(message, EndsWith(c.rest));
        } else if (c.rest.rfind("[json.exception", 0) == 0) {
            EXPECT_THAT(message, StartsWith(c.prefix + c.rest));
        } else {
            EXPECT_EQ(message, c.prefix + c.rest);
        }
    }
    // A valid first block whose plain text happens to end in 0x01 is accepted.
    PackageParts p;
    // The map gives the stored 16 bytes, while the fetched file has 15: the padding byte is gone.
    p.filesMap = "[" + entry("u", "16", R"(, "encrypted": true)") + "]";
    p.payloads = {validFirstBlock};
    const auto ok = buildPackage(p);
    ZopBlobLoader loader(ok.data(), ok.size(), true);
    EXPECT_EQ(*loader.getFileContent("u"), bytesOf("0123456789abcde"));
}

TEST(ZopBlobLoader, NullDataPointer) {
    // 100 bytes would be enough for a header, so here it is the null pointer that is refused, with
    // a std::logic_error.
    EXPECT_THROW(ZopBlobLoader(nullptr, 100, true), std::logic_error);
    try {
        // 10 is below the 52-byte minimum. The size message shows that the length is judged before
        // the pointer.
        ZopBlobLoader(nullptr, 10, true);
        FAIL();
    } catch (const RhuFileReadFailureException& e) {
        EXPECT_STREQ(e.what(), "ZopBlobLoader::readHeader: Invalid blob size");
    }
}

// Gives a test its own directory for package files and removes it afterwards.
class ZopBlobLoaderFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps simultaneous runs apart and the test name keeps tests of one run
        // apart, so none removes another's files.
        dir_ = std::filesystem::temp_directory_path() /
               ("zop_loader_test_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    // Runs after a failed assertion too, so a failing test leaves no directory behind.
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::wstring write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const auto path = dir_ / name;
        // The stream is a temporary, destroyed at the end of this statement, which flushes and
        // closes the file before a loader opens it. Binary mode keeps newline bytes unchanged on
        // every platform.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
        // The loader's file constructor takes a wide string, so the path is returned in that form.
        return path.wstring();
    }

    std::filesystem::path dir_;
};

TEST_F(ZopBlobLoaderFile, ReadsAPackageFile) {
    PackageParts p;
    p.filesMap = "[" + entry("u", "3") + "]";
    p.payloads = {bytesOf("abc")};
    const std::wstring path = write("model.zop", buildPackage(p));
    // Loading by path must give the same result as loading the bytes from memory.
    ZopBlobLoader loader(path, true);
    EXPECT_EQ(*loader.getFileContent("u"), bytesOf("abc"));
}

TEST_F(ZopBlobLoaderFile, RefusesMissingEmptyAndNonRegularFiles) {
    const std::string openFailure = "ZopBlobLoader::ZopBlobLoader: failed to open the zop file: ";
    // Nothing creates this file; the directory itself exists, so the name alone is what is
    // missing.
    const std::wstring missing = (dir_ / "absent.zop").wstring();
    try {
        ZopBlobLoader(missing, true);
        FAIL();
    } catch (const RhuFileReadFailureException& e) {
        EXPECT_EQ(e.what(), openFailure + (dir_ / "absent.zop").string());
    }
    try {
        // The directory exists but is no regular file, and it gets the same message as a missing
        // one, followed by its path.
        ZopBlobLoader(dir_.wstring(), true);
        FAIL();
    } catch (const RhuFileReadFailureException& e) {
        EXPECT_EQ(e.what(), openFailure + dir_.string());
    }
    try {
        // An empty file does open, so it passes the path checks and fails later, at the header
        // check that an empty buffer in memory also meets.
        ZopBlobLoader(write("empty.zop", {}), true);
        FAIL();
    } catch (const RhuFileReadFailureException& e) {
        EXPECT_STREQ(e.what(), "ZopBlobLoader::readHeader: Invalid blob size");
    }
}

TEST_F(ZopBlobLoaderFile, UnconvertiblePathGivesTheFilesystemError) {
    // The constructor takes a count and a character, so this is a path of one wide character.
    const std::wstring lone(1, static_cast<wchar_t>(0xD800));  // a lone surrogate has no UTF-8 form
    try {
        ZopBlobLoader(lone, true);
        FAIL();
    } catch (const std::filesystem::filesystem_error& e) {
        EXPECT_THAT(e.what(), HasSubstr("Cannot convert character sequence"));
    }
}

}  // namespace
}  // namespace NOLVO::ZopReader
