/* kanv_capture_win32.c -- the C side of Kanv_capture on Windows: what a Tk
   window shows, read through GDI, and PNG files (written here, stored
   without compression: no PNG library comes with the Windows build).

   The window is found by its Tk path in the interpreter of labltk (the
   named value "cltclinterp"), as on X11, and its pixels are copied from
   the screen at the window's place, so that its child windows (a Kanv
   widget's GL window) are read as they are shown. */

#define CAML_NAME_SPACE
#include <windows.h>

#include <tk.h>
#include <tkPlatDecls.h>

#include <stdio.h>
#include <string.h>

#include <caml/alloc.h>
#include <caml/callback.h>
#include <caml/fail.h>
#include <caml/memory.h>
#include <caml/mlvalues.h>
#include <caml/osdeps.h>

#define KANV_CAPTURE_PRIM __declspec(dllexport) value

static Tcl_Interp* labltk_interp(void)
{
    const value* interp = caml_named_value("cltclinterp");
    if (interp == NULL) return NULL;
    return (Tcl_Interp*)Nativeint_val(Field(*interp, 0));
}

/* kanv_capture_window : string -> int * int * bytes.  The window's pixels
   as RGB, the top row first; fails for a path that names no mapped window. */
KANV_CAPTURE_PRIM kanv_capture_window(value path)
{
    CAMLparam1(path);
    CAMLlocal2(pixels, result);
    Tcl_Interp* interp = labltk_interp();
    if (interp == NULL) caml_failwith("Kanv_capture: Tk is not open");
    Tk_Window main = Tk_MainWindow(interp);
    Tk_Window window = main != NULL ? Tk_NameToWindow(interp, String_val(path), main) : NULL;
    if (window == NULL || !Tk_IsMapped(window)) caml_failwith("Kanv_capture: no mapped window of that name");
    Tk_MakeWindowExist(window);
    HWND hwnd = Tk_GetHWND(Tk_WindowId(window));
    int width = Tk_Width(window), height = Tk_Height(window);
    if (hwnd == NULL || width <= 0 || height <= 0) caml_failwith("Kanv_capture: the window has no pixels");
    POINT origin = {0, 0};
    ClientToScreen(hwnd, &origin);
    GdiFlush();

    /* A top-down 32-bit DIB: its rows are width * 4 bytes, BGRA. */
    BITMAPINFO info;
    memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(NULL);
    HDC memory = screen != NULL ? CreateCompatibleDC(screen) : NULL;
    void* bits = NULL;
    HBITMAP bitmap = memory != NULL ? CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, NULL, 0) : NULL;
    int ok = 0;
    if (bitmap != NULL) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        ok = BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY) != 0;
        GdiFlush();
        SelectObject(memory, old);
    }
    if (ok) {
        pixels = caml_alloc_string((mlsize_t)width * (mlsize_t)height * 3);
        const unsigned char* in = (const unsigned char*)bits;
        unsigned char* out = Bytes_val(pixels);
        for (long i = 0; i < (long)width * height; ++i, in += 4) {
            *out++ = in[2];
            *out++ = in[1];
            *out++ = in[0];
        }
    }
    if (bitmap != NULL) DeleteObject(bitmap);
    if (memory != NULL) DeleteDC(memory);
    if (screen != NULL) ReleaseDC(NULL, screen);
    if (!ok) caml_failwith("Kanv_capture: the screen gave no image");
    result = caml_alloc_tuple(3);
    Store_field(result, 0, Val_int(width));
    Store_field(result, 1, Val_int(height));
    Store_field(result, 2, pixels);
    CAMLreturn(result);
}

/* PNG's CRC-32 (ISO 3309) and zlib's Adler-32. */
static unsigned long crc_table[256];

static void make_crc_table(void)
{
    for (unsigned long n = 0; n < 256; ++n) {
        unsigned long c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320UL ^ (c >> 1) : c >> 1;
        crc_table[n] = c;
    }
}

