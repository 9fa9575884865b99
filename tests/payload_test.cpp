// The payload store: names, pieces, and extraction onto Wine's real file system.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "payloads/payload_errors.h"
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

// A pause as the caller spends it, added up in context.
void CountedPause(void* context, std::uint32_t milliseconds) {
    *static_cast<std::uint32_t*>(context) += milliseconds;
    ::Sleep(milliseconds);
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
        EXPECT_EQ(error.what(), "Unable to create file \"" + target + "\": " + SystemErrorText(ERROR_PATH_NOT_FOUND));
    }
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{}) << "nothing is created";
}

// The replace alone would say "access denied"; the error names the file in use instead.
TEST_F(Extraction, ATargetInUseGivesTheSharingViolationAndKeepsItsOldBytes) {
    struct Case {
        const char* what;
        bool running;        // a running program from the target file, or another process holding it
        const char* target;  // a running one is named outside the stop list, which other suites end
    };
    for (const Case& c : {Case{"held open", false, "unsetup.exe"}, Case{"a running program", true, "ayuda.exe"}}) {
        SetUp();
        std::vector<std::byte> old;
        if (!c.running) {
            old = BytesOf("old unsetup");
            WriteFileBytes(Target(c.target), old);
        }
        std::optional<testing::FileHolder> holder;
        if (c.running) {
            WriteFileBytes(Target("papel.txt"), {});
            holder.emplace(Target("papel.txt"), Target(c.target));
            old = ReadFileBytes(Target(c.target));
        } else {
            holder.emplace(Target(c.target));  // share mode 0
        }
        std::vector<std::byte> bytes = BytesOf("new unsetup, longer than the old one");
        PayloadRegistry registry;
        AddOnePiece(registry, "unsetup", bytes);
        std::uint32_t paused = 0;
        WriteOptions options{Links::Refuse, CountedPause, &paused};
        try {
            ExtractPayload(registry, "unsetup", Target(c.target), options);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const FileCreateError& error) {
            EXPECT_EQ(error.what(), "Unable to create file \"" + Target(c.target) + "\": " +
                                        SystemErrorText(ERROR_SHARING_VIOLATION))
                << c.what;
        }
        // Tried again, as for a scanner, but never past the bound.
        EXPECT_GT(paused, 0u) << c.what;
        EXPECT_LE(paused, 5000u) << c.what;
        holder.reset();
        EXPECT_EQ(ReadFileBytes(Target(c.target)), old) << c.what;
        std::vector<std::string> expected = {c.target};
        if (c.running) expected.push_back("papel.txt");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(FolderEntries(), expected) << c.what << ": no temporary file is left";
    }
}

// A virus scanner or a backup tool holds the old file for a moment (sharing read and
// write, not delete), or another program lets go of it soon: the write waits for it,
// serving the caller's pauses, and then replaces it.
TEST_F(Extraction, AnOldFileHeldForAMomentIsReplacedOnceItIsLetGo) {
    struct Case {
        const char* what;
        testing::Hold hold;
    };
    for (const Case& c : {Case{"a scanner", testing::kScannerHold}, Case{"a program", testing::Hold{0, 1500}}}) {
        SetUp();
        WriteFileBytes(Target("kolvara.exe"), BytesOf("old kolvara"));
        std::vector<std::byte> bytes = BytesOf("new kolvara");
        PayloadRegistry registry;
        AddOnePiece(registry, "kolvara", bytes);
        testing::FileHolder holder(Target("kolvara.exe"), "", c.hold);
        std::uint32_t paused = 0;
        WriteOptions options{Links::Refuse, CountedPause, &paused};
        EXPECT_NO_THROW(ExtractPayload(registry, "kolvara", Target("kolvara.exe"), options)) << c.what;
        EXPECT_EQ(ReadFileBytes(Target("kolvara.exe")), bytes) << c.what;
        EXPECT_GT(paused, 0u) << c.what << ": the waits go through the caller";
        EXPECT_EQ(FolderEntries(), std::vector<std::string>{"kolvara.exe"}) << c.what << ": no temporary file is left";
    }
}

