// fuzz_session.h -- one input of the widget fuzzer: its bytes, decoded into
// a sequence of widget operations, run in a fresh Tcl interpreter with Tk on
// $DISPLAY.  The libFuzzer entry (fuzz_main.cpp) and the replay of kept
// inputs (fuzz_replay.cpp) share it.

#ifndef KANV_TESTS_FUZZ_FUZZ_SESSION_H
#define KANV_TESTS_FUZZ_FUZZ_SESSION_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace kanv_fuzz {

// Once per process, before the first input: the panic handler, the temporary folder the
// EPS dumps write into, and a warm-up input that fills the caches of Mesa,
// Tk and the platform layer, so that each input's census of native objects
// compares like with like.  False, with the reason on stderr, when there is
// no display.
bool start(char** argv);

// Runs one input.  Returns what went wrong that no sanitizer reports: X
// protocol errors that no layer call caught, widgets or native objects left
// after the interpreter was deleted, a colour the harness holds that the
// shared colormap lost.  "" when nothing did.  Sanitizer reports, Tcl panics
// and assertion failures end the process.
std::string run_input(const std::uint8_t* data, std::size_t size);

}  // namespace kanv_fuzz

#endif
