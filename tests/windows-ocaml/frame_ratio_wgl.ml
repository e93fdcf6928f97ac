(* frame_ratio_wgl.ml -- windows_ocaml_frame_ratio: on Windows, the frames
   per second of a Kanv widget whose display closure is OCaml (drawing
   through Kanv_gl, posted and swapped through Kanv, redrawn by Tcl's idle
   processing) against those of a raw WGL loop run by the same runtime: a
   plain child window with a context of its own (wgl_bench_stubs.c), the
   same drawing, call for call, from the same OCaml code, and SwapBuffers.
   Both are 400 x 400 and double-buffered, side by side; blocks of frames
   of the two alternate, and the figure is the median of the ratios of
   neighbouring blocks (the widget's time over the raw loop's), printed
   with its interquartile range as every benchmark prints it.  Before the
   timing each side draws a frame in a colour of its own through its timed
   path and reads it back from its own back buffer before the swap (under
   Wine the screen never shows a GL window's pixels): a side that drew
   elsewhere stops the run. *)

external raw_open : nativeint -> int -> int -> unit = "kanv_wgl_bench_open"
external raw_make_current : unit -> unit = "kanv_wgl_bench_make_current"
external raw_swap : unit -> unit = "kanv_wgl_bench_swap"
external raw_close : unit -> unit = "kanv_wgl_bench_close"
external now : unit -> float = "kanv_wgl_bench_now"

let triangles = 300
let size = 400
let frames_per_block = 20
let pairs = 101

let corners =
  Array.init triangles (fun i ->
      let a = float_of_int i *. 0.37 in
      (cos a *. 0.8, sin (a *. 1.3) *. 0.8))

(* The clear colour; the check before timing changes it. *)
let clear_rgb = ref (0.1, 0.1, 0.2)

(* Set for the check's frame: the pixel at (2, 2) of what was drawn. *)
let checking = ref false
let seen = ref (-1)

let read_back () =
  if !checking then begin
    let p = Kanv_gl.read_pixels ~x:2 ~y:2 ~width:1 ~height:1 `rgb in
    seen := (Char.code (Bytes.get p 0) lsl 16) lor (Char.code (Bytes.get p 1) lsl 8) lor Char.code (Bytes.get p 2)
  end

let draw_scene frame =
  let r, g, b = !clear_rgb in
  Kanv_gl.clear_color r g b 1.0;
  Kanv_gl.clear [ `color ];
  Kanv_gl.color3 (float_of_int (frame mod 100) /. 100.) 0.6 0.3;
  Kanv_gl.begin_ `triangles;
  Array.iter
    (fun (x, y) ->
      Kanv_gl.vertex2 x y;
      Kanv_gl.vertex2 (x +. 0.1) y;
      Kanv_gl.vertex2 x (y +. 0.1))
    corners;
  Kanv_gl.end_ ();
  read_back ()

let ml_frame = ref 0

let display k =
  draw_scene !ml_frame;
  incr ml_frame;
  Kanv.swap_buffers k

let widget_frames k n =
  Kanv.make_current k;
  let start = now () in
  for _ = 1 to n do
    let target = !ml_frame + 1 in
    Kanv.post_redisplay k;
    while !ml_frame < target do
      ignore (Protocol.do_one_event [ Protocol.IDLE_EVENTS; Protocol.DONT_WAIT ])
    done
  done;
  Kanv_gl.finish ();
  now () -. start

let raw_frame = ref 0

let raw_frames n =
  raw_make_current ();
  let start = now () in
  for _ = 1 to n do
    draw_scene !raw_frame;
    incr raw_frame;
    raw_swap ()
  done;
  Kanv_gl.finish ();
  now () -. start

(* The median and the interquartile range, as the benchmarks compute them. *)
let figure values =
  let a = Array.copy values in
  Array.sort compare a;
  let n = Array.length a in
  (a.(n / 2), a.(3 * n / 4) -. a.(n / 4))

let check_side name frames colour =
  clear_rgb := colour;
  checking := true;
  seen := -1;
  ignore (frames 1);
  checking := false;
  let r, g, b = colour in
  let expected = (truncate (r *. 255.) lsl 16) lor (truncate (g *. 255.) lsl 8) lor truncate (b *. 255.) in
  if !seen <> expected then begin
    Printf.eprintf "kanv_bench_wgl_frames: the %s side drew %06x, not %06x\n" name !seen expected;
    exit 1
  end

let () =
  let top = Tk.openTk () in
  Kanv.init ();
  Wm.geometry_set top (Printf.sprintf "%dx%d+0+0" ((2 * size) + 8) size);
  let ml = Kanv.create ~double:true ~width:size ~height:size ~display top in
  let frame = Frame.create ~width:size ~height:size top in
  Tk.place ~x:0 ~y:0 (Kanv.widget ml);
  Tk.place ~x:(size + 8) ~y:0 frame;
  Tk.update ();
  raw_open (Nativeint.of_string (Winfo.id frame)) size size;
  check_side "widget" (widget_frames ml) (1., 0., 0.);
  check_side "raw WGL" raw_frames (0., 0., 1.);
  clear_rgb := (0.1, 0.1, 0.2);
  ignore (widget_frames ml frames_per_block);
  ignore (raw_frames frames_per_block);
  let widget_times = Array.make pairs 0. and raw_times = Array.make pairs 0. in
  for i = 0 to pairs - 1 do
    if i mod 2 = 0 then begin
      raw_times.(i) <- raw_frames frames_per_block;
      widget_times.(i) <- widget_frames ml frames_per_block
    end
    else begin
      widget_times.(i) <- widget_frames ml frames_per_block;
      raw_times.(i) <- raw_frames frames_per_block
    end
  done;
  let fps times = float_of_int frames_per_block /. fst (figure times) in
  Printf.printf "windows_ocaml_fps_%d: %.1f\nwindows_raw_wgl_fps_%d: %.1f\n" size (fps widget_times) size
    (fps raw_times);
  let ratio, spread = figure (Array.mapi (fun i w -> w /. raw_times.(i)) widget_times) in
  Printf.printf "windows_ocaml_frame_ratio: %.3f\nwindows_ocaml_frame_ratio_spread: %.3f\n%!" ratio spread;
  raw_close ();
  Tk.destroy top
