// test_display.cpp -- the display CTest's fixture started, read from its file.

#include "support/test_display.h"

#include <cstdio>
#include <cstdlib>

namespace kanv_test {

void use_test_display()
{
    if (std::getenv("DISPLAY") != nullptr) return;
    const char* file = std::getenv("KANV_TEST_DISPLAY_FILE");
    if (file == nullptr) return;
    std::FILE* in = std::fopen(file, "r");
    if (in == nullptr) return;
    char name[64] = "";
    if (std::fscanf(in, "%63s", name) == 1) setenv("DISPLAY", name, 1);
    std::fclose(in);
}

}  // namespace kanv_test
