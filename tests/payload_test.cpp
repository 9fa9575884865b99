// The payload store: names, pieces, and extraction onto Wine's real file system.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "payloads/payload_errors.h"
#include "payloads/payload_registry.h"
#include "system/leftovers.h"
#include "system/text.h"
#include "machine.h"
#include "test_files.h"

namespace kolvara {

using namespace kolvara::system;
using namespace kolvara::payloads;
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
        {"kolvara", "kolvara"},     {"KOLVARA", "kolvara"},
        {"KolVarA", "kolvara"},     {"kol_vara", nullptr},  // a byte that is no letter must match exactly
        {"k\xC9vara", nullptr},                             // letters above 127 are not folded
        {"K\xE9VARA", "k\xE9vara"}, {"kolvar", nullptr},    // lengths must agree
        {"kolvara ", nullptr},      {"", nullptr},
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

// The system's own moves, with every pause added up, and a failure played before a
// move where a test says so (play returns the error, or ERROR_SUCCESS to let it happen).
// Every move, link and flush is written down, in order; a hook runs before each.
class RecordingMoves : public FileMoves {
public:
    std::uint32_t paused = 0;
    std::function<DWORD(const std::wstring& from, const std::wstring& to)> play;
    DWORD linkError = ERROR_SUCCESS;  // a volume without hard links says so
    std::function<void()> beforeEach;
    struct Event {
        enum Kind { Move, Link, Flush } kind;
        std::wstring from, to;  // Flush: the file in from
        DWORD flags = 0;
    };
    std::vector<Event> events;

    void Pause(std::uint32_t milliseconds) override {
        paused += milliseconds;
        ::Sleep(milliseconds);
    }
    DWORD Move(const std::wstring& from, const std::wstring& to, DWORD flags) override {
        if (beforeEach) beforeEach();
        events.push_back({Event::Move, from, to, flags});
        if (play)
            if (DWORD error = play(from, to)) return error;
        return FileMoves::Move(from, to, flags);
    }
    DWORD Link(const std::wstring& existing, const std::wstring& name) override {
        if (beforeEach) beforeEach();
        events.push_back({Event::Link, existing, name});
        return linkError ? linkError : FileMoves::Link(existing, name);
    }
    DWORD Flush(HANDLE file, const std::wstring& path) override {
        events.push_back({Event::Flush, path, {}});
        return FileMoves::Flush(file, path);
    }
};

// One program file written as a change of its own.
void ExtractPayload(const PayloadRegistry& registry, std::string_view resourceName, std::string_view targetPath,
                    const WriteOptions& options = {}) {
    const PayloadTarget target{resourceName, targetPath};
    ExtractPayloads(registry, std::span<const PayloadTarget>(&target, 1), options);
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

// Something removes the new file between its flush and its rename: the error names the
// new file that went missing, not the target, which is still there and as it was.
TEST_F(Extraction, ANewFileRemovedBeforeItsRenameIsNamedAsSuch) {
    std::vector<std::byte> old = BytesOf("old kolvara");
    WriteFileBytes(Target("kolvara.exe"), old);
    PayloadRegistry registry;
    AddOnePiece(registry, "kolvara", BytesOf("new kolvara"));
    RecordingMoves moves;
    moves.play = [&](const std::wstring& from, const std::wstring& to) -> DWORD {
        if (to == Utf8ToWide(Target("kolvara.exe")) && from.ends_with(L".nuevo")) ::DeleteFileW(from.c_str());
        return ERROR_SUCCESS;
    };
    wchar_t temporary[64];
    ::wsprintfW(temporary, L"kolvara.exe.%lx-0.nuevo", ::GetCurrentProcessId());
    try {
        ExtractPayload(registry, "kolvara", Target("kolvara.exe"), WriteOptions{Links::Refuse, &moves});
        FAIL() << "no error";
    } catch (const FileCreateError& error) {
        EXPECT_EQ(error.what(), "Unable to create file \"" + Target("kolvara.exe") + "\": its new file \"" +
                                    Target(WideToUtf8(temporary).c_str()) +
                                    "\" went missing: " + SystemErrorText(ERROR_FILE_NOT_FOUND));
    }
    EXPECT_EQ(ReadFileBytes(Target("kolvara.exe")), old);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"kolvara.exe"});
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
        RecordingMoves moves;
        WriteOptions options{Links::Refuse, &moves};
        try {
            ExtractPayload(registry, "unsetup", Target(c.target), options);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const FileCreateError& error) {
            EXPECT_EQ(error.what(),
                      "Unable to create file \"" + Target(c.target) + "\": " + SystemErrorText(ERROR_SHARING_VIOLATION))
                << c.what;
        }
        // Tried again, as for a scanner, but never past the bound.
        EXPECT_GT(moves.paused, 0u) << c.what;
        EXPECT_LE(moves.paused, 5000u) << c.what;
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
        RecordingMoves moves;
        WriteOptions options{Links::Refuse, &moves};
        EXPECT_NO_THROW(ExtractPayload(registry, "kolvara", Target("kolvara.exe"), options)) << c.what;
        EXPECT_EQ(ReadFileBytes(Target("kolvara.exe")), bytes) << c.what;
        EXPECT_GT(moves.paused, 0u) << c.what << ": the waits go through the caller";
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

// ---- What may pass by itself -----------------------------------------------------------

TEST(Patience, OnlyWhatMayPassByItselfIsWaitedFor) {
    constexpr DWORD kFile = FILE_ATTRIBUTE_ARCHIVE, kAbsent = INVALID_FILE_ATTRIBUTES;
    struct Case {
        DWORD error, attributes;
        bool waits;
    };
    const Case cases[] = {
        {ERROR_SHARING_VIOLATION, kFile, true},    // a scanner or a backup tool holds it
        {ERROR_SHARING_VIOLATION, kAbsent, true},  // the new file beside it is held
        {ERROR_LOCK_VIOLATION, kFile, true},
        {ERROR_ACCESS_DENIED, kFile, true},  // Windows' word for a replace onto a held file
        {ERROR_ACCESS_DENIED, kFile | FILE_ATTRIBUTE_HIDDEN, true},
        {ERROR_ACCESS_DENIED, FILE_ATTRIBUTE_READONLY, false},
        {ERROR_ACCESS_DENIED, FILE_ATTRIBUTE_DIRECTORY, false},
        {ERROR_ACCESS_DENIED, kAbsent, false},
        {ERROR_PATH_NOT_FOUND, kFile, false},
        {ERROR_DISK_FULL, kFile, false},
        {ERROR_WRITE_PROTECT, kFile, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MayPassByItself(c.error, c.attributes), c.waits) << c.error << " " << std::hex << c.attributes;
}

// Windows refuses a replace onto a file that another process holds with access denied
// (Wine says sharing violation): played here, it is waited for, and the file goes in.
TEST_F(Extraction, AnAccessDeniedOnAHeldFileIsWaitedForAndTheFileStillGoesIn) {
    WriteFileBytes(Target("kolvara.exe"), BytesOf("old kolvara"));
    std::vector<std::byte> bytes = BytesOf("new kolvara");
    PayloadRegistry registry;
    AddOnePiece(registry, "kolvara", bytes);
    RecordingMoves moves;
    int refused = 0;
    moves.play = [&](const std::wstring&, const std::wstring&) -> DWORD {
        return refused < 3 ? (++refused, ERROR_ACCESS_DENIED) : ERROR_SUCCESS;
    };
    EXPECT_NO_THROW(ExtractPayload(registry, "kolvara", Target("kolvara.exe"), WriteOptions{Links::Refuse, &moves}));
    EXPECT_EQ(ReadFileBytes(Target("kolvara.exe")), bytes);
    EXPECT_GT(moves.paused, 0u) << "the refusal was not waited out";
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"kolvara.exe"});
}