// A scanner opens each new program file the moment its writer closes it, before the
// replace: the replace waits until the scanner lets go.
TEST_F(Extraction, ANewFileThatAScannerCatchesAsItIsClosedStillReplacesTheTarget) {
    std::vector<std::byte> bytes = BytesOf("new kolvara");
    PayloadRegistry registry;
    AddOnePiece(registry, "kolvara", bytes);
    wchar_t temporary[64];
    ::wsprintfW(temporary, L"kolvara.exe.%lx-0.nuevo", ::GetCurrentProcessId());
    bool caught = false;
    // The scanner wins the race nearly every time; a few tries make sure it did once.
    for (int attempt = 0; attempt < 10 && !caught; ++attempt) {
        WriteFileBytes(Target("kolvara.exe"), BytesOf("old kolvara"));
        testing::Scanner scanner(Target(WideToUtf8(temporary).c_str()), testing::kScannerHold.forMs);
        ASSERT_NO_THROW(ExtractPayload(registry, "kolvara", Target("kolvara.exe")));
        caught = scanner.Caught(1000);
        EXPECT_EQ(ReadFileBytes(Target("kolvara.exe")), bytes);
        EXPECT_EQ(FolderEntries(), std::vector<std::string>{"kolvara.exe"}) << "no temporary file is left";
    }
    EXPECT_TRUE(caught) << "the scanner never caught a new file, so nothing was shown";
}

// A leftover's name may be a second name of somebody else's file: its attributes are
// that file's too, and nothing of it is touched.
TEST_F(Extraction, ALeftoverNameThatIsAHardLinkToAnotherFileIsLeftAlone) {
    std::string outside = testing::FreshFolder("hard-link-outside") + "\\solo-lectura.txt";
    std::vector<std::byte> kept = BytesOf("somebody else's file");
    WriteFileBytes(outside, kept);
    ASSERT_TRUE(::SetFileAttributesW(Utf8ToWide(outside).c_str(), FILE_ATTRIBUTE_READONLY));
    const std::string leftover = Target("kolvara.exe.fffffff0-0.nuevo");  // no process has that id
    ASSERT_TRUE(::CreateHardLinkW(Utf8ToWide(leftover).c_str(), Utf8ToWide(outside).c_str(), nullptr));
    std::vector<std::byte> bytes = BytesOf("new kolvara");
    PayloadRegistry registry;
    AddOnePiece(registry, "kolvara", bytes);
    ExtractPayload(registry, "kolvara", Target("kolvara.exe"));
    EXPECT_EQ(ReadFileBytes(Target("kolvara.exe")), bytes);
    EXPECT_TRUE(::GetFileAttributesW(Utf8ToWide(outside).c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(ReadFileBytes(outside), kept);
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"kolvara.exe", "kolvara.exe.fffffff0-0.nuevo"}));
    ::SetFileAttributesW(Utf8ToWide(outside).c_str(), FILE_ATTRIBUTE_NORMAL);
}

// What a run killed in the middle of its writes leaves: its temporary files. Only the
// installer's own, of a run that has ended and that nobody holds, go before the write.
TEST_F(Extraction, LeftoversOfAKilledRunAreRemovedAndNothingElse) {
    std::vector<std::byte> bytes = BytesOf("new kolvara");
    PayloadRegistry registry;
    AddOnePiece(registry, "kolvara", bytes);
    wchar_t self[16];
    ::wsprintfW(self, L"%lx", ::GetCurrentProcessId());
    WriteFileBytes(Target("papel.txt"), {});
    testing::FileHolder alive(Target("papel.txt"));  // a process that is still running
    const std::string dead = "kolvara.exe.fffffff0";    // no process has that id
    auto leftover = [&](const std::string& name) { WriteFileBytes(Target(name.c_str()), BytesOf("half a program")); };
    leftover(dead + "-0.nuevo");
    leftover(dead + "-1.nuevo");
    ::SetFileAttributesW(Utf8ToWide(Target((dead + "-1.nuevo").c_str())).c_str(), FILE_ATTRIBUTE_READONLY);
    leftover(dead + "-2.nuevo");
    testing::FileHolder held(Target((dead + "-2.nuevo").c_str()));  // still held by another process
    leftover("kolvara.exe." + WideToUtf8(self) + "-5.nuevo");     // an earlier run with this process's id
    // Not the installer's own, or not beside this target, or of a run that may still be at work.
    wchar_t running[16];
    ::wsprintfW(running, L"%lx", alive.id());
    const std::vector<std::string> others = {"kolvara.exe.bak", "kolvara.exe.fffffff0-0.nuevo.txt",
                                             "kolvara.exe.xyz-0.nuevo", "refresher.exe.fffffff0-0.nuevo",
                                             "kolvara.exe.fffffff0.nuevo",
                                             "kolvara.exe." + WideToUtf8(running) + "-0.nuevo"};
    for (const std::string& name : others) leftover(name);

    ExtractPayload(registry, "kolvara", Target("kolvara.exe"));
    EXPECT_EQ(ReadFileBytes(Target("kolvara.exe")), bytes);
    std::vector<std::string> expected = others;
    expected.push_back(dead + "-2.nuevo");
    expected.push_back("kolvara.exe");
    expected.push_back("papel.txt");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FolderEntries(), expected);
    held.Release();
}

