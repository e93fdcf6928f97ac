(* frame_ratio.ml -- ocaml_frame_ratio: the frames per second of a widget
   whose display closure is OCaml (drawing through Kanv_gl, swapping and
   posting through Kanv) against those of a widget whose display callback is
   C and does the same drawing, call for call (frame_ratio_stubs.cpp).
   Both widgets are 400 x 400 and double-buffered, side by side; blocks of
   frames of the two alternate, and the ratio is the median of the ratios
   of neighbouring blocks, so that load on the machine falls on both alike. *)

external c_attach : Kanv.Raw.handle -> unit = "kanv_bench_c_attach"
external c_frames : Kanv.Raw.handle -> int -> float = "kanv_bench_c_frames"
external now : unit -> float = "kanv_bench_now"

let triangles = 300
let size = 400
let frames_per_block = 10
let pairs = 101

let corners =
  Array.init triangles (fun i ->
      let a = float_of_int i *. 0.37 in
      (cos a *. 0.8, sin (a *. 1.3) *. 0.8))

(* The frame the C callback draws, call for call. *)
let draw_scene frame =
  Kanv_gl.clear_color 0.1 0.1 0.2 1.0;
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
  ignore (ml_frames ml frames_per_block);
  ignore (c_frames (Kanv.handle c) frames_per_block);
  let ml_times = ref [] and c_times = ref [] and ratios = ref [] in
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
    c_times := c_t :: !c_times;
    ratios := (ml_t /. c_t) :: !ratios
  done;
  let fps times = float_of_int frames_per_block /. median times in
  Printf.printf "ocaml_fps_%d: %.1f\nc_fps_%d: %.1f\nocaml_frame_ratio: %.3f\n%!" size (fps !ml_times) size
    (fps !c_times) (median !ratios);
  Tk.destroy top
