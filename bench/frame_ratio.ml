(* frame_ratio.ml -- ocaml_frame_ratio: the frames per second of a widget
   whose display closure is OCaml (drawing through Kanv_gl, swapping and
   posting through Kanv) against those of a widget whose display callback is
   C and does the same drawing, call for call (frame_ratio_stubs.cpp).
   Both widgets are 400 x 400 and double-buffered, side by side; blocks of
   frames of the two alternate, and the figure is the median of the ratios
   of neighbouring blocks, so that load on the machine falls on both alike,
   printed with its spread as every benchmark prints it.  Before the timing,
   each side draws a frame in a colour of its own through its timed path,
   and the window is read back from the server: a side that drew elsewhere
   stops the run. *)

external c_attach : Kanv.Raw.handle -> unit = "kanv_bench_c_attach"
external c_frames : Kanv.Raw.handle -> int -> float = "kanv_bench_c_frames"
external now : unit -> float = "kanv_bench_now"
external c_clear : float -> float -> float -> unit = "kanv_bench_c_clear"
external window_pixel : Kanv.Raw.handle -> int -> int -> int = "kanv_bench_window_pixel"
external print_ratio : string -> float array -> float array -> unit = "kanv_bench_print_ratio"

let triangles = 300
let size = 400
let frames_per_block = 10
let pairs = 201

let corners =
  Array.init triangles (fun i ->
      let a = float_of_int i *. 0.37 in
      (cos a *. 0.8, sin (a *. 1.3) *. 0.8))

(* The clear colour; the check before timing changes it. *)
let clear_rgb = ref (0.1, 0.1, 0.2)

(* The frame the C callback draws, call for call. *)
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
  Kanv_gl.end_ ()

let ml_frame = ref 0

let display k =
  draw_scene !ml_frame;
  incr ml_frame;
  Kanv.swap_buffers k

let ml_frames k n =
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

let median l =
  let a = Array.of_list l in
  Array.sort compare a;
  a.(Array.length a / 2)

(* One frame of each side in a fresh colour, read back from the server at a
   corner the triangles leave clear. *)
let check_sides ml c =
  clear_rgb := (1., 0., 0.);
  c_clear 0. 0. 1.;
  ignore (ml_frames ml 1);
  ignore (c_frames (Kanv.handle c) 1);
  let ml_seen = window_pixel (Kanv.handle ml) 2 2 and c_seen = window_pixel (Kanv.handle c) 2 2 in
  if ml_seen <> 0xff0000 || c_seen <> 0x0000ff then begin
    Printf.eprintf "kanv_bench_ocaml_frames: the sides drew elsewhere (OCaml side shows %06x, C side %06x)\n" ml_seen
      c_seen;
    exit 1
  end;
  clear_rgb := (0.1, 0.1, 0.2);
  c_clear 0.1 0.1 0.2

let () =
  let top = Tk.openTk () in
  Kanv.init ();
  Wm.geometry_set top (Printf.sprintf "%dx%d+0+0" ((2 * size) + 8) size);
  let ml = Kanv.create ~double:true ~width:size ~height:size ~display top in
  let c = Kanv.create ~double:true ~width:size ~height:size top in
  c_attach (Kanv.handle c);
  Tk.place ~x:0 ~y:0 (Kanv.widget ml);
  Tk.place ~x:(size + 8) ~y:0 (Kanv.widget c);
  Tk.update ();
  check_sides ml c;
  ignore (ml_frames ml frames_per_block);
  ignore (c_frames (Kanv.handle c) frames_per_block);
  let ml_times = ref [] and c_times = ref [] in
  for i = 1 to pairs do
    let ml_t, c_t =
      if i mod 2 = 0 then
        let m = ml_frames ml frames_per_block in
        (m, c_frames (Kanv.handle c) frames_per_block)
      else
        let c' = c_frames (Kanv.handle c) frames_per_block in
        (ml_frames ml frames_per_block, c')
    in
    ml_times := ml_t :: !ml_times;
    c_times := c_t :: !c_times
  done;
  let fps times = float_of_int frames_per_block /. median times in
  Printf.printf "ocaml_fps_%d: %.1f\nc_fps_%d: %.1f\n%!" size (fps !ml_times) size (fps !c_times);
  print_ratio "ocaml_frame_ratio" (Array.of_list (List.rev !ml_times)) (Array.of_list (List.rev !c_times));
  Tk.destroy top
