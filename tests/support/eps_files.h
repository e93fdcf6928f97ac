// eps_files.h -- EPS files read back, and the file the writer's layout
// rules give for a set of pixels; no X server needed.

#ifndef KANV_TESTS_SUPPORT_EPS_FILES_H
#define KANV_TESTS_SUPPORT_EPS_FILES_H

#include <string>
#include <vector>

namespace kanv_test {

// The whole file at |path|, or empty when it cannot be read.
std::string read_file(const std::string& path);
// |text| split at its newlines (none kept; no empty last line).
std::vector<std::string> lines_of(const std::string& text);
// The file the layout rules give for |pixels| (RGB when |colour|, else
// grey bytes; bottom row first), spelled out byte by byte.
std::string expected_eps(int colour, int w, int h, const std::vector<unsigned char>& pixels);

}  // namespace kanv_test

#endif
