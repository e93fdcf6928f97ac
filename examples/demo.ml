(* demo.ml -- the Kanv demo: a labltk window with a Kanv widget showing an
   animated, lit scene and a caption drawn with a bitmap font, and buttons
   that switch double buffering (the widget gets a new context while the
   scene goes on), save the view as EPS, and quit.

     kanv_demo_ocaml                                    runs until closed
     kanv_demo_ocaml --screenshot FILE.png [--eps FILE.eps]
                                                        runs a few seconds,
                    switching double buffering off and on again, saves the
                    view as EPS and the whole window as PNG, prints both
                    paths ("screenshot: FILE.png" last) and exits
     kanv_demo_ocaml --frames N                         runs N frames of the
                    scene and exits (the leak soak runs it under valgrind) *)

let screenshot = ref ""
let eps_file = ref "kanv-demo.eps"
let frames_wanted = ref 0

let () =
  Arg.parse
    [
      ("--screenshot", Arg.Set_string screenshot, "FILE  run a few seconds, then save the window as PNG and exit");
      ("--eps", Arg.Set_string eps_file, "FILE  where Save EPS writes (default kanv-demo.eps)");
      ("--frames", Arg.Set_int frames_wanted, "N  run N frames of the scene, then exit");
    ]
    (fun arg -> raise (Arg.Bad arg))
    "kanv_demo_ocaml [--screenshot FILE.png] [--eps FILE.eps] [--frames N]"

(* The scene: a cube turning on a tilted axis and a smaller one circling it,
   over a checked floor, lit by one light. *)

type scene = { mutable angle : float; mutable frames : int; mutable caption : Kanv.bitmap_font option }

let scene = { angle = 0.; frames = 0; caption = None }

let cube size =
  let s = size in
  let face (nx, ny, nz) corners =
    Kanv_gl.normal3 nx ny nz;
    List.iter (fun (x, y, z) -> Kanv_gl.vertex3 (x *. s) (y *. s) (z *. s)) corners
  in
  Kanv_gl.begin_ `quads;
  face (0., 0., 1.) [ (-1., -1., 1.); (1., -1., 1.); (1., 1., 1.); (-1., 1., 1.) ];
  face (0., 0., -1.) [ (-1., -1., -1.); (-1., 1., -1.); (1., 1., -1.); (1., -1., -1.) ];
  face (0., 1., 0.) [ (-1., 1., -1.); (-1., 1., 1.); (1., 1., 1.); (1., 1., -1.) ];
  face (0., -1., 0.) [ (-1., -1., -1.); (1., -1., -1.); (1., -1., 1.); (-1., -1., 1.) ];
  face (1., 0., 0.) [ (1., -1., -1.); (1., 1., -1.); (1., 1., 1.); (1., -1., 1.) ];
  face (-1., 0., 0.) [ (-1., -1., -1.); (-1., -1., 1.); (-1., 1., 1.); (-1., 1., -1.) ];
  Kanv_gl.end_ ()

let floor () =
  Kanv_gl.begin_ `quads;
  Kanv_gl.normal3 0. 1. 0.;
  for i = -6 to 5 do
    for j = -6 to 5 do
      if (i + j) land 1 = 0 then Kanv_gl.color3 0.35 0.38 0.45 else Kanv_gl.color3 0.2 0.22 0.28;
      let x = float_of_int i and z = float_of_int j in
      Kanv_gl.vertex3 x (-1.6) z;
      Kanv_gl.vertex3 x (-1.6) (z +. 1.);
      Kanv_gl.vertex3 (x +. 1.) (-1.6) (z +. 1.);
      Kanv_gl.vertex3 (x +. 1.) (-1.6) z
    done
  done;
  Kanv_gl.end_ ()

(* The rendering state: set in the reshape callback, which runs after
   creation and after every rebuild, since a rebuilt widget's new context
   shares the old one's display lists (the caption's font) but none of its
   state. *)