// A folder where the program file should be never becomes a file by waiting: its error
// comes at once.
TEST_F(Extraction, AFolderWhereTheFileShouldBeFailsAtOnce) {
    ASSERT_TRUE(::CreateDirectoryW(Utf8ToWide(Target("kolvara.exe")).c_str(), nullptr));
    PayloadRegistry registry;
    std::vector<std::byte> bytes = BytesOf("new kolvara");
    AddOnePiece(registry, "kolvara", bytes);
    RecordingMoves moves;
    try {
        ExtractPayload(registry, "kolvara", Target("kolvara.exe"), WriteOptions{Links::Refuse, &moves});
        FAIL() << "no error";
    } catch (const FileCreateError& error) {
        EXPECT_EQ(error.what(),
                  "Unable to create file \"" + Target("kolvara.exe") + "\": " + SystemErrorText(ERROR_ACCESS_DENIED));
    }
    EXPECT_EQ(moves.paused, 0u) << "a folder was waited for";
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"kolvara.exe"});
}

// A scanner catches the new file as it is closed, and the replace then fails for a
// reason that does not pass: the new file is still removed, once the scanner lets go.
TEST_F(Extraction, AFailedReplaceRemovesItsNewFileOnceAScannerLetsGoOfIt) {
    std::vector<std::byte> bytes = BytesOf("new kolvara");
    PayloadRegistry registry;
    AddOnePiece(registry, "kolvara", bytes);
    wchar_t temporary[64];
    ::wsprintfW(temporary, L"kolvara.exe.%lx-0.nuevo", ::GetCurrentProcessId());
    RecordingMoves moves;
    moves.play = [](const std::wstring& from, const std::wstring&) -> DWORD {
        return from.ends_with(L".nuevo") ? ERROR_WRITE_PROTECT : ERROR_SUCCESS;
    };
    bool caught = false;
    // The scanner wins the race nearly every time; a few tries make sure it did once.
    for (int attempt = 0; attempt < 10 && !caught; ++attempt) {
        SetUp();
        testing::Scanner scanner(Target(WideToUtf8(temporary).c_str()), testing::kScannerHold.forMs);
        EXPECT_THROW(ExtractPayload(registry, "kolvara", Target("kolvara.exe"), WriteOptions{Links::Refuse, &moves}),
                     FileCreateError);
        caught = scanner.Caught(1000);
        EXPECT_EQ(FolderEntries(), std::vector<std::string>{}) << "the new file is left";
    }
    EXPECT_TRUE(caught) << "the scanner never caught a new file, so nothing was shown";
}

// ---- One change of several files -------------------------------------------------------

