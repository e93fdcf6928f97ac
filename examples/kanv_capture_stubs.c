/* kanv_capture_stubs.c -- the C side of Kanv_capture: what a Tk window
   shows, read from the X server, and PNG files.

   The window is found by its Tk path in the interpreter of labltk (the
   named value "cltclinterp"), and read over Tk's own connection after an
   XSync, so that everything Tk and OpenGL sent before is on the screen. */

#define CAML_NAME_SPACE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>
#include <tk.h>

#include <stdio.h>
#include <string.h>

#include <caml/alloc.h>
#include <caml/callback.h>
#include <caml/fail.h>
#include <caml/memory.h>
#include <caml/mlvalues.h>

static Tcl_Interp* labltk_interp(void)
{
    const value* interp = caml_named_value("cltclinterp");
    if (interp == NULL) return NULL;
    return (Tcl_Interp*)Nativeint_val(Field(*interp, 0));
}

/* The position of the lowest set bit of a colour mask, and its width. */
static void mask_shift(unsigned long mask, int* shift, int* bits)
{
    *shift = 0;
    *bits = 0;
    if (mask == 0) return;
    while ((mask & 1) == 0) {
        mask >>= 1;
        ++*shift;
    }
    while (mask & 1) {
        mask >>= 1;
        ++*bits;
    }
}

static unsigned char channel(unsigned long pixel, int shift, int bits)
{
    if (bits == 0) return 0;
    unsigned long v = (pixel >> shift) & ((1ul << bits) - 1);
    return (unsigned char)(v * 255 / ((1ul << bits) - 1));
}

/* kanv_capture_window : string -> int * int * bytes.  The window's pixels
   as RGB, the top row first; fails for a path that names no mapped window. */
value kanv_capture_window(value path)
{
    CAMLparam1(path);
    CAMLlocal2(pixels, result);
    Tcl_Interp* interp = labltk_interp();
    if (interp == NULL) caml_failwith("Kanv_capture: Tk is not open");
    Tk_Window main = Tk_MainWindow(interp);
    Tk_Window window = main != NULL ? Tk_NameToWindow(interp, String_val(path), main) : NULL;
    if (window == NULL || !Tk_IsMapped(window)) caml_failwith("Kanv_capture: no mapped window of that name");
    Display* display = Tk_Display(window);
    int width = Tk_Width(window), height = Tk_Height(window);
    XSync(display, False);
    XImage* image =
        XGetImage(display, Tk_WindowId(window), 0, 0, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
    if (image == NULL) caml_failwith("Kanv_capture: the server gave no image");
    int rs, rb, gs, gb, bs, bb;
    mask_shift(image->red_mask, &rs, &rb);
    mask_shift(image->green_mask, &gs, &gb);
    mask_shift(image->blue_mask, &bs, &bb);
    pixels = caml_alloc_string((mlsize_t)width * (mlsize_t)height * 3);
    unsigned char* out = Bytes_val(pixels);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned long p = XGetPixel(image, x, y);
            *out++ = channel(p, rs, rb);
            *out++ = channel(p, gs, gb);
            *out++ = channel(p, bs, bb);
        }
    }
    XDestroyImage(image);
    result = caml_alloc_tuple(3);
    Store_field(result, 0, Val_int(width));
    Store_field(result, 1, Val_int(height));
    Store_field(result, 2, pixels);
    CAMLreturn(result);
}

/* kanv_capture_write_png : string -> int -> int -> bytes -> unit.  Writes
   RGB pixels, the top row first, as a PNG file; fails when it cannot. */
value kanv_capture_write_png(value file, value vwidth, value vheight, value pixels)
{
    CAMLparam4(file, vwidth, vheight, pixels);
    int width = Int_val(vwidth), height = Int_val(vheight);
    if (width <= 0 || height <= 0 || caml_string_length(pixels) != (mlsize_t)width * (mlsize_t)height * 3)
        caml_invalid_argument("Kanv_capture.write_png");
    /* The pixels are copied out of the OCaml heap: libpng may call back
       nothing of OCaml, but the bytes must not be read while moving. */
    size_t size = caml_string_length(pixels);
    unsigned char* rgb = (unsigned char*)caml_stat_alloc(size);
    memcpy(rgb, Bytes_val(pixels), size);
    char* name = caml_stat_strdup(String_val(file));
    int ok = 0;
    FILE* out = fopen(name, "wb");
    if (out != NULL) {
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
        png_infop info = png != NULL ? png_create_info_struct(png) : NULL;
        if (info != NULL && setjmp(png_jmpbuf(png)) == 0) {
            png_init_io(png, out);
            png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                         PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            png_write_info(png, info);
            for (int y = 0; y < height; ++y) png_write_row(png, rgb + (size_t)y * (size_t)width * 3);
            png_write_end(png, NULL);
            ok = 1;
        }
        png_destroy_write_struct(&png, &info);
        if (fclose(out) != 0) ok = 0;
    }
    caml_stat_free(rgb);
    caml_stat_free(name);
    if (!ok) caml_failwith("Kanv_capture: cannot write the PNG file");
    CAMLreturn(Val_unit);
}
