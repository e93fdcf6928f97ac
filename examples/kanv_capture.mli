(* kanv_capture.mli -- what a Tk window shows, read from the X server (or,
   on Windows, the screen through GDI), and PNG files: the demo's
   screenshots and the tests' look at the screen. *)

val window : string -> int * int * Bytes.t
(** [window path] is [(width, height, rgb)]: the pixels of the mapped Tk
    window [path], children included, three bytes each, the top row first. *)

val pixel : string -> int -> int -> int * int * int
(** [pixel path x y] is the [(r, g, b)] of one pixel of a window, (0, 0) at its top left. *)

val write_png : string -> int -> int -> Bytes.t -> unit
(** [write_png file width height rgb] writes pixels as [window] gives them. *)
