/* unix_prims.c -- the part of the Unix library that the OCaml test
   programs call, for the Windows test runtime: getpid, gettimeofday,
   sleepf, mkdir and rmdir, and inet_addr_of_string, which the Unix module
   calls when it is initialised.  Every other primitive of Debian's
   unix.cma raises Unix.Unix_error (ENOSYS, NAME, "") (the functions that
   unix-primitives.sh writes); the test programs link the whole library,
   and the runtime refuses at start-up a program naming a primitive that
   no DLL has.  Test support, not a Unix library for Windows users: they
   bring their OCaml distribution's own. */

#include "unix_prims.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <direct.h>
#include <errno.h>
#include <process.h>
#include <string.h>

#include <caml/alloc.h>
#include <caml/callback.h>
#include <caml/fail.h>
#include <caml/memory.h>
#include <caml/osdeps.h>
#include <caml/signals.h>

/* The constant constructors of Unix.error that the calls here can give,
   by their position in the type; any other errno is EUNKNOWNERR errno. */
static const struct {
    int code;
    int constructor;
} errors[] = {
    {EACCES, 1},  {EBUSY, 4},    {EEXIST, 8},     {EINVAL, 12}, {ENAMETOOLONG, 17}, {ENOENT, 20},
    {ENOSYS, 25}, {ENOTDIR, 26}, {ENOTEMPTY, 27}, {EPERM, 30},  {EROFS, 33},
};

static __attribute__((noreturn)) void raise_unix_error(value error, const char *function, value arg)
{
    CAMLparam2(error, arg);
    CAMLlocal3(name, argument, exn);
    const value *unix_error = caml_named_value("Unix.Unix_error");
    if (unix_error == NULL) caml_invalid_argument("the exception Unix.Unix_error is not registered");
    name = caml_copy_string(function);
    argument = Is_block(arg) ? arg : caml_copy_string("");
    exn = caml_alloc_small(4, 0);
    Field(exn, 0) = *unix_error;
    Field(exn, 1) = error;
    Field(exn, 2) = name;
    Field(exn, 3) = argument;
    caml_raise(exn);
}

static __attribute__((noreturn)) void raise_errno(int code, const char *function, value arg)
{
    CAMLparam1(arg);
    CAMLlocal1(error);
    for (size_t i = 0; i < sizeof errors / sizeof errors[0]; ++i)
        if (errors[i].code == code) raise_unix_error(Val_int(errors[i].constructor), function, arg);
    error = caml_alloc_small(1, 0);
    Field(error, 0) = Val_int(code);
    raise_unix_error(error, function, arg);
}

void unix_prims_unavailable(const char *name)
{
    raise_unix_error(Val_int(25), name, Val_unit);
}

CAMLprim value unix_getpid(value unit)
{
    (void)unit;
    return Val_long(_getpid());
}

/* Seconds since 1970 as a float, from the system's precise clock (100 ns
   steps since 1601). */
CAMLprim value unix_gettimeofday(value unit)
{
    (void)unit;
    FILETIME now;
    GetSystemTimePreciseAsFileTime(&now);
    ULARGE_INTEGER ticks;
    ticks.LowPart = now.dwLowDateTime;
    ticks.HighPart = now.dwHighDateTime;
    const ULONGLONG epoch = 116444736000000000ULL;
    return caml_copy_double((double)(ticks.QuadPart - epoch) / 1e7);
}

/* Unix.sleepf; the runtime lock is released while the thread sleeps, as
   the real library does. */
CAMLprim value unix_sleep(value duration)
{
    double seconds = Double_val(duration);
    if (seconds < 0.0) caml_invalid_argument("Unix.sleepf");
    DWORD milliseconds = (DWORD)(seconds * 1e3 + 0.5);
    caml_enter_blocking_section();
    Sleep(milliseconds);
    caml_leave_blocking_section();
    return Val_unit;
}

/* The runtime's strings are UTF-8, Windows' wide calls UTF-16. */
CAMLprim value unix_mkdir(value path, value perm)
{
    CAMLparam2(path, perm);
    wchar_t *wide = caml_stat_strdup_to_utf16(String_val(path));
    int status = _wmkdir(wide);
    int code = errno;
    caml_stat_free(wide);
    if (status != 0) raise_errno(code, "mkdir", path);
    CAMLreturn(Val_unit);
}

CAMLprim value unix_rmdir(value path)
{
    CAMLparam1(path);
    wchar_t *wide = caml_stat_strdup_to_utf16(String_val(path));
    int status = _wrmdir(wide);
    int code = errno;
    caml_stat_free(wide);
    if (status != 0) raise_errno(code, "rmdir", path);
    CAMLreturn(Val_unit);
}

/* The address's bytes, 4 for IPv4 and 16 for IPv6, as the Unix library
   keeps them; Failure for text that is neither. */
CAMLprim value unix_inet_addr_of_string(value text)
{
    CAMLparam1(text);
    struct in_addr v4;
    struct in6_addr v6;
    if (inet_pton(AF_INET, String_val(text), &v4) == 1) {
        value bytes = caml_alloc_initialized_string(4, (const char *)&v4);
        CAMLreturn(bytes);
    }
    if (inet_pton(AF_INET6, String_val(text), &v6) == 1) {
        value bytes = caml_alloc_initialized_string(16, (const char *)&v6);
        CAMLreturn(bytes);
    }
    caml_failwith("inet_addr_of_string");
}
