// fuzz_replay.cpp -- the kept inputs of the widget fuzzer, replayed as tests:
// every crash the fuzzer ever found (regressions/) and the seed corpus
// (corpus/), each one test.  Built with the project's normal compilers, with
// and without the sanitizers; an input that takes longer than
// kSecondsPerInput ends the program as a hang.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_session.h"
#include "support/test_display.h"

namespace {

constexpr unsigned kSecondsPerInput = 120;

std::vector<std::string> kept_inputs()
{
    std::vector<std::string> files;
    for (const char* folder : {KANV_FUZZ_DIR "/regressions", KANV_FUZZ_DIR "/corpus"}) {
        DIR* dir = opendir(folder);
        if (dir == nullptr) continue;
        while (dirent* e = readdir(dir)) {
            if (e->d_name[0] == '.' || std::strcmp(e->d_name, "README.md") == 0) continue;
            files.push_back(std::string(folder) + "/" + e->d_name);
        }
        closedir(dir);
    }
    std::sort(files.begin(), files.end());
    return files;
}

const char* running_input = "";

void on_alarm(int)
{
    const char text[] = "kanv_fuzz_replay: an input ran too long (a hang): ";
    (void)!write(2, text, sizeof text - 1);
    (void)!write(2, running_input, std::strlen(running_input));
    (void)!write(2, "\n", 1);
    _exit(3);
}

class KeptInput : public ::testing::TestWithParam<std::string> {};

TEST_P(KeptInput, RunsWithoutProblems)
{
    std::ifstream file(GetParam(), std::ios::binary);
    ASSERT_TRUE(file) << GetParam();
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    running_input = GetParam().c_str();
    alarm(kSecondsPerInput);
    std::string problems = kanv_fuzz::run_input(bytes.data(), bytes.size());
    alarm(0);
    EXPECT_EQ(problems, "") << GetParam();
}

std::string test_name(const ::testing::TestParamInfo<std::string>& info)
{
    std::string path = info.param;
    std::string name = path.substr(path.find_last_of('/') + 1);
    std::string folder = path.substr(0, path.find_last_of('/'));
    name = folder.substr(folder.find_last_of('/') + 1) + "_" + name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Fuzz, KeptInput, ::testing::ValuesIn(kept_inputs()), test_name);

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the kept inputs needs no display and no warm-up.
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    kanv_test::use_test_display();
    if (!kanv_fuzz::start(argv)) return 2;
    signal(SIGALRM, on_alarm);
    return RUN_ALL_TESTS();
}