// Every temporary name in use: the error names the one in the way, not the target.
TEST_F(Extraction, WithNoTemporaryNameLeftTheErrorNamesThePathInTheWay) {
    std::vector<std::byte> old = BytesOf("old kolvara");
    WriteFileBytes(Target("kolvara.exe"), old);
    std::string last;
    for (int i = 0; i < 100; ++i) {
        wchar_t name[64];
        ::wsprintfW(name, L"kolvara.exe.%lx-%x.nuevo", ::GetCurrentProcessId(), i);
        last = Target(WideToUtf8(name).c_str());
        ASSERT_TRUE(::CreateDirectoryW(Utf8ToWide(last).c_str(), nullptr));  // folders: never removed as leftovers
    }
    PayloadRegistry registry;
    std::vector<std::byte> bytes = BytesOf("new kolvara");
    AddOnePiece(registry, "kolvara", bytes);
    try {
        ExtractPayload(registry, "kolvara", Target("kolvara.exe"));
        FAIL() << "no error";
    } catch (const FileCreateError& error) {
        EXPECT_EQ(error.what(), "Unable to create file \"" + last + "\": " + SystemErrorText(ERROR_FILE_EXISTS));
    }
    EXPECT_EQ(ReadFileBytes(Target("kolvara.exe")), old);
}

// Made from the Linux side: write/Kolvara/Tools is a link to write-outside.
TEST_F(Extraction, NeverWritesThroughALinkOutOfTheTree) {
    const std::string outside = "C:\\kolvara-links\\write-outside";
    ASSERT_EQ(testing::ListFolder(outside), std::vector<std::string>{"keep.txt"}) << "the fixture is missing";
    std::vector<std::byte> keep = ReadFileBytes(outside + "\\keep.txt");
    PayloadRegistry registry;
    std::vector<std::byte> bytes = BytesOf("hushbox");
    AddOnePiece(registry, "hushbox", bytes);
    const std::string target = "C:\\kolvara-links\\write\\Kolvara\\Tools\\hushbox.exe";
    try {
        ExtractPayload(registry, "hushbox", target);
        FAIL() << "no error";
    } catch (const FileCreateError& error) {
        EXPECT_EQ(error.what(), "Unable to create file \"" + target + "\": " + SystemErrorText(ERROR_CANT_ACCESS_FILE));
    }
    EXPECT_EQ(testing::ListFolder(outside), std::vector<std::string>{"keep.txt"});
    EXPECT_EQ(ReadFileBytes(outside + "\\keep.txt"), keep);
}

TEST(ExtractionOnAFullDisk, StopsWithAWriteErrorAndKeepsTheOldFile) {
    const std::string disk = testing::SmallDiskFolder();
    ULARGE_INTEGER total{};
    if (!::GetDiskFreeSpaceExW(Utf8ToWide(disk).c_str(), nullptr, &total, nullptr) ||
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
    ::DeleteFileW(Utf8ToWide(target).c_str());
}

}  // namespace
}  // namespace kolvara

int main(int argc, char** argv) {
    if (int held = kolvara::testing::HoldFileIfAsked(argc, argv); held >= 0) return held;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
