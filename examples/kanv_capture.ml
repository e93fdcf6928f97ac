(* kanv_capture.ml -- window pixels from the screen and PNG files
   (kanv_capture_stubs.c on X11, kanv_capture_win32.c on Windows). *)

external window : string -> int * int * Bytes.t = "kanv_capture_window"
external write_png : string -> int -> int -> Bytes.t -> unit = "kanv_capture_write_png"

let pixel path x y =
  let width, height, rgb = window path in
  if x < 0 || y < 0 || x >= width || y >= height then invalid_arg "Kanv_capture.pixel";
  let at i = Char.code (Bytes.get rgb (((y * width) + x) * 3 + i)) in
  (at 0, at 1, at 2)