// The four program files of an earlier install, in a folder of the test's own.
class Change : public Extraction {
protected:
    static constexpr const char* kNames[] = {"kolvara", "refresher", "unsetup", "hushbox"};
    void SetUp() override {
        Extraction::SetUp();
        registry_ = PayloadRegistry();  // a record refers to the bytes where they lie
        for (int i = 0; i < 4; ++i) {
            old_[i] = BytesOf(std::string("old ") + kNames[i]);
            new_[i] = BytesOf(std::string("new ") + kNames[i] + ", a little longer");
            paths_[i] = Target((std::string(kNames[i]) + ".exe").c_str());
            WriteFileBytes(paths_[i], old_[i]);
            AddOnePiece(registry_, kNames[i], new_[i]);
            targets_[i] = {kNames[i], paths_[i]};
        }
    }
    // Every target holds the expected bytes, and nothing else is there.
    ::testing::AssertionResult Holds(const std::array<std::vector<std::byte>, 4>& expected) const {
        for (int i = 0; i < 4; ++i)
            if (ReadFileBytes(paths_[i]) != expected[i])
                return ::testing::AssertionFailure() << paths_[i] << " is not as expected";
        std::vector<std::string> names = {"hushbox.exe", "kolvara.exe", "refresher.exe", "unsetup.exe"};
        if (FolderEntries() != names) {
            auto failure = ::testing::AssertionFailure() << "the folder holds more:";
            for (const std::string& name : FolderEntries()) failure << " " << name;
            return failure;
        }
        return ::testing::AssertionSuccess();
    }
    void Extract(FileMoves* moves = nullptr, std::span<const std::wstring> kept = {}) {
        ExtractPayloads(registry_, targets_, WriteOptions{Links::Refuse, moves, kept});
    }

    PayloadRegistry registry_;
    std::array<std::vector<std::byte>, 4> old_, new_;
    std::array<std::string, 4> paths_;
    std::array<PayloadTarget, 4> targets_;
};

TEST_F(Change, AllFilesGoInAndNoOldOneStaysBeside) {
    Extract();
    EXPECT_TRUE(Holds(new_));
}

// A target that holds the release's bytes already, as a file of its own, is left as it
// is: the same file, nothing written, moved, linked or flushed for it, nor waited for
// where a running program reads it. Any difference, to the last byte, or a file shared
// with a name elsewhere, is written as any other: the name gets a file of its own.
TEST_F(Change, FilesThatHoldTheReleaseAlreadyAreLeftAsTheyAre) {
    enum Twist { None, LastByte, RunningReader, SharedOutside };
    struct Case {
        const char* name;
        std::array<bool, 4> left;  // which targets hold the new bytes already, and so stay
        Twist twist = None;
    };
    const std::string outside = testing::FreshFolder("outside") + "\\unsetup.exe";
    for (const Case& c : {
             Case{"all four the release's", {true, true, true, true}},
             Case{"only kolvara differs", {false, true, true, true}},
             Case{"kolvara differs in its last byte only", {false, true, true, true}, LastByte},
             Case{"refresher read by a running program", {true, true, true, true}, RunningReader},
             Case{"unsetup shared with a name elsewhere", {true, true, false, true}, SharedOutside},
         }) {
        for (int i = 0; i < 4; ++i) WriteFileBytes(paths_[i], c.left[i] ? new_[i] : old_[i]);
        bool shared = c.twist == SharedOutside;
        if (c.twist == LastByte) {
            std::vector<std::byte> almost = new_[0];
            almost.back() ^= std::byte{1};
            WriteFileBytes(paths_[0], almost);
        }
        if (shared) {
            WriteFileBytes(paths_[2], new_[2]);
            ::DeleteFileW(Utf8ToWide(outside).c_str());
            ASSERT_TRUE(::CreateHardLinkW(Utf8ToWide(outside).c_str(), Utf8ToWide(paths_[2]).c_str(), nullptr));
        }
        std::optional<testing::FileHolder> reader;
        if (c.twist == RunningReader)
            reader.emplace(paths_[1], "", testing::Hold{FILE_SHARE_READ, INFINITE, false, true});
        std::array<std::uint64_t, 4> before{};
        for (int i = 0; i < 4; ++i) before[i] = testing::FileId(paths_[i]);
        std::uint64_t outsideBefore = shared ? testing::FileId(outside) : 0;
        RecordingMoves moves;
        ASSERT_NO_THROW(Extract(&moves)) << c.name;
        reader.reset();
        EXPECT_TRUE(Holds(new_)) << c.name;
        EXPECT_EQ(moves.paused, 0u) << c.name << ": waited";
        for (int i = 0; i < 4; ++i) {
            bool left = c.left[i];
            EXPECT_EQ(testing::FileId(paths_[i]) == before[i], left) << c.name << ": " << paths_[i];
            const std::wstring target = Utf8ToWide(paths_[i]);
            bool touched = std::any_of(moves.events.begin(), moves.events.end(), [&](const auto& e) {
                return e.from.starts_with(target) || e.to.starts_with(target);
            });
            EXPECT_EQ(touched, !left) << c.name << ": " << paths_[i];
        }
        if (shared) {
            EXPECT_EQ(testing::FileId(outside), outsideBefore) << "the outside name lost its file";
            EXPECT_NE(testing::FileId(paths_[2]), outsideBefore) << "unsetup.exe still shares its file";
            EXPECT_EQ(ReadFileBytes(outside), new_[2]);
        }
    }
}