let set_state () =
  Kanv_gl.enable `depth_test;
  Kanv_gl.enable `lighting;
  Kanv_gl.enable `light0;
  Kanv_gl.enable `color_material;
  Kanv_gl.enable `normalize;
  Kanv_gl.light `light0 (`position (2., 4., 3., 0.));
  Kanv_gl.light `light0 (`diffuse (0.9, 0.9, 0.85, 1.));
  Kanv_gl.light `light0 (`ambient (0.25, 0.25, 0.3, 1.))

let on_create k = scene.caption <- Some (Kanv.load_bitmap_font k `Helvetica_18)

let on_reshape k =
  set_state ();
  let w = Kanv.width k and h = Kanv.height k in
  Kanv_gl.viewport 0 0 w h;
  Kanv_gl.matrix_mode `projection;
  Kanv_gl.load_identity ();
  let aspect = if h > 0 then float_of_int w /. float_of_int h else 1. in
  Kanv_gl.frustum (-0.5 *. aspect) (0.5 *. aspect) (-0.5) 0.5 1. 30.;
  Kanv_gl.matrix_mode `modelview

(* The caption, in window coordinates over the scene. *)
let draw_caption k text =
  match scene.caption with
  | None -> ()
  | Some font ->
      Kanv_gl.disable `lighting;
      Kanv_gl.disable `depth_test;
      Kanv_gl.matrix_mode `projection;
      Kanv_gl.push_matrix ();
      Kanv_gl.load_identity ();
      Kanv_gl.ortho 0. (float_of_int (Kanv.width k)) 0. (float_of_int (Kanv.height k)) (-1.) 1.;
      Kanv_gl.matrix_mode `modelview;
      Kanv_gl.push_matrix ();
      Kanv_gl.load_identity ();
      Kanv_gl.color3 1. 0.95 0.6;
      Kanv_gl.raster_pos2 12. (float_of_int (Kanv.height k - 28));
      Kanv.draw_string font text;
      Kanv_gl.pop_matrix ();
      Kanv_gl.matrix_mode `projection;
      Kanv_gl.pop_matrix ();
      Kanv_gl.matrix_mode `modelview;
      Kanv_gl.enable `depth_test;
      Kanv_gl.enable `lighting

(* Draws the frame without showing it: the display callback swaps, the EPS
   export reads it as drawn. *)
let draw k =
  Kanv_gl.clear_color 0.07 0.08 0.14 1.;
  Kanv_gl.clear [ `color; `depth ];
  Kanv_gl.load_identity ();
  Kanv_gl.translate 0. (-0.3) (-8.);
  Kanv_gl.rotate 20. 1. 0. 0.;
  floor ();
  Kanv_gl.push_matrix ();
  Kanv_gl.rotate scene.angle 0.3 1. 0.2;
  Kanv_gl.color3 0.9 0.35 0.3;
  cube 1.;
  Kanv_gl.pop_matrix ();
  Kanv_gl.push_matrix ();
  Kanv_gl.rotate (scene.angle *. 1.3) 0. 1. 0.;
  Kanv_gl.translate 2.6 0.4 0.;
  Kanv_gl.rotate (scene.angle *. 3.) 1. 0. 0.;
  Kanv_gl.color3 0.3 0.7 0.95;
  cube 0.4;
  Kanv_gl.pop_matrix ();
  let buffering = if Kanv.cget k "-double" = "1" then "double" else "single" in
  draw_caption k (Printf.sprintf "Kanv  -  frame %d, %s-buffered" scene.frames buffering)

let on_display k =
  draw k;
  Kanv.swap_buffers k

let on_timer k =
  scene.angle <- scene.angle +. 1.5;
  scene.frames <- scene.frames + 1;
  Kanv.post_redisplay k

let () =
  let top = Tk.openTk () in
  Wm.title_set top "Kanv demo";
  Kanv.init ();
  let view =
    Kanv.create ~width:480 ~height:340 ~double:true ~depth:true ~time:16 ~create:on_create ~reshape:on_reshape
      ~display:on_display ~timer:on_timer top
  in
  let buttons = Frame.create top in
  let double_label () = if Kanv.cget view "-double" = "1" then "Double buffering: on" else "Double buffering: off" in
  let toggle = Button.create buttons ~text:(double_label ()) in
  let switch_buffering () =
    Kanv.configure view ~double:(Kanv.cget view "-double" <> "1");
    Button.configure toggle ~text:(double_label ())
  in
  Button.configure toggle ~command:switch_buffering;
  let status = Label.create top ~text:"" ~anchor:`W in
  let save_eps () =
    Kanv.dump_to_eps ~render:draw view !eps_file;
    Label.configure status ~text:("Saved " ^ Filename.basename !eps_file)
  in
  let save = Button.create buttons ~text:"Save EPS" ~command:save_eps in
  let quit = Button.create buttons ~text:"Quit" ~command:(fun () -> Tk.destroy top) in
  Tk.pack [ Kanv.widget view ] ~fill:`Both ~expand:true;
  Tk.pack [ toggle; save; quit ] ~side:`Left ~padx:4 ~pady:4;
  Tk.pack [ buttons ] ~fill:`X;
  Tk.pack [ status ] ~fill:`X;
  if !frames_wanted > 0 then
    Kanv.set_timer view (fun k ->
        on_timer k;
        if scene.frames >= !frames_wanted then begin
          Printf.printf "frames: %d\n%!" scene.frames;
          Tk.destroy top
        end);
  if !screenshot <> "" then begin
    (* Headless: the buttons do what a user would make them do. *)
    let at ms action = ignore (Timer.add ~ms ~callback:action) in
    at 1000 switch_buffering;
    at 2000 switch_buffering;
    at 3000 (fun () ->
        save_eps ();
        Tk.update ();
        let width, height, rgb = Kanv_capture.window "." in
        Kanv_capture.write_png !screenshot width height rgb;
        Printf.printf "eps: %s\nscreenshot: %s\n%!" !eps_file !screenshot;
        Tk.destroy top)
  end;
  Kanv.mainLoop ()