static unsigned long crc_update(unsigned long crc, const unsigned char* data, size_t length)
{
    for (size_t i = 0; i < length; ++i) crc = crc_table[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
    return crc;
}

static void put32(unsigned char* at, unsigned long v)
{
    at[0] = (unsigned char)(v >> 24);
    at[1] = (unsigned char)(v >> 16);
    at[2] = (unsigned char)(v >> 8);
    at[3] = (unsigned char)v;
}

/* One chunk: length, type, data, the CRC of type and data. */
static int write_chunk(FILE* out, const char* type, const unsigned char* data, size_t length)
{
    unsigned char word[4];
    put32(word, (unsigned long)length);
    unsigned long crc = crc_update(0xffffffffUL, (const unsigned char*)type, 4);
    crc = crc_update(crc, data, length) ^ 0xffffffffUL;
    int ok = fwrite(word, 1, 4, out) == 4 && fwrite(type, 1, 4, out) == 4 &&
             (length == 0 || fwrite(data, 1, length, out) == length);
    put32(word, crc);
    return ok && fwrite(word, 1, 4, out) == 4;
}

/* The image data: each row a filter byte (none) and its RGB, in a zlib
   stream of stored deflate blocks of at most 65535 bytes. */
static unsigned char* png_idat(const unsigned char* rgb, int width, int height, size_t* length)
{
    size_t row = (size_t)width * 3 + 1, raw = row * (size_t)height;
    size_t blocks = (raw + 65534) / 65535;
    *length = 2 + raw + blocks * 5 + 4;
    unsigned char* data = (unsigned char*)caml_stat_alloc_noexc(*length);
    if (data == NULL) return NULL;
    unsigned char* at = data;
    *at++ = 0x78;
    *at++ = 0x01;
    unsigned long a = 1, b = 0;
    size_t done = 0;
    for (size_t block = 0; block < blocks; ++block) {
        size_t n = raw - done < 65535 ? raw - done : 65535;
        *at++ = block + 1 == blocks ? 1 : 0;
        *at++ = (unsigned char)(n & 0xff);
        *at++ = (unsigned char)(n >> 8);
        *at++ = (unsigned char)(~n & 0xff);
        *at++ = (unsigned char)((~n >> 8) & 0xff);
        for (size_t i = 0; i < n; ++i, ++done) {
            size_t y = done / row, x = done % row;
            unsigned char c = x == 0 ? 0 : rgb[y * (size_t)width * 3 + (x - 1)];
            *at++ = c;
            a = (a + c) % 65521;
            b = (b + a) % 65521;
        }
    }
    put32(at, b << 16 | a);
    return data;
}

/* kanv_capture_write_png : string -> int -> int -> bytes -> unit.  Writes
   RGB pixels, the top row first, as a PNG file; fails when it cannot. */
KANV_CAPTURE_PRIM kanv_capture_write_png(value file, value vwidth, value vheight, value pixels)
{
    CAMLparam4(file, vwidth, vheight, pixels);
    int width = Int_val(vwidth), height = Int_val(vheight);
    if (width <= 0 || height <= 0 || caml_string_length(pixels) != (mlsize_t)width * (mlsize_t)height * 3)
        caml_invalid_argument("Kanv_capture.write_png");
    if (crc_table[1] == 0) make_crc_table();
    size_t length;
    unsigned char* idat = png_idat(Bytes_val(pixels), width, height, &length);
    /* The runtime's strings are UTF-8; the file is opened by its UTF-16 name. */
    wchar_t* name = caml_stat_strdup_to_utf16(String_val(file));
    FILE* out = idat != NULL ? _wfopen(name, L"wb") : NULL;
    int ok = 0;
    if (out != NULL) {
        static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
        unsigned char header[13];
        put32(header, (unsigned long)width);
        put32(header + 4, (unsigned long)height);
        header[8] = 8;  /* bits per channel */
        header[9] = 2;  /* RGB */
        header[10] = 0; /* deflate */
        header[11] = 0; /* adaptive filtering, each row "none" here */
        header[12] = 0; /* not interlaced */
        ok = fwrite(signature, 1, 8, out) == 8 && write_chunk(out, "IHDR", header, 13) &&
             write_chunk(out, "IDAT", idat, length) && write_chunk(out, "IEND", NULL, 0);
        if (fclose(out) != 0) ok = 0;
    }
    caml_stat_free(name);
    if (idat != NULL) caml_stat_free(idat);
    if (!ok) caml_failwith("Kanv_capture: cannot write the PNG file");
    CAMLreturn(Val_unit);
}