// A change that leaves some files and replaces others is still one: a replace that fails
// after another went in puts the old files back, and the files left were never touched.
TEST_F(Change, AFailedChangeOfSomeFilesLeavesTheOthersAsTheyWere) {
    for (int i : {0, 3}) WriteFileBytes(paths_[i], new_[i]);
    std::array<std::uint64_t, 4> before{};
    for (int i = 0; i < 4; ++i) before[i] = testing::FileId(paths_[i]);
    RecordingMoves moves;
    const std::wstring refused = Utf8ToWide(paths_[2]);
    moves.play = [&](const std::wstring&, const std::wstring& to) -> DWORD {
        return to == refused ? ERROR_WRITE_PROTECT : ERROR_SUCCESS;
    };
    EXPECT_THROW(Extract(&moves), FileCreateError);
    EXPECT_TRUE(Holds({new_[0], old_[1], old_[2], new_[3]}));
    EXPECT_EQ(testing::FileId(paths_[0]), before[0]);
    EXPECT_EQ(testing::FileId(paths_[3]), before[3]);
}

// The third or the fourth file held past the bound: the check of every target comes
// before anything is written, so every file is its old self.
TEST_F(Change, AHeldTargetLeavesEveryFileItsOldSelf) {
    for (int held : {3, 2}) {
        SetUp();
        std::optional<testing::FileHolder> holder(std::in_place, paths_[held]);
        RecordingMoves moves;
        try {
            Extract(&moves);
            ADD_FAILURE() << "no error";
        } catch (const FileCreateError& error) {
            EXPECT_EQ(error.what(),
                      "Unable to create file \"" + paths_[held] + "\": " + SystemErrorText(ERROR_SHARING_VIOLATION));
        }
        holder.reset();
        EXPECT_TRUE(Holds(old_)) << "file " << held << " held";
    }
}

// A file that becomes held after its check, once others are in place (played here,
// since Wine's timing cannot be steered there): those get their old selves back.
TEST_F(Change, AReplaceThatFailsAfterOthersWentInPutsTheOldFilesBack) {
    for (int failing : {2, 3}) {
        SetUp();
        RecordingMoves moves;
        const std::wstring target = Utf8ToWide(paths_[failing]);
        moves.play = [&](const std::wstring& from, const std::wstring& to) -> DWORD {
            return to == target && from.ends_with(L".nuevo") ? ERROR_WRITE_PROTECT : ERROR_SUCCESS;
        };
        try {
            Extract(&moves);
            ADD_FAILURE() << "no error";
        } catch (const FileCreateError& error) {
            EXPECT_EQ(error.what(),
                      "Unable to create file \"" + paths_[failing] + "\": " + SystemErrorText(ERROR_WRITE_PROTECT));
        }
        EXPECT_TRUE(Holds(old_)) << "file " << failing << " failed";
    }
}

// The fresh install's folder has no old files: after a failure no new one is left,
// not half a set.
TEST_F(Change, AFailureInAnEmptyFolderLeavesNoNewFile) {
    for (const std::string& path : paths_) ::DeleteFileW(Utf8ToWide(path).c_str());
    RecordingMoves moves;
    const std::wstring target = Utf8ToWide(paths_[3]);
    moves.play = [&](const std::wstring&, const std::wstring& to) -> DWORD {
        return to == target ? ERROR_WRITE_PROTECT : ERROR_SUCCESS;
    };
    EXPECT_THROW(Extract(&moves), FileCreateError);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{});
}

// What a run killed between two replaces leaves: two files new, their old selves in
// backups, the other two new files beside their old targets. The next run puts all four
// in place and removes what the ended run left.
TEST_F(Change, AfterARunKilledBetweenTwoReplacesTheNextOnePutsAllInPlaceAndLeavesNoBackup) {
    const std::string dead = ".fffffff0-0";  // no process has that id
    for (int i = 0; i < 4; ++i) {
        if (i < 2) {
            ::MoveFileW(Utf8ToWide(paths_[i]).c_str(), Utf8ToWide(paths_[i] + dead + ".viejo").c_str());
            WriteFileBytes(paths_[i], new_[i]);
        } else {
            WriteFileBytes(paths_[i] + dead + ".nuevo", new_[i]);
        }
    }
    std::vector<std::wstring> kept = RecoverEndedRuns(targets_);
    Extract(nullptr, kept);
    EXPECT_TRUE(Holds(new_));
}

