// fuzz_main.cpp -- the libFuzzer entry points of the widget fuzzer.  An
// input that leaves a problem no sanitizer reports (see fuzz_session.h)
// ends the process as a crash, so that libFuzzer keeps it.

#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_session.h"

extern "C" int LLVMFuzzerInitialize(int*, char*** argv)
{
    if (!kanv_fuzz::start(*argv)) std::exit(2);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string problems = kanv_fuzz::run_input(data, size);
    if (!problems.empty()) {
        std::fprintf(stderr, "kanv_fuzz: %s\n", problems.c_str());
        std::abort();
    }
    return 0;
}
