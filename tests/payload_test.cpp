// The payload store: names, pieces, and extraction onto Wine's real file system.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/install_error.h"
#include "payloads/payload_registry.h"
#include "system/text.h"
#include "test_files.h"

namespace kolvara {
namespace {

using namespace std::string_literals;

using testing::ReadFileBytes;
using testing::WriteFileBytes;

std::vector<std::byte> BytesOf(std::string_view text) {
    std::vector<std::byte> bytes(text.size());
    std::transform(text.begin(), text.end(), bytes.begin(), [](char c) { return std::byte(c); });
    return bytes;
}

void AddOnePiece(PayloadRegistry& registry, std::string_view name, const std::vector<std::byte>& bytes) {
    Bytes piece(bytes);
    registry.AddPayload(name, "exe", std::span<const Bytes>(&piece, 1));
}

TEST(PayloadRegistry, OnePieceIsReferredToWhereItLies) {
    std::vector<std::byte> bytes = BytesOf("MZ\0\0program"s);
    PayloadRegistry registry;
    AddOnePiece(registry, "kolvara", bytes);
    const PayloadRecord* record = registry.FindPayload("kolvara");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Value.data(), bytes.data()) << "registration must not copy";
    EXPECT_EQ(record->Value.size(), bytes.size());
    EXPECT_EQ(record->ValueType, "EXE");
}

TEST(PayloadRegistry, SeveralPiecesAreJoinedInOrderSkippingEmptyOnes) {
    std::vector<std::byte> a = BytesOf("MZ\0"s), empty, b = BytesOf("\0tail"s);
    const Bytes pieces[] = {a, empty, b};
    PayloadRegistry registry;
    registry.AddPayload("unsetup", "e\xE9x", pieces);
    const PayloadRecord* record = registry.FindPayload("unsetup");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(std::vector<std::byte>(record->Value.begin(), record->Value.end()), BytesOf("MZ\0\0tail"s));
    EXPECT_EQ(record->ValueType, "E\xE9X") << "only ASCII letters are upper-cased";
}

TEST(PayloadRegistry, AnEntryWithNoPiecesIsNotAdded) {
    PayloadRegistry registry;
    registry.AddPayload("hushbox", "EXE", {});
    EXPECT_EQ(registry.size(), 0u);
    EXPECT_EQ(registry.FindPayload("hushbox"), nullptr);
}

TEST(PayloadRegistry, NamesMatchWithOnlyAsciiLettersFolded) {
    std::vector<std::byte> bytes = BytesOf("x");
    PayloadRegistry registry;
    AddOnePiece(registry, "kolvara", bytes);
    AddOnePiece(registry, "kol-vara", bytes);
    AddOnePiece(registry, "k\xE9vara", bytes);
    struct Case {
        const char* lookup;
        const char* finds;  // nullptr: not found
    };
    const Case cases[] = {
        {"kolvara", "kolvara"}, {"KOLVARA", "kolvara"}, {"KolVarA", "kolvara"},
        {"kol_vara", nullptr},    // a byte that is no letter must match exactly
        {"k\xC9vara", nullptr},   // letters above 127 are not folded
        {"K\xE9VARA", "k\xE9vara"},
        {"kolvar", nullptr},      // lengths must agree
        {"kolvara ", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const PayloadRecord* record = registry.FindPayload(c.lookup);
        if (c.finds) {
            ASSERT_NE(record, nullptr) << c.lookup;
            EXPECT_EQ(record->Name, c.finds) << c.lookup;
        } else {
            EXPECT_EQ(record, nullptr) << c.lookup;
        }
    }
}

class Extraction : public ::testing::Test {
protected:
    void SetUp() override { folder_ = testing::FreshFolder("payloads"); }
    std::string Target(const char* name) const { return folder_ + "\\" + name; }
    std::vector<std::string> FolderEntries() const { return testing::ListFolder(folder_); }

    std::string folder_;
};

TEST_F(Extraction, WritesEveryPayloadByteForByte) {
    // A program file with NUL bytes and a block after its last section, and an empty one.
    std::string program = "MZ\x90\0\x03\0\0\0"s + std::string(4096, '\0') + "PE\0\0"s;
    for (int i = 0; i < 5000; ++i) program += static_cast<char>(i * 7);
    program += std::string("\x04\0\0\0strtab\0names\0"s);  // 19 bytes behind the sections
    std::vector<std::byte> bytes = BytesOf(program), empty;
    std::vector<std::byte> a = BytesOf("\0"s), b;
    const Bytes allEmpty[] = {b, b};
    PayloadRegistry registry;
    AddOnePiece(registry, "kolvara", bytes);
    registry.AddPayload("hushbox", "EXE", allEmpty);
    AddOnePiece(registry, "zero", a);

    ExtractPayload(registry, "kolvara", Target("kolvara.exe"));
    ExtractPayload(registry, "hushbox", Target("hushbox.exe"));
    ExtractPayload(registry, "ZERO", Target("zero.bin"));
    EXPECT_EQ(ReadFileBytes(Target("kolvara.exe")), bytes);
    EXPECT_EQ(ReadFileBytes(Target("hushbox.exe")), empty);
    EXPECT_EQ(ReadFileBytes(Target("zero.bin")), a);
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"hushbox.exe", "kolvara.exe", "zero.bin"}))
        << "no temporary file is left";
}