// Whatever the volume, every name holds a whole file, old or new, before each move and
// link of the change, also on its way back after a failure; every new file and every
// copy of an old one is on the disk before a name points at it, and every move is
// written through. Where the volume has no hard links (FAT32), the old files are kept
// as copies.
TEST_F(Change, EveryNameHoldsAWholeFileAtEveryStepAndEveryStepIsOnTheDisk) {
    struct Case {
        const char* name;
        DWORD linkError;  // ERROR_SUCCESS: hard links
        int failing;      // the file whose replace fails, or -1
    };
    const Case cases[] = {{"hard links", ERROR_SUCCESS, -1},
                          {"hard links, a failure", ERROR_SUCCESS, 3},
                          {"FAT32", ERROR_INVALID_FUNCTION, -1},
                          {"FAT32, a failure", ERROR_INVALID_FUNCTION, 2}};
    for (const Case& c : cases) {
        SetUp();
        RecordingMoves moves;
        moves.linkError = c.linkError;
        int steps = 0;
        moves.beforeEach = [&] {
            ++steps;
            for (int i = 0; i < 4; ++i) {
                std::vector<std::byte> now = ReadFileBytes(paths_[i]);
                EXPECT_TRUE(now == old_[i] || now == new_[i]) << c.name << ": " << paths_[i] << " at step " << steps;
            }
        };
        if (c.failing >= 0) {
            const std::wstring target = Utf8ToWide(paths_[c.failing]);
            moves.play = [&](const std::wstring& from, const std::wstring& to) -> DWORD {
                return to == target && from.ends_with(L".nuevo") ? ERROR_WRITE_PROTECT : ERROR_SUCCESS;
            };
            EXPECT_THROW(Extract(&moves), FileCreateError) << c.name;
            EXPECT_TRUE(Holds(old_)) << c.name;
        } else {
            Extract(&moves);
            EXPECT_TRUE(Holds(new_)) << c.name;
        }
        // A second name of an old file is on the disk as that file is.
        std::set<std::wstring> flushed;
        int links = 0, copies = 0;
        for (const RecordingMoves::Event& e : moves.events) {
            if (e.kind == RecordingMoves::Event::Flush) flushed.insert(e.from), copies += e.from.ends_with(L".viejo");
            if (e.kind == RecordingMoves::Event::Link) ++links;
            if (e.kind == RecordingMoves::Event::Link && !c.linkError) flushed.insert(e.to);
            if (e.kind != RecordingMoves::Event::Move) continue;
            EXPECT_TRUE(e.flags & MOVEFILE_WRITE_THROUGH) << c.name << ": " << WideToUtf8(e.from);
            EXPECT_TRUE(flushed.contains(e.from)) << c.name << ": " << WideToUtf8(e.from) << " moved unflushed";
            for (const std::string& path : paths_)
                EXPECT_NE(e.from, Utf8ToWide(path)) << c.name << ": a program file's name was left empty";
        }
        EXPECT_EQ(links, 4) << c.name;
        EXPECT_EQ(copies, c.linkError ? 4 : 0) << c.name;
    }
}

