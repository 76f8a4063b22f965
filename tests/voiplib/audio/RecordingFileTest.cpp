// Recording files: numbered names, creation beside what is there, WAV sizes.
#include "audio/RecordingFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "NamedRows.h"

namespace nox::audio {
namespace {

using nox::test::PrintTo;
namespace fs = std::filesystem;

// One case: file and number go in, expected comes out; name only labels the test.
struct NameRow {
    const char* name;
    const char* file;
    int number;
    const char* expected;
};

class NumberedNameTest : public testing::TestWithParam<NameRow> {};

TEST_P(NumberedNameTest, TheNumberGoesBeforeTheExtension) {
    EXPECT_EQ(numberedName(GetParam().file, GetParam().number), GetParam().expected);
}

// The rows pin where an extension starts. The dot in /rec.d/a belongs to the folder, so the number
// goes at the end and not into the folder's name. The dot that begins .wav starts a hidden file's
// name, not an extension, which gives .wav-3. Number 0 leaves the path as it is.
INSTANTIATE_TEST_SUITE_P(Names, NumberedNameTest,
                         testing::Values(NameRow{"Zero", "/rec/a.wav", 0, "/rec/a.wav"},
                                         NameRow{"One", "/rec/a.wav", 1, "/rec/a-1.wav"},
                                         NameRow{"NoExtension", "/rec/a", 12, "/rec/a-12"},
                                         NameRow{"DotInFolder", "/rec.d/a", 2, "/rec.d/a-2"},
                                         NameRow{"HiddenFile", "/rec/.wav", 3, "/rec/.wav-3"}),
                         [](const auto& info) { return std::string(info.param.name); });

class RecordingFolderTest : public testing::Test {
protected:
    // The process id keeps test runs side by side out of each other's folder, and the first
    // remove_all clears what an earlier process with the same id may have left.
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("nox-recording-file-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    std::string at(const char* name) const { return (folder_ / name).string(); }

    fs::path folder_;
};

TEST_F(RecordingFolderTest, ATakenNameGivesWayToTheNextNumber) {
    std::ofstream(at("rec.wav")) << "x";
    // The link points to a file that does not exist. A check that follows links would take the
    // name for free, and creating through it would make "elsewhere".
    fs::create_symlink(at("elsewhere"), at("rec-1.wav"));
    // The number goes in as the first to try and comes out as the one used: 0 is taken by the
    // file, 1 by the link, so 2 is left.
    int number = 0;
    const CreatedFile file = createRecordingFile(at("rec.wav"), number);
    ASSERT_GE(file.fd, 0);
    EXPECT_EQ(file.name, at("rec-2.wav"));
    EXPECT_EQ(number, 2);
    EXPECT_FALSE(fs::exists(at("elsewhere"))) << "the link was not followed";
    // Something has to be written here, because closeRecordingFile removes a file that is still
    // empty.
    ASSERT_EQ(::write(file.fd, "data", 4), 4);
    closeRecordingFile(file);
    EXPECT_EQ(fs::file_size(at("rec-2.wav")), 4u);
}

TEST_F(RecordingFolderTest, AMissingFolderGivesNoFileAndAnEmptyOneIsRemoved) {
    int number = 0;
    EXPECT_EQ(createRecordingFile(at("missing/rec.wav"), number).fd, -1);
    const CreatedFile empty = createRecordingFile(at("empty.wav"), number);
    ASSERT_GE(empty.fd, 0);
    closeRecordingFile(empty);
    EXPECT_FALSE(fs::exists(at("empty.wav")));
}

/// A WAV header as a writer leaves it before the end of its stream: sizes of zero.
std::vector<unsigned char> unfinishedWav(std::size_t audioBytes) {
    std::vector<unsigned char> wav = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0};
    // The 20 bytes before and these 16 put the data tag at 36, its size at 40 and the audio at 44,
    // the offsets that the tests below rely on.
    wav.insert(wav.end(), {6, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 1, 0, 8, 0});
    wav.insert(wav.end(), {'d', 'a', 't', 'a', 0, 0, 0, 0});
    wav.insert(wav.end(), audioBytes, 0xD5);
    return wav;
}

TEST_F(RecordingFolderTest, UnfinishedWavSizesAreSetFromTheFileLength) {
    // On the file as the recording creates it, so that it can be read back.
    const std::vector<unsigned char> wav = unfinishedWav(100);
    int number = 0;
    const CreatedFile file = createRecordingFile(at("cut.wav"), number);
    ASSERT_GE(file.fd, 0);
    ASSERT_EQ(::write(file.fd, wav.data(), wav.size()), static_cast<ssize_t>(wav.size()));
    EXPECT_EQ(completeWavSizes(file.fd), 100);
    unsigned char riff[4], data[4];
    // pread takes its own offset, so the file position stays where the write left it. The RIFF
    // size is at byte 4, the data size at byte 40.
    ASSERT_EQ(::pread(file.fd, riff, 4, 4), 4);
    ASSERT_EQ(::pread(file.fd, data, 4, 40), 4);
    // Two low bytes are enough for these sizes: 44 header bytes and 100 of audio make 144, and the
    // RIFF size leaves out the first 8, which gives 136.
    EXPECT_EQ(riff[0] | riff[1] << 8, static_cast<int>(wav.size() - 8));
    EXPECT_EQ(data[0] | data[1] << 8, 100);
    closeRecordingFile(file);
    EXPECT_EQ(fs::file_size(at("cut.wav")), wav.size());

    const int other = ::open(at("other.bin").c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_EQ(::write(other, "not a wav file at all", 21), 21);
    EXPECT_EQ(completeWavSizes(other), -1);
    ::close(other);
}

TEST_F(RecordingFolderTest, AWavHeaderWithoutAudioIsRemovedAtClose) {
    // What a writer that never saw a stream leaves: a header without even a format.
    std::vector<unsigned char> header = unfinishedWav(0);
    // Clears the 16 bytes of the format body and leaves the tags around it, so the file is 44
    // bytes long and still holds no audio. A test for length zero alone would keep it.
    std::fill(header.begin() + 20, header.begin() + 36, 0);
    int number = 0;
    const CreatedFile file = createRecordingFile(at("silent.wav"), number);
    ASSERT_GE(file.fd, 0);
    ASSERT_EQ(::write(file.fd, header.data(), header.size()), static_cast<ssize_t>(header.size()));
    closeRecordingFile(file);
    EXPECT_FALSE(fs::exists(at("silent.wav")));
}

}  // namespace
}  // namespace nox::audio
