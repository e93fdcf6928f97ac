/* unix_prims.h -- the Unix library's primitives for the Windows test
   runtime (dllunix.dll): what unix_prims.c and the functions that
   unix-primitives.sh writes for the rest share. */

#ifndef KANV_TESTS_UNIX_PRIMS_H
#define KANV_TESTS_UNIX_PRIMS_H

#define CAML_NAME_SPACE
#include <caml/mlvalues.h>

/* Every primitive is exported: the runtime looks them up by name. */
#undef CAMLprim
#define CAMLprim __declspec(dllexport)

/* Raises Unix.Unix_error (ENOSYS, NAME, ""): the test runtime's Unix has
   no NAME. */
__attribute__((noreturn)) void unix_prims_unavailable(const char *name);

#endif