// What ended runs left beside a target, and what the next run makes of it before it
// writes: the target's name never stays without its file, and nothing else of theirs stays.
TEST_F(Extraction, WhatEndedRunsLeftIsPutRightBeforeAnythingIsWritten) {
    const std::string dead = "kolvara.exe.fffffff0", older = "kolvara.exe.ffffff00";  // no process has those ids
    struct Case {
        const char* name;
        bool target;                                            // the target holds "current"
        std::vector<std::pair<std::string, const char*>> left;  // name and bytes
        bool hardLinkBackup;                                    // one more: a second name of the target itself
        const char* expected;                                   // the target's bytes afterwards, or nullptr: absent
        std::vector<std::string> stays;                         // besides the target
        DWORD moveFails = ERROR_SUCCESS;                        // the move back is refused so
    };
    const Case cases[] = {
        {"a staged new file goes", true, {{dead + "-0.nuevo", "new"}}, false, "current", {}},
        {"a name without its file gets it back", false, {{dead + "-0.viejo", "old"}}, false, "old", {}},
        {"the newest of two kept files comes back",
         false,
         {{older + "-0.viejo", "older"}, {dead + "-0.viejo", "old"}},
         false,
         "old",
         {older + "-0.viejo"}},
        // The way back stays until this run's own change is done (KeptOldFilesGoOnlyOnce...).
        {"a kept old file beside a whole target stays for now",
         true,
         {{dead + "-0.viejo", "old"}},
         false,
         "current",
         {dead + "-0.viejo"}},
        {"a second name of the target itself stays for now", true, {}, true, "current", {dead + "-1.viejo"}},
        {"no file and nothing kept stays so", false, {{dead + "-0.nuevo", "new"}}, false, nullptr, {}},
        {"a kept file that cannot come back stays, all that is left",
         false,
         {{dead + "-0.viejo", "old"}},
         false,
         nullptr,
         {dead + "-0.viejo"},
         ERROR_WRITE_PROTECT},
    };
    for (const Case& c : cases) {
        SetUp();
        if (c.target) WriteFileBytes(Target("kolvara.exe"), BytesOf("current"));
        FILETIME when{0x10000000, 0x01D00000};
        for (const auto& [name, bytes] : c.left) {
            WriteFileBytes(Target(name.c_str()), BytesOf(bytes));
            UniqueFile file(::CreateFileW(Utf8ToWide(Target(name.c_str())).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
            ::SetFileTime(file.get(), nullptr, nullptr, &when);  // listed in this order, each newer
            when.dwHighDateTime += 1;
        }
        if (c.hardLinkBackup) {
            ASSERT_TRUE(::CreateHardLinkW(Utf8ToWide(Target((dead + "-1.viejo").c_str())).c_str(),
                                          Utf8ToWide(Target("kolvara.exe")).c_str(), nullptr));
        }
        const std::string path = Target("kolvara.exe");
        const PayloadTarget target{"kolvara", path};
        RecordingMoves moves;
        moves.play = [&](const std::wstring&, const std::wstring&) { return c.moveFails; };
        RecoverEndedRuns(std::span<const PayloadTarget>(&target, 1), Links::Refuse, &moves);
        for (const RecordingMoves::Event& e : moves.events)
            EXPECT_TRUE(e.kind == RecordingMoves::Event::Move && (e.flags & MOVEFILE_WRITE_THROUGH))
                << c.name << ": " << WideToUtf8(e.from) << " given back without writing it through";
        if (c.expected)
            EXPECT_EQ(ReadFileBytes(Target("kolvara.exe")), BytesOf(c.expected)) << c.name;
        else
            EXPECT_FALSE(testing::Exists(Target("kolvara.exe"))) << c.name;
        std::vector<std::string> expected = c.stays;
        if (c.expected) expected.push_back("kolvara.exe");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(FolderEntries(), expected) << c.name;
    }
}

// The old files an ended run kept are the way back to the product it found: they go
// only once this run's own files are all in place, never where this run fails. A kept
// name goes whatever other names its file has (only that name goes: the file stays
// under them); its file is the old program file, or the current one itself.
TEST_F(Change, KeptOldFilesOfAnEndedRunGoOnlyOnceThisRunsChangeIsDone) {
    const std::string dead = ".fffffff0-0";  // no process has that id
    std::string elsewhere = testing::FreshFolder("kept-linked-elsewhere");
    for (int i = 0; i < 4; ++i) {
        // Killed between two replaces: 0 and 1 new, their old files kept; 2 and 3 old,
        // each with a second name.
        if (i < 2) {
            ASSERT_TRUE(::MoveFileW(Utf8ToWide(paths_[i]).c_str(), Utf8ToWide(paths_[i] + dead + ".viejo").c_str()));
            WriteFileBytes(paths_[i], new_[i]);
        } else {
            ASSERT_TRUE(::CreateHardLinkW(Utf8ToWide(paths_[i] + dead + ".viejo").c_str(),
                                          Utf8ToWide(paths_[i]).c_str(), nullptr));
        }
    }
    // The old kolvara.exe and the current unsetup.exe have one more name elsewhere.
    ASSERT_TRUE(::CreateHardLinkW(Utf8ToWide(elsewhere + "\\kolvara.exe").c_str(),
                                  Utf8ToWide(paths_[0] + dead + ".viejo").c_str(), nullptr));
    ASSERT_TRUE(
        ::CreateHardLinkW(Utf8ToWide(elsewhere + "\\unsetup.exe").c_str(), Utf8ToWide(paths_[2]).c_str(), nullptr));
    const std::vector<std::string> left = FolderEntries();
    {
        testing::FileHolder holder(paths_[3]);
        std::vector<std::wstring> kept = RecoverEndedRuns(targets_);
        EXPECT_EQ(kept.size(), 4u);
        EXPECT_THROW(Extract(nullptr, kept), FileCreateError);
    }
    EXPECT_EQ(FolderEntries(), left) << "a failed run threw the way back away";
    for (int i = 0; i < 2; ++i) EXPECT_EQ(ReadFileBytes(paths_[i] + dead + ".viejo"), old_[i]);
    std::vector<std::wstring> kept = RecoverEndedRuns(targets_);
    Extract(nullptr, kept);
    EXPECT_TRUE(Holds(new_));
    EXPECT_EQ(ReadFileBytes(elsewhere + "\\kolvara.exe"), old_[0]) << "a file's other name lost it";
    EXPECT_EQ(ReadFileBytes(elsewhere + "\\unsetup.exe"), old_[2]) << "a file's other name lost it";
}

// After a failure, an old file that cannot be taken back from its second name keeps
// that name: it is the only copy of the old file there is.
TEST_F(Change, AnOldFileThatCannotBeTakenBackKeepsItsSecondName) {
    RecordingMoves moves;
    const std::wstring failing = Utf8ToWide(paths_[3]), stuck = Utf8ToWide(paths_[1]);
    moves.play = [&](const std::wstring& from, const std::wstring& to) -> DWORD {
        if (to == failing && from.ends_with(L".nuevo")) return ERROR_WRITE_PROTECT;
        return to == stuck && from.ends_with(L".viejo") ? ERROR_WRITE_PROTECT : ERROR_SUCCESS;
    };
    EXPECT_THROW(Extract(&moves), FileCreateError);
    EXPECT_EQ(ReadFileBytes(paths_[1]), new_[1]);
    wchar_t self[16];
    ::wsprintfW(self, L"%lx", ::GetCurrentProcessId());
    EXPECT_EQ(ReadFileBytes(paths_[1] + "." + WideToUtf8(self) + "-0.viejo"), old_[1]) << "the only old copy went";
}

// A second name that is taken already (by an earlier run with this process's id, say)
// costs the next count, never the run.
TEST_F(Change, ASecondNameThatIsTakenMovesOnToTheNextCount) {
    wchar_t self[16];
    ::wsprintfW(self, L"%lx", ::GetCurrentProcessId());
    const std::string taken = paths_[0] + "." + WideToUtf8(self) + "-0.viejo";
    WriteFileBytes(taken, BytesOf("somebody's"));
    RecordingMoves moves;
    Extract(&moves);
    EXPECT_EQ(ReadFileBytes(paths_[0]), new_[0]);
    bool linked = false;
    for (const RecordingMoves::Event& e : moves.events)
        linked = linked || (e.kind == RecordingMoves::Event::Link &&
                            e.to == Utf8ToWide(paths_[0] + "." + WideToUtf8(self) + "-1.viejo"));
    EXPECT_TRUE(linked) << "the old file's second name was not the next count";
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
    const std::string path = Target("kolvara.exe");
    const PayloadTarget target{"kolvara", path};
    RecoverEndedRuns(std::span<const PayloadTarget>(&target, 1));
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
    testing::FileHolder alive(Target("papel.txt"));   // a process that is still running
    const std::string dead = "kolvara.exe.fffffff0";  // no process has that id
    auto leftover = [&](const std::string& name) { WriteFileBytes(Target(name.c_str()), BytesOf("half a program")); };
    leftover(dead + "-0.nuevo");
    leftover(dead + "-1.nuevo");
    ::SetFileAttributesW(Utf8ToWide(Target((dead + "-1.nuevo").c_str())).c_str(), FILE_ATTRIBUTE_READONLY);
    leftover(dead + "-2.nuevo");
    testing::FileHolder held(Target((dead + "-2.nuevo").c_str()));  // still held by another process
    leftover("kolvara.exe." + WideToUtf8(self) + "-5.nuevo");       // an earlier run with this process's id
    // Not the installer's own, or not beside this target, or of a run that may still be at work.
    wchar_t running[16];
    ::wsprintfW(running, L"%lx", alive.id());
    const std::vector<std::string> others = {"kolvara.exe.bak",
                                             // full-width digits only look like hex
                                             "kolvara.exe.\xEF\xBC\x93-\xEF\xBC\x90.nuevo",
                                             "kolvara.exe.fffffff0-0.nuevo.txt", "kolvara.exe.xyz-0.nuevo",
                                             "refresher.exe.fffffff0-0.nuevo", "kolvara.exe.fffffff0.nuevo",
                                             "kolvara.exe." + WideToUtf8(running) + "-0.nuevo"};
    for (const std::string& name : others) leftover(name);

    const std::string path = Target("kolvara.exe");
    const PayloadTarget target{"kolvara", path};
    RecoverEndedRuns(std::span<const PayloadTarget>(&target, 1));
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

// A leftover goes only where its run is known to be over: a process that cannot be asked
// about (another account's) may still be writing it, and a live process is its maker
// only if it was started before the leftover was last changed; one started later took
// the id of a run that has ended.
TEST(Leftovers, GoOnlyWhereTheirRunIsKnownToBeOver) {
    constexpr std::uint64_t kSecond = 10'000'000, changed = 1000 * kSecond;
    struct Case {
        const char* name;
        system::MakerFacts maker;
        std::optional<std::uint64_t> changed;
        bool mayStillWork;
    };
    const Case cases[] = {
        {"alive, started before", {true, ERROR_SUCCESS, WAIT_TIMEOUT, changed - kSecond}, changed, true},
        {"alive, started within a coarse file time",
         {true, ERROR_SUCCESS, WAIT_TIMEOUT, changed + kSecond},
         changed,
         true},
        {"alive, started later: a reused id",
         {true, ERROR_SUCCESS, WAIT_TIMEOUT, changed + 3 * kSecond},
         changed,
         false},
        {"alive, its start unknown", {true, ERROR_SUCCESS, WAIT_TIMEOUT, std::nullopt}, changed, true},
        {"alive, the leftover's time unknown",
         {true, ERROR_SUCCESS, WAIT_TIMEOUT, changed + 3 * kSecond},
         std::nullopt,
         true},
        {"ended", {true, ERROR_SUCCESS, WAIT_OBJECT_0, changed - kSecond}, changed, false},
        {"no such process", {false, ERROR_INVALID_PARAMETER, 0, std::nullopt}, changed, false},
        {"cannot be asked", {false, ERROR_ACCESS_DENIED, 0, std::nullopt}, changed, true},
        {"no memory to ask", {false, ERROR_NOT_ENOUGH_MEMORY, 0, std::nullopt}, changed, true},
    };
    for (const Case& c : cases) EXPECT_EQ(system::RunMayStillWork(c.maker, c.changed), c.mayStillWork) << c.name;
}

// Only names of the installer's own pattern are leftovers: the file's name in any letter
// case, then a process id and a count of at most eight ASCII hex digits each, then the end.
TEST(Leftovers, OnlyTheInstallersOwnPatternNamesAMaker) {
    struct Case {
        const wchar_t* name;
        std::optional<DWORD> maker;
    };
    const Case cases[] = {
        {L"kolvara.exe.1a4-0.nuevo", 0x1a4},
        {L"KOLVARA.EXE.1A4-0.NUEVO", 0x1a4},
        {L"kolvara.exe.ffffffff-ffffffff.nuevo", 0xffffffff},
        {L"kolvara.exe.1ffffffff-0.nuevo", std::nullopt},  // nine digits: no process id
        {L"kolvara.exe.1a4-123456789.nuevo", std::nullopt},
        {L"kolvara.exe.-0.nuevo", std::nullopt},
        {L"kolvara.exe.1a4-.nuevo", std::nullopt},
        {L"kolvara.exe.1g4-0.nuevo", std::nullopt},
        {L"kolvara.exe.1a4-0.viejo", std::nullopt},  // another end
        {L"kolvara.exe1a4-0.nuevo", std::nullopt},
        {L"kolvara.exe.1a4-0.nuevo.txt", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(system::BesideNameMaker(L"kolvara.exe", c.name, system::kStagedEnd), c.maker) << WideToUtf8(c.name);
}

// A hard link shares its file's creation and write times, which may lie long before its
// maker started; making the link changes the file, and that change time tells that a
// live process started before it may be the link's maker: its leftover stays.
TEST(Leftovers, AHardLinksChangeTimeKeepsItForALiveMaker) {
    const std::string folder = testing::FreshFolder("leftover-times");
    const std::string file = folder + "\\kolvara.exe", link = file + ".1-0.viejo";
    WriteFileBytes(file, BytesOf("old kolvara"));
    {
        UniqueFile handle(::CreateFileW(Utf8ToWide(file).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, 0, nullptr));
        FILETIME old{};
        SYSTEMTIME y2k{2000, 1, 0, 1};
        ::SystemTimeToFileTime(&y2k, &old);
        ASSERT_TRUE(::SetFileTime(handle.get(), &old, &old, &old));
    }
    WriteFileBytes(folder + "\\otro", {std::byte{1}});
    testing::FileHolder maker(folder + "\\otro");  // a live process, started now
    ::Sleep(50);
    ASSERT_TRUE(::CreateHardLinkW(Utf8ToWide(link).c_str(), Utf8ToWide(file).c_str(), nullptr));
    EXPECT_TRUE(system::LeftoverRunMayStillWork(maker.id(), Utf8ToWide(link)));
}

// Made from the Linux side: an ended run's kept old file that is a link to a file
// outside. It is nobody's way back: never moved into place as the program file, never
// removed (under Wine that would remove the file it points to).
TEST(KeptLinks, AKeptOldFileThatIsALinkIsNeitherMovedIntoPlaceNorRemoved) {
    const std::string outside = "C:\\kolvara-links\\outside\\keep.txt";
    const std::vector<std::byte> kept = ReadFileBytes(outside);
    ASSERT_FALSE(kept.empty()) << "the fixture is missing";
    for (const char* folder : {"C:\\kolvara-links\\kept-link", "C:\\kolvara-links\\kept-link-whole"}) {
        const std::string path = std::string(folder) + "\\kolvara.exe";
        const PayloadTarget target{"kolvara", path};
        PayloadRegistry registry;
        std::vector<std::byte> bytes = BytesOf("new kolvara");
        AddOnePiece(registry, "kolvara", bytes);
        RecoverEndedRuns(std::span<const PayloadTarget>(&target, 1));
        ExtractPayload(registry, "kolvara", path);
        EXPECT_EQ(ReadFileBytes(path), bytes) << folder;
        EXPECT_TRUE(IsFileOfItsOwnFolder(Utf8ToWide(path))) << folder << ": the program file is a link";
        EXPECT_EQ(ReadFileBytes(outside), kept) << folder << ": the file outside changed";
        EXPECT_EQ(testing::ListFolder(folder),
                  (std::vector<std::string>{"kolvara.exe", "kolvara.exe.fffffff0-0.viejo"}))
            << folder;
    }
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

// Without hard links (FAT32, played here) the old file is kept as a copy: one that the
// full disk cuts off half-way is this run's own and goes with the failure, which reads
// as the full disk it is.
TEST(ExtractionOnAFullDisk, ACopyOfTheOldFileCutOffHalfWayGoesWithTheFailure) {
    const std::string disk = testing::SmallDiskFolder();
    ULARGE_INTEGER free{}, total{};
    if (!::GetDiskFreeSpaceExW(Utf8ToWide(disk).c_str(), &free, &total, nullptr) || total.QuadPart > 16u * 1024 * 1024)
        GTEST_SKIP() << "no small disk is mounted at " << disk << " (mounting is not allowed on this machine)";
    std::string target = disk + "\\kolvara.exe";
    std::vector<std::byte> old(static_cast<size_t>(free.QuadPart * 6 / 10) / 4096 * 4096, std::byte{0x33});
    WriteFileBytes(target, old);
    std::vector<std::byte> bytes = BytesOf("new kolvara");
    PayloadRegistry registry;
    AddOnePiece(registry, "kolvara", bytes);
    RecordingMoves moves;
    moves.linkError = ERROR_INVALID_FUNCTION;
    try {
        ExtractPayload(registry, "kolvara", target, WriteOptions{Links::Refuse, &moves});
        FAIL() << "no error";
    } catch (const StreamWriteError& error) {
        EXPECT_STREQ(error.what(), "Stream write error");  // as for a full disk anywhere
    }
    EXPECT_EQ(ReadFileBytes(target), old);
    EXPECT_EQ(testing::ListFolder(disk), std::vector<std::string>{"kolvara.exe"}) << "half a copy is left";
    ::DeleteFileW(Utf8ToWide(target).c_str());
}

}  // namespace
}  // namespace kolvara

int main(int argc, char** argv) {
    if (int held = kolvara::testing::HoldFileIfAsked(argc, argv); held >= 0) return held;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
