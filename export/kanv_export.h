// kanv_export.h -- the EPS export's own procedures: reading the framebuffer
// of the current OpenGL context and writing it as an Encapsulated
// PostScript file.  The entry, Kanv_DumpToEpsFile, is in kanv.h.

#ifndef KANV_EXPORT_KANV_EXPORT_H
#define KANV_EXPORT_KANV_EXPORT_H

// Results of kanv_write_eps and Kanv_DumpToEpsFile.
constexpr int KANV_EPS_WRITTEN = 0;      // the whole file was written and closed
constexpr int KANV_EPS_NO_MEMORY = 1;    // no pixel buffer: no file created or truncated
constexpr int KANV_EPS_NOT_WRITTEN = 2;  // the file could not be opened, written or closed

// Reads the width x height framebuffer of the current context's read buffer,
// bottom row first, rows without a gap: GL_RGB when |colour| is nonzero
// (3 bytes a pixel), else GL_LUMINANCE (1 byte: R + G + B clamped to 255).
// The six pack parameters are restored afterwards.  Returns a buffer the
// caller frees with std::free, or null (and makes no OpenGL call) when it
// cannot be allocated, a negative size included.  With |readable_width| and
// |readable_height| (each at most the size; negative: all of it) only the
// bottom-left rectangle of that size is read and the rest stays zero.
unsigned char* kanv_grab_pixels(int colour, int width, int height, int readable_width = -1, int readable_height = -1);

// Grabs the framebuffer and writes it to |filename| as EPS, in colour or in
// grey, with a 1-bit preview.  Returns one of the results above; on a
// failure errno says why (ENOMEM for no pixel buffer).  A failed
// write or close leaves no partial regular file at the path; nothing at the
// path that is not a regular file is ever removed.
// |readable_width| and |readable_height| as for kanv_grab_pixels.
int kanv_write_eps(const char* filename, int colour, int width, int height, int readable_width = -1,
                   int readable_height = -1);

// Writes an EPS file of the |width| x |height| pixels in |pixels| (laid out
// as kanv_grab_pixels lays them out); kanv_write_eps after its grab.  Takes
// ownership of |pixels| and frees it on every path.
int kanv_write_eps_pixels(const char* filename, int colour, int width, int height, unsigned char* pixels);

#endif