TEST_F(Extraction, ALongerTargetIsCutToThePayloadSize) {
    WriteFileBytes(Target("refresher.exe"), BytesOf(std::string(100000, 'o')));
    std::vector<std::byte> bytes = BytesOf("new program");
    PayloadRegistry registry;
    AddOnePiece(registry, "refresher", bytes);
    ExtractPayload(registry, "refresher", Target("refresher.exe"));
    EXPECT_EQ(ReadFileBytes(Target("refresher.exe")), bytes);
}

TEST_F(Extraction, AMissingPayloadNamesItselfAndLeavesTheTarget) {
    std::vector<std::byte> old = BytesOf("old program");
    WriteFileBytes(Target("unsetup.exe"), old);
    PayloadRegistry registry;
    try {
        ExtractPayload(registry, "unsetup", Target("unsetup.exe"));
        FAIL() << "no error";
    } catch (const ResourceNotFoundError& error) {
        EXPECT_STREQ(error.what(), "Resource \"unsetup\" not found");
    }
    EXPECT_EQ(ReadFileBytes(Target("unsetup.exe")), old);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"unsetup.exe"});
}

TEST_F(Extraction, AMissingFolderGivesTheCreationErrorWithTheFullPath) {
    std::vector<std::byte> bytes = BytesOf("program");
    PayloadRegistry registry;
    AddOnePiece(registry, "hushbox", bytes);
    std::string target = folder_ + "\\Tools\\hushbox.exe";
    try {
        ExtractPayload(registry, "hushbox", target);
        FAIL() << "no error";
    } catch (const FileCreateError& error) {
        std::string prefix = "Unable to create file \"" + target + "\": ";
        std::string message = error.what();
        ASSERT_EQ(message.substr(0, prefix.size()), prefix);
        EXPECT_EQ(message.substr(prefix.size()), SystemErrorText(ERROR_PATH_NOT_FOUND));
    }
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{}) << "nothing is created";
}

TEST_F(Extraction, ATargetHeldOpenByAnotherProgramKeepsItsOldBytes) {
    std::vector<std::byte> old = BytesOf("old unsetup");
    WriteFileBytes(Target("unsetup.exe"), old);
    testing::FileHolder holder(Target("unsetup.exe"));  // another process, share mode 0
    std::vector<std::byte> bytes = BytesOf("new unsetup, longer than the old one");
    PayloadRegistry registry;
    AddOnePiece(registry, "unsetup", bytes);
    try {
        ExtractPayload(registry, "unsetup", Target("unsetup.exe"));
        FAIL() << "no error";
    } catch (const FileCreateError& error) {
        std::string prefix = "Unable to create file \"" + Target("unsetup.exe") + "\": ";
        EXPECT_EQ(std::string(error.what()).substr(0, prefix.size()), prefix) << error.what();
    }
    holder.Release();
    EXPECT_EQ(ReadFileBytes(Target("unsetup.exe")), old);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"unsetup.exe"}) << "no temporary file is left";
}

TEST(ExtractionOnAFullDisk, StopsWithAWriteErrorAndKeepsTheOldFile) {
    const std::string disk = testing::SmallDiskFolder();
    ULARGE_INTEGER total{};
    if (!::GetDiskFreeSpaceExW(AnsiToWide(disk).c_str(), nullptr, &total, nullptr) ||
        total.QuadPart > 16u * 1024 * 1024)
        GTEST_SKIP() << "no small disk is mounted at " << disk << " (mounting is not allowed on this machine)";
    std::string target = disk + "\\kolvara.exe";
    std::vector<std::byte> old = BytesOf("old kolvara");
    WriteFileBytes(target, old);
    std::vector<std::byte> bytes(3 * 1024 * 1024, std::byte{0x5A});
    PayloadRegistry registry;
    AddOnePiece(registry, "kolvara", bytes);
    try {
        ExtractPayload(registry, "kolvara", target);
        FAIL() << "no error";
    } catch (const StreamWriteError& error) {
        EXPECT_STREQ(error.what(), "Stream write error");
    }
    EXPECT_EQ(ReadFileBytes(target), old);
    EXPECT_EQ(testing::ListFolder(disk), std::vector<std::string>{"kolvara.exe"}) << "no temporary file is left";
    ::DeleteFileW(AnsiToWide(target).c_str());
}

}  // namespace
}  // namespace kolvara

int main(int argc, char** argv) {
    if (int held = kolvara::testing::HoldFileIfAsked(argc, argv); held >= 0) return held;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
