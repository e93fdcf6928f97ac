(* test_package.ml -- the Kanv package as a program uses it: creation with
   every option, configuration, callbacks routed to each widget's closures,
   drawing, fonts, EPS files, the overlay queries, errors, and callbacks
   that raise. *)

open Testing

let messages : string list ref = ref []

let take_messages () =
  let m = List.rev !messages in
  messages := [];
  m

let log : string list ref = ref []
let note entry = log := entry :: !log

let take_log () =
  let l = List.rev !log in
  log := [];
  l

let top = Tk.openTk ()

(* Shows a widget at ([x], 0) of the main window and waits until it is drawn. *)
let show ?(x = 0) k =
  Tk.place ~x ~y:0 (Kanv.widget k);
  mapped (Widget.name (Kanv.widget k))

let path k = Widget.name (Kanv.widget k)
let exists_window name = tcl [ "winfo"; "exists"; name ] = "1"

let clear_current r g b =
  Kanv_gl.viewport 0 0 10 10;
  Kanv_gl.clear_color r g b 1.;
  Kanv_gl.clear [ `color ];
  Kanv_gl.finish ()

let is_error = function Kanv.Error m -> Some m | _ -> None

(* Runs Kanv.update until [condition] holds or about five seconds have
   passed; the exceptions update raises go to [caught]. *)
let updating_until ?(caught = ref []) condition =
  let deadline = Unix.gettimeofday () +. 5.0 in
  let rec loop () =
    (try Kanv.update () with e -> caught := e :: !caught);
    if condition () then true
    else if Unix.gettimeofday () > deadline then false
    else (
      Unix.sleepf 0.002;
      loop ())
  in
  loop ()

(* Every option, set at creation and with configure, read back with cget.
   Creation refuses -overlay (no overlay can be made), and says so. *)
let created_value option expected = if option = "-overlay" then "0" else expected

let option_cases : (string * string * (Widget.toplevel Widget.widget -> Kanv.t) * (Kanv.t -> unit)) list =
  [
    ("-width", "123", (fun p -> Kanv.create ~width:123 p), fun k -> Kanv.configure ~width:123 k);
    ("-height", "77", (fun p -> Kanv.create ~height:77 p), fun k -> Kanv.configure ~height:77 k);
    ("-rgba", "1", (fun p -> Kanv.create ~rgba:true p), fun k -> Kanv.configure ~rgba:true k);
    ("-redsize", "4", (fun p -> Kanv.create ~redsize:4 p), fun k -> Kanv.configure ~redsize:4 k);
    ("-greensize", "4", (fun p -> Kanv.create ~greensize:4 p), fun k -> Kanv.configure ~greensize:4 k);
    ("-bluesize", "4", (fun p -> Kanv.create ~bluesize:4 p), fun k -> Kanv.configure ~bluesize:4 k);
    ("-double", "1", (fun p -> Kanv.create ~double:true p), fun k -> Kanv.configure ~double:true k);
    ("-depth", "1", (fun p -> Kanv.create ~depth:true p), fun k -> Kanv.configure ~depth:true k);
    ("-depthsize", "16", (fun p -> Kanv.create ~depthsize:16 p), fun k -> Kanv.configure ~depthsize:16 k);
    ("-accum", "1", (fun p -> Kanv.create ~accum:true p), fun k -> Kanv.configure ~accum:true k);
    ("-accumredsize", "8", (fun p -> Kanv.create ~accumredsize:8 p), fun k -> Kanv.configure ~accumredsize:8 k);
    ( "-accumgreensize",
      "8",
      (fun p -> Kanv.create ~accumgreensize:8 p),
      fun k -> Kanv.configure ~accumgreensize:8 k );
    ( "-accumbluesize",
      "8",
      (fun p -> Kanv.create ~accumbluesize:8 p),
      fun k -> Kanv.configure ~accumbluesize:8 k );
    ( "-accumalphasize",
      "8",
      (fun p -> Kanv.create ~accumalphasize:8 p),
      fun k -> Kanv.configure ~accumalphasize:8 k );
    ("-alpha", "1", (fun p -> Kanv.create ~alpha:true p), fun k -> Kanv.configure ~alpha:true k);
    ("-alphasize", "8", (fun p -> Kanv.create ~alphasize:8 p), fun k -> Kanv.configure ~alphasize:8 k);
    ("-stencil", "1", (fun p -> Kanv.create ~stencil:true p), fun k -> Kanv.configure ~stencil:true k);
    ("-stencilsize", "8", (fun p -> Kanv.create ~stencilsize:8 p), fun k -> Kanv.configure ~stencilsize:8 k);
    ("-auxbuffers", "0", (fun p -> Kanv.create ~auxbuffers:0 p), fun k -> Kanv.configure ~auxbuffers:0 k);
    ("-privatecmap", "1", (fun p -> Kanv.create ~privatecmap:true p), fun k -> Kanv.configure ~privatecmap:true k);
    ("-overlay", "1", (fun p -> Kanv.create ~overlay:true p), fun k -> Kanv.configure ~overlay:true k);
    ("-stereo", "1", (fun p -> Kanv.create ~stereo:true p), fun k -> Kanv.configure ~stereo:true k);
    ( "-cursor",
      "crosshair",
      (fun p -> Kanv.create ~cursor:(`Xcursor "crosshair") p),
      fun k -> Kanv.configure ~cursor:(`Xcursor "crosshair") k );
    ("-time", "250", (fun p -> Kanv.create ~time:250 p), fun k -> Kanv.configure ~time:250 k);
    (* The share options name a Kanv widget: the two tests below make one. *)
    ( "-sharelist",
      ".sharepeer",
      (fun p -> Kanv.create ~sharelist:".sharepeer" p),
      fun k -> Kanv.configure ~sharelist:".sharepeer" k );
    ( "-sharecontext",
      ".sharepeer",
      (fun p -> Kanv.create ~sharecontext:".sharepeer" p),
      fun k -> Kanv.configure ~sharecontext:".sharepeer" k );
    ("-ident", "a name", (fun p -> Kanv.create ~ident:"a name" p), fun k -> Kanv.configure ~ident:"a name" k);
    ("-indirect", "1", (fun p -> Kanv.create ~indirect:true p), fun k -> Kanv.configure ~indirect:true k);
    ("-samples", "4", (fun p -> Kanv.create ~samples:4 p), fun k -> Kanv.configure ~samples:4 k);
    ("-srgb", "1", (fun p -> Kanv.create ~srgb:true p), fun k -> Kanv.configure ~srgb:true k);
    ("-glversion", "3.3", (fun p -> Kanv.create ~glversion:(3, 3) p), fun k -> Kanv.configure ~glversion:(3, 3) k);
    ("-profile", "core", (fun p -> Kanv.create ~profile:`Core p), fun k -> Kanv.configure ~profile:`Core k);
    ("-debug", "1", (fun p -> Kanv.create ~debug:true p), fun k -> Kanv.configure ~debug:true k);
    ("-forwardcompat", "1", (fun p -> Kanv.create ~forwardcompat:true p), fun k -> Kanv.configure ~forwardcompat:true k);
    ("-swapinterval", "1", (fun p -> Kanv.create ~swapinterval:1 p), fun k -> Kanv.configure ~swapinterval:1 k);
  ]

let () =
  tcl_unit [ "wm"; "geometry"; "."; "600x500" ];

  test "create before init raises Error saying that init must be called after Tk.openTk" (fun () ->
      check_raises "create"
        ~expected:(function
          | Kanv.Error
              "Kanv: there is no command kanv: Kanv.init must be called, after Tk.openTk, before Kanv.create" ->
              Some ()
          | _ -> None)
        (fun () -> Kanv.create ~width:10 ~height:10 top);
      check_string "no window left" "" (tcl [ "winfo"; "children"; "." ]));

  Kanv.init ~prerr:(fun s -> messages := s :: !messages) ();

  test "init provides the command kanv in labltk's interpreter" (fun () ->
      check_string "kanv command" "kanv" (tcl [ "info"; "commands"; "kanv" ]);
      check_string "package" "1.5" (tcl [ "package"; "present"; "Kanv" ]));

  test "every option of create reaches the widget" (fun () ->
      check_int "options" 35 (List.length option_cases);
      let peer = Kanv.create ~name:"sharepeer" ~width:10 ~height:10 top in
      List.iter
        (fun (option, expected, create, _) ->
          let k = create top in
          check_string option (created_value option expected) (Kanv.cget k option);
          Kanv.destroy k)
        option_cases;
      Kanv.destroy peer;
      ignore (take_messages ()));

  test "every option of configure reaches the widget" (fun () ->
      let peer = Kanv.create ~name:"sharepeer" ~width:10 ~height:10 top in
      let k = Kanv.create top in
      List.iter
        (fun (option, expected, _, configure) ->
          configure k;
          check_string option expected (Kanv.cget k option))
        option_cases;
      Kanv.destroy k;
      Kanv.destroy peer;
      ignore (take_messages ()));

  test "a cursor with a colour is passed as one Tcl list" (fun () ->
      let k = Kanv.create ~cursor:(`Xcursorfg ("crosshair", `Red)) top in
      check_string "-cursor" "crosshair red" (Kanv.cget k "-cursor");
      Kanv.configure ~cursor:(`Xcursorfgbg ("watch", `Color "#102030", `White)) k;
      check_string "-cursor" "watch #102030 white" (Kanv.cget k "-cursor");
      Kanv.destroy k);

  test "a bad option value raises TkError with the widget's message and leaves no widget" (fun () ->
      List.iter
        (fun (what, message, create) ->
          let before = tcl [ "winfo"; "children"; "." ] in
          check_raises what ~expected:(tk_error message) (fun () ->
              create ~create:(fun _ -> note "create") ~destroy:(fun _ -> note "destroy") top);
          check_string (what ^ ": children of .") before (tcl [ "winfo"; "children"; "." ]);
          check_strings (what ^ ": closures") [] (take_log ()))
        [
          ( "-width -5",
            "Kanv: -width -5 is not a size " ^ size_holder ^ " can hold (0 to 32767 pixels)",
            fun ~create ~destroy p -> ignore (Kanv.create ~width:(-5) ~create ~destroy p) );
          ( "-cursor",
            "bad cursor spec \"no-such-cursor\"",
            fun ~create ~destroy p -> ignore (Kanv.create ~cursor:(`Xcursor "no-such-cursor") ~create ~destroy p) );
        ];
      check_string "kanv command" "kanv" (tcl [ "info"; "commands"; "kanv" ]));

  test "configure with a bad value raises TkError and the widget goes on drawing" (fun () ->
      let k = Kanv.create ~display:(fun _ -> note "display") top in
      check_raises "configure" ~expected:(tk_error ("Kanv: -height 40000 is not a size " ^ size_holder ^ " can hold (0 to 32767 pixels)"))
        (fun () -> Kanv.configure ~height:40000 k);
      check_int "height" 400 (Kanv.height k);
      Kanv.render k;
      check_strings "log" [ "display" ] (take_log ());
      Kanv.destroy k);

  test "callbacks reach the closures of their own widget" (fun () ->
      let closures name =
        ( (fun k -> note (Printf.sprintf "%s create %d" name (Kanv.width k))),
          (fun _ -> note (name ^ " display")),
          (fun k -> note (Printf.sprintf "%s reshape %dx%d" name (Kanv.width k) (Kanv.height k))),
          fun _ -> note (name ^ " destroy") )
      in
      let make name width =
        let create, display, reshape, destroy = closures name in
        Kanv.create ~width ~height:50 ~create ~display ~reshape ~destroy top
      in
      let a = make "a" 60 in
      let b = make "b" 70 in
      check_strings "creation" [ "a create 60"; "a reshape 60x50"; "b create 70"; "b reshape 70x50" ] (take_log ());
      Kanv.render b;
      Kanv.render a;
      check_strings "render" [ "b display"; "a display" ] (take_log ());
      show a;
      show ~x:300 b;
      ignore (take_log ());
      Tk.place ~width:90 ~height:40 (Kanv.widget b);
      check "b resized" (pump_until (fun () -> Kanv.width b = 90));
      check_strings "resize" [ "b reshape 90x40" ] (List.filter (fun e -> not (contains ~part:"display" e)) (take_log ()));
      Kanv.destroy b;
      check_strings "b destroyed" [ "b destroy" ] (take_log ());
      Kanv.post_redisplay a;
      Kanv.update ();
      check_strings "a still routed" [ "a display" ] (take_log ());
      Kanv.destroy a;
      check_strings "a destroyed" [ "a destroy" ] (take_log ()));

  test "the destroy closure gets its widget, valid until it returns, with -ident already gone" (fun () ->
      let seen = ref [] in
      let rec k =
        lazy
          (Kanv.create ~ident:"named" ~width:64 ~height:32
             ~destroy:(fun k' ->
               seen :=
                 [
                   string_of_bool (k' == Lazy.force k);
                   Kanv.ident k';
                   string_of_int (Kanv.width k');
                   string_of_bool (Kanv.exists k');
                 ])
             top)
      in
      let k = Lazy.force k in
      check_string "ident" "named" (Kanv.ident k);
      Kanv.destroy k;
      check_strings "seen" [ "true"; ""; "64"; "true" ] !seen;
      check_bool "exists afterwards" false (Kanv.exists k);
      check_raises "width afterwards" ~expected:is_error (fun () -> Kanv.width k);
      check_raises "render afterwards" ~expected:is_error (fun () -> Kanv.render k));

  test "in the destroy closure the widget-command calls raise Error, destroy does nothing, the handle calls work"
    (fun () ->
      let outcomes = ref [] in
      let outcome name f =
        let r = match f () with () -> "ok" | exception Kanv.Error _ -> "Error" | exception e -> Printexc.to_string e in
        outcomes := (name ^ " " ^ r) :: !outcomes
      in
      let k =
        Kanv.create ~width:40 ~height:30
          ~destroy:(fun k ->
            outcome "configure" (fun () -> Kanv.configure ~width:37 k);
            outcome "cget" (fun () -> ignore (Kanv.cget k "-width"));
            outcome "render" (fun () -> Kanv.render k);
            outcome "make_current" (fun () -> Kanv.make_current k);
            outcome "destroy" (fun () -> Kanv.destroy k);
            outcome "post_redisplay" (fun () -> Kanv.post_redisplay k);
            outcome "swap_buffers" (fun () -> Kanv.swap_buffers k);
            outcome "width" (fun () -> ignore (Kanv.width k)))
          top
      in
      Kanv.destroy k;
      check_strings "outcomes"
        [ "configure Error"; "cget Error"; "render Error"; "make_current Error"; "destroy ok"; "post_redisplay ok";
          "swap_buffers ok"; "width ok" ]
        (List.rev !outcomes);
      check_bool "exists afterwards" false (Kanv.exists k);
      pump ());

  test "once destroy has returned, every call says the widget has been destroyed" (fun () ->
      let calls k =
        [
          ("width", fun () -> ignore (Kanv.width k));
          ("height", fun () -> ignore (Kanv.height k));
          ("ident", fun () -> ignore (Kanv.ident k));
          ("post_redisplay", fun () -> Kanv.post_redisplay k);
          ("swap_buffers", fun () -> Kanv.swap_buffers k);
          ("render", fun () -> Kanv.render k);
          ("make_current", fun () -> Kanv.make_current k);
          ("configure", fun () -> Kanv.configure ~width:20 k);
          ("cget", fun () -> ignore (Kanv.cget k "-width"));
          ("dump_to_eps", fun () -> Kanv.dump_to_eps k (Filename.concat (Filename.get_temp_dir_name ()) "kanv-gone.eps"));
          ("load_bitmap_font", fun () -> ignore (Kanv.load_bitmap_font k `Fixed));
          ("use_layer", fun () -> Kanv.use_layer k `normal);
          ("exists_overlay", fun () -> ignore (Kanv.exists_overlay k));
          ("destroy", fun () -> Kanv.destroy k);
        ]
      in
      let says k =
        List.map
          (fun (name, f) ->
            match f () with
            | () -> name ^ " returned"
            | exception Kanv.Error m -> name ^ " " ^ m
            | exception e -> name ^ " " ^ Printexc.to_string e)
          (calls k)
      in
      let expected k = List.map (fun (name, _) -> name ^ " Kanv: the widget " ^ path k ^ " has been destroyed") (calls k) in
      (* Destroyed from outside its callbacks: released at once. *)
      let k = Kanv.create ~width:30 ~height:20 top in
      Kanv.destroy k;
      check_strings "after destroy" (expected k) (says k);
      (* Destroyed from its own display closure, under render: the library
         holds the record until render returns, and the destroy closure
         runs then; the calls in between say the same. *)
      let between = ref [] and destroy_ran = ref false in
      let rec k2 =
        lazy
          (Kanv.create ~width:30 ~height:20
             ~display:(fun k ->
               Kanv.destroy k;
               between := says (Lazy.force k2))
             ~destroy:(fun _ -> destroy_ran := true)
             top)
      in
      let k2 = Lazy.force k2 in
      Kanv.render k2;
      check_strings "between destroy and the release" (expected k2) !between;
      check_bool "the destroy closure ran" true !destroy_ran;
      check_strings "after the release" (expected k2) (says k2);
      pump ());

  test "a widget destroyed by Tk (its parent going) runs its destroy closure" (fun () ->
      let frame = Frame.create top in
      let k = Kanv.create ~destroy:(fun _ -> note "destroy") frame in
      Tk.destroy frame;
      pump ();
      check_strings "log" [ "destroy" ] (take_log ());
      check_bool "exists" false (Kanv.exists k));

  test "make_current, render, post_redisplay and swap_buffers" (fun () ->
      let a = Kanv.create ~width:20 ~height:20 top in
      let b = Kanv.create ~width:20 ~height:20 ~double:true top in
      show a;
      show ~x:300 b;
      Kanv.make_current a;
      clear_current 1. 0. 0.;
      Kanv.make_current b;
      clear_current 0. 1. 0.;
      Kanv.swap_buffers b;
      Kanv.make_current a;
      check_rgb "a's context" (255, 0, 0) (pixel 2 2);
      Screen.check_shown "b shown after its swap" (0, 255, 0) (path b) 2 2;
      let displays = ref 0 in
      Kanv.set_display b (fun k ->
          incr displays;
          clear_current 0. 0. 1.;
          Kanv.swap_buffers k);
      Kanv.render b;
      check_int "render" 1 !displays;
      Screen.check_shown "b drawn by render" (0, 0, 255) (path b) 2 2;
      Kanv.post_redisplay b;
      Kanv.post_redisplay b;
      Kanv.update ();
      check_int "two posts, one redraw" 2 !displays;
      Kanv.destroy a;
      Kanv.destroy b);

  test "width and height are the window's size; the options are the size asked for" (fun () ->
      let k = Kanv.create ~width:140 ~height:60 top in
      check_int "width" 140 (Kanv.width k);
      check_int "height" 60 (Kanv.height k);
      Kanv.configure ~width:150 k;
      check_int "width after configure, before any geometry manager" 140 (Kanv.width k);
      show k;
      check_int "width once placed at the size asked for" 150 (Kanv.width k);
      Tk.place ~width:110 ~height:90 (Kanv.widget k);
      check "resized" (pump_until (fun () -> Kanv.width k = 110 && Kanv.height k = 90));
      check_string "-width" "150" (Kanv.cget k "-width");
      check_string "-height" "60" (Kanv.cget k "-height");
      Kanv.destroy k);

  test "a size set with configure reaches the reshape closure, or the viewport without one" (fun () ->
      let shaped = Kanv.create ~width:50 ~height:40 ~reshape:(fun k ->
          note (Printf.sprintf "reshape %dx%d" (Kanv.width k) (Kanv.height k))) top in
      let plain = Kanv.create ~width:50 ~height:40 top in
      show shaped;
      show ~x:100 plain;
      ignore (take_log ());
      Kanv.configure ~width:100 shaped;
      Kanv.configure ~width:70 ~height:30 plain;
      Kanv.update ();
      check_strings "reshape" [ "reshape 100x40" ] (take_log ());
      Kanv.make_current plain;
      check_eq
        (fun (a, b, c, d) -> Printf.sprintf "(%d, %d, %d, %d)" a b c d)
        "viewport" (0, 0, 70, 30) (Kanv_gl.get_viewport ());
      Kanv.destroy shaped;
      Kanv.destroy plain);

  test "a rebuild keeps the display lists, runs reshape, and does not create again" (fun () ->
      let list = ref 0 in
      let k =
        Kanv.create ~width:30 ~height:30
          ~create:(fun _ ->
            note "create";
            list := Kanv_gl.gen_lists 1;
            Kanv_gl.new_list !list `compile;
            Kanv_gl.color3 1. 1. 1.;
            Kanv_gl.end_list ())
          ~reshape:(fun _ -> note "reshape")
          top
      in
      check_strings "creation" [ "create"; "reshape" ] (take_log ());
      Kanv.configure ~double:true k;
      check_strings "rebuild" [ "reshape" ] (take_log ());
      Kanv.make_current k;
      check "the list survives" (Kanv_gl.is_list !list);
      check_string "-double" "1" (Kanv.cget k "-double");
      Kanv.destroy k);

  test "without a reshape closure the viewport follows the size" (fun () ->
      let k = Kanv.create ~width:80 ~height:50 top in
      show k;
      Tk.place ~width:120 ~height:70 (Kanv.widget k);
      check "resized" (pump_until (fun () -> Kanv.width k = 120));
      Kanv.make_current k;
      check_eq
        (fun (a, b, c, d) -> Printf.sprintf "(%d, %d, %d, %d)" a b c d)
        "viewport" (0, 0, 120, 70) (Kanv_gl.get_viewport ());
      Kanv.destroy k);

  test "the timer closure ticks; set_timer needs a widget created with a timer" (fun () ->
      let ticks = ref 0 in
      let k = Kanv.create ~time:5 ~timer:(fun _ -> incr ticks) top in
      check "ticks" (pump_until (fun () -> !ticks >= 3));
      let other = ref 0 in
      Kanv.set_timer k (fun _ -> incr other);
      check "the new closure ticks" (pump_until (fun () -> !other >= 2));
      Kanv.destroy k;
      let plain = Kanv.create top in
      check_raises "set_timer"
        ~expected:(function
          | Kanv.Error m
            when m = "Kanv: the widget " ^ path plain
                     ^ " was created without a timer: only a widget created with ~timer has one" ->
              Some ()
          | _ -> None)
        (fun () -> Kanv.set_timer plain ignore);
      Kanv.destroy plain);

  test "stop_timer and start_timer pause and resume the ticks; the widget stays" (fun () ->
      let ticks = ref 0 in
      let k = Kanv.create ~time:2 ~timer:(fun _ -> incr ticks) top in
      check "ticks" (pump_until (fun () -> !ticks >= 2));
      Kanv.stop_timer k;
      let at = !ticks in
      ignore (pump_until ~seconds:0.1 (fun () -> false));
      check_int "no tick while stopped" at !ticks;
      Kanv.start_timer k;
      check "ticks again" (pump_until (fun () -> !ticks > at));
      Kanv.destroy k;
      let plain = Kanv.create top in
      Kanv.stop_timer plain;
      check_raises "start_timer without ~timer" ~expected:is_error (fun () -> Kanv.start_timer plain);
      Kanv.destroy plain;
      check_raises "stop_timer after destroy" ~expected:is_error (fun () -> Kanv.stop_timer plain));

  test "~time:0 keeps pace with the redraws and lets the event loop go idle; a period out of range is refused"
    (fun () ->
      let ticks = ref 0 and draws = ref 0 in
      let k =
        Kanv.create ~time:0 ~timer:(fun k -> incr ticks; Kanv.post_redisplay k) ~display:(fun _ -> incr draws) top
      in
      Tk.place ~x:0 ~y:0 (Kanv.widget k);
      (* What update does, bounded: serve events until none is ready. *)
      let settles () =
        let rec go n = n > 0 && ((not (Protocol.do_one_event [ Protocol.DONT_WAIT; Protocol.ALL_EVENTS ])) || go (n - 1)) in
        go 100000
      in
      let deadline = Unix.gettimeofday () +. 5.0 in
      while !draws < 20 && Unix.gettimeofday () < deadline do ignore (settles ()) done;
      check "redraws run" (!draws >= 20);
      check "every tick's redraw ran before the next tick" (!draws >= !ticks - 1);
      check "the event loop goes idle between frames" (settles ());
      check_raises "~time:3000000000" ~expected:(tk_error "Kanv: -time 3000000000 is not a timer period (0 to 2147483647 milliseconds)")
        (fun () -> Kanv.configure ~time:3000000000 k);
      check_string "the period before is kept" "0" (Kanv.cget k "-time");
      Kanv.destroy k);

  let font_widget = Kanv.create ~width:120 ~height:40 top in
  show font_widget;

  let drawn_by draw =
    Kanv.make_current font_widget;
    Kanv_gl.viewport 0 0 120 40;
    Kanv_gl.matrix_mode `projection;
    Kanv_gl.load_identity ();
    Kanv_gl.ortho 0. 120. 0. 40. (-1.) 1.;
    Kanv_gl.matrix_mode `modelview;
    Kanv_gl.load_identity ();
    Kanv_gl.clear_color 0. 0. 0. 1.;
    Kanv_gl.clear [ `color ];
    Kanv_gl.color3 1. 1. 1.;
    Kanv_gl.raster_pos2 4. 8.;
    draw ();
    Kanv_gl.finish ();
    Kanv_gl.read_pixels ~x:0 ~y:0 ~width:120 ~height:40 `luminance
  in
  let drawn font text = drawn_by (fun () -> Kanv.draw_string font text) in
  (* What the font's lists draw for these character codes, byte by byte. *)
  let drawn_codes font codes =
    drawn_by (fun () ->
        Kanv_gl.list_base (Kanv.font_list_base font);
        Kanv_gl.call_lists codes)
  in
  let lit image = Bytes.fold_left (fun n c -> if c <> '\000' then n + 1 else n) 0 image in

  test "every built-in font loads and draws" (fun () ->
      List.iter
        (fun font ->
          let f = Kanv.load_bitmap_font font_widget font in
          check "drawn" (lit (drawn f "Kanv") > 0);
          Kanv.unload_bitmap_font font_widget f)
        [ `Fixed; `Fixed_8x13; `Fixed_9x15; `Times_10; `Times_24; `Helvetica_10; `Helvetica_12; `Helvetica_18 ]);

  test "a font by name reaches the library boxed, and draws as that font" (fun () ->
      let by_name = Kanv.load_bitmap_font font_widget (`Font "9x15") in
      let builtin = Kanv.load_bitmap_font font_widget `Fixed_9x15 in
      let fixed = Kanv.load_bitmap_font font_widget `Fixed in
      let image = drawn by_name "Kanv 15" in
      check "drawn" (lit image > 0);
      check "as 9x15" (Bytes.equal image (drawn builtin "Kanv 15"));
      check "not as fixed" (not (Bytes.equal image (drawn fixed "Kanv 15")));
      let helvetica = Kanv.load_bitmap_font font_widget (`Font "Helvetica 14 bold") in
      check "a Tk font description" (lit (drawn helvetica "Kanv") > 0);
      List.iter (Kanv.unload_bitmap_font font_widget) [ by_name; builtin; fixed; helvetica ]);

  test "a font that cannot be loaded raises Kanv.Error; an unloaded font draws nothing" (fun () ->
      check_raises "load" ~expected:is_error (fun () ->
          Kanv.load_bitmap_font font_widget (`Font "Helvetica 12 nosuchstyle"));
      let f = Kanv.load_bitmap_font font_widget `Fixed in
      let base = Kanv.font_list_base f in
      Kanv.unload_bitmap_font font_widget f;
      Kanv.make_current font_widget;
      check "lists deleted" (not (Kanv_gl.is_list (base + 65)));
      check_raises "draw_string" ~expected:is_error (fun () -> Kanv.draw_string f "x"));

  test "unload through another widget raises naming both; after its widget goes, unload does nothing" (fun () ->
      let f = Kanv.load_bitmap_font font_widget `Fixed_9x15 in
      let base = Kanv.font_list_base f in
      let other = Kanv.create ~width:20 ~height:20 top in
      show ~x:300 other;
      Kanv.make_current other;
      (* The other context's own lists, at the names the font has in font_widget's. *)
      let own_count = base + 300 in
      let own = Kanv_gl.gen_lists own_count in
      check "the other context has lists at the font's names" (own <= base + 65 && base + 65 < own + own_count);
      let message =
        Printf.sprintf "Kanv: the bitmap font at list base %d was loaded in %s, not in %s: unload it through %s"
          base (path font_widget) (path other) (path font_widget)
      in
      check_raises "through the other widget"
        ~expected:(function Kanv.Error m when m = message -> Some m | _ -> None)
        (fun () -> Kanv.unload_bitmap_font other f);
      check "the other widget's lists stay" (Kanv_gl.is_list (base + 65));
      check "the font still draws" (lit (drawn f "Kanv") > 0);
      (* Through its own widget, with the other's context current: the
         font goes from its context, the other stays current. *)
      Kanv.make_current other;
      Kanv.unload_bitmap_font font_widget f;
      check "the other context is still current, its lists with it" (Kanv_gl.is_list (base + 65));
      Kanv.make_current font_widget;
      check "the font's lists are gone" (not (Kanv_gl.is_list (base + 65)));
      (* A font of a widget that is destroyed. *)
      let doomed = Kanv.create ~width:20 ~height:20 top in
      show ~x:340 doomed;
      let g = Kanv.load_bitmap_font doomed `Fixed in
      Kanv.destroy doomed;
      Kanv.make_current other;
      Kanv.unload_bitmap_font other g;
      Kanv.unload_bitmap_font doomed g;
      check "the other widget's lists stay" (Kanv_gl.is_list (Kanv.font_list_base g + 65));
      List.iter
        (fun (what, f) -> check_raises what ~expected:is_error f)
        [
          ("draw_string", fun () -> Kanv.draw_string g "x");
          ("text_width", fun () -> ignore (Kanv.text_width g "x"));
          ("font_metrics", fun () -> ignore (Kanv.font_metrics g));
        ];
      Kanv_gl.delete_lists own own_count;
      Kanv.destroy other);

  test "draw_string decodes UTF-8: Latin-1 from the lists, '?' for the rest and for ill-formed bytes" (fun () ->
      let f = Kanv.load_bitmap_font font_widget `Fixed_9x15 in
      List.iter
        (fun (text, codes) ->
          let image = drawn f text in
          check (Printf.sprintf "%S draws" text) (lit image > 0);
          check (Printf.sprintf "%S draws as the codes %S" text codes) (Bytes.equal image (drawn_codes f codes)))
        [
          ("Kanv", "Kanv");
          ("caf\xc3\xa9 \xc3\xbf", "caf\xe9 \xff");
          ("\xe2\x82\xac" ^ "5", "?5");
          ("a\xf0\x9f\x98\x80z", "a?z");
          ("a\x80z", "a?z");
          ("a\xc3", "a?");
          ("\xe2\x82x", "?x");
          ("\xc0\x80", "??");
          ("\xed\xa0\x80", "???");
          ("\xf4\x90\x80\x80", "????");
          ("\xff", "?");
        ];
      check "\"\xc3\xa9\" is not its two bytes" (not (Bytes.equal (drawn f "\xc3\xa9") (drawn_codes f "\xc3\xa9")));
      Kanv.unload_bitmap_font font_widget f);

  test "text_width and font_metrics are Tk's font measure and font metrics of the font loaded" (fun () ->
      let text = "Kanv caf\xc3\xa9 \xe2\x82\xac" ^ "5 {gy}" and measured = "Kanv caf\xc3\xa9 ?5 {gy}" in
      List.iter
        (fun (font, description) ->
          let f = Kanv.load_bitmap_font font_widget font in
          let tk option = int_of_string (tcl [ "font"; "metrics"; description; option ]) in
          check_int (description ^ ": width") (int_of_string (tcl [ "font"; "measure"; description; measured ]))
            (Kanv.text_width f text);
          check_int (description ^ ": empty") 0 (Kanv.text_width f "");
          let m = Kanv.font_metrics f in
          check_int (description ^ ": ascent") (tk "-ascent") m.Kanv.ascent;
          check_int (description ^ ": descent") (tk "-descent") m.Kanv.descent;
          check_int (description ^ ": line height") (tk "-linespace") m.Kanv.line_height;
          check (description ^ ": sizes") (m.Kanv.ascent > 0 && m.Kanv.line_height >= m.Kanv.ascent + m.Kanv.descent);
          Kanv.unload_bitmap_font font_widget f;
          check_raises (description ^ ": unloaded") ~expected:is_error (fun () -> Kanv.text_width f "x"))
        [
          (`Font "Helvetica 14 bold", "Helvetica 14 bold");
          (`Fixed_9x15, "9x15");
          (`Times_24, "-adobe-times-medium-r-normal--24-240-75-75-p-124-iso8859-1");
          (`Helvetica_10, "-adobe-helvetica-medium-r-normal--10-100-75-75-p-57-iso8859-1");
        ]);

  Kanv.destroy font_widget;
  let dir = scratch_dir () in

  test "dump_to_eps writes what render draws, in colour or grey, with the widget's context current" (fun () ->
      let k = Kanv.create ~width:24 ~height:16 ~double:true top in
      let other = Kanv.create ~width:10 ~height:10 top in
      show k;
      show ~x:300 other;
      List.iter
        (fun (colour, components) ->
          let file = Filename.concat dir (Printf.sprintf "package-%b.eps" colour) in
          Kanv.make_current other;
          Kanv.dump_to_eps ~colour
            ~render:(fun _ ->
              Kanv_gl.viewport 0 0 24 16;
              Kanv_gl.clear_color 1. 1. 1. 1.;
              Kanv_gl.clear [ `color ])
            k file;
          let text = read_eps file in
          check "header" (starts_with ~prefix:"%!PS-Adobe-2.0 EPSF-1.2\n" text);
          check "bounding box" (contains ~part:"%%BoundingBox: 0 0 24 16\n" text);
          let setup = Printf.sprintf "false %d\ncolorimage\n" components in
          check "components" (contains ~part:setup text);
          (* The samples: every pixel as white as the render made it. *)
          let lines = String.split_on_char '\n' text in
          let rec samples = function
            | "colorimage" :: rest -> List.filter (fun l -> l <> "" && l <> "grestore") rest
            | _ :: rest -> samples rest
            | [] -> []
          in
          let digits = String.concat "" (samples lines) in
          check_int "sample digits" (24 * 16 * components * 2) (String.length digits);
          check "all white" (String.for_all (fun c -> c = 'f') digits))
        [ (true, 3); (false, 1) ];
      Kanv.destroy k;
      Kanv.destroy other);

  test "a render that raises leaves dump_to_eps before anything is written; the widget goes on" (fun () ->
      let k = Kanv.create ~width:10 ~height:10 ~display:(fun _ -> note "display") top in
      let file = Filename.concat dir "kept.eps" in
      let out = open_out file in
      output_string out "earlier contents";
      close_out out;
      check_raises "dump" ~expected:(failure "render failed") (fun () ->
          Kanv.dump_to_eps ~render:(fun _ -> failwith "render failed") k file);
      check_string "the earlier file" "earlier contents" (read_file file);
      Kanv.render k;
      check_strings "log" [ "display" ] (take_log ());
      Kanv.dump_to_eps k file;
      check "written afterwards" (starts_with ~prefix:"%!PS-Adobe" (read_file file));
      Kanv.destroy k);

  test "a dump that cannot write raises TkError \"Dump to EPS file failed: PATH: REASON\"" (fun () ->
      let k = Kanv.create ~width:10 ~height:10 top in
      let file = Filename.concat dir "missing/x.eps" in
      check_raises "dump"
        ~expected:(tk_error ("Dump to EPS file failed: " ^ file ^ ": No such file or directory"))
        (fun () -> Kanv.dump_to_eps k file);
      Kanv.destroy k);

  test "the overlay: refused with a message, and the queries say there is none" (fun () ->
      ignore (take_messages ());
      let k = Kanv.create ~overlay:true top in
      check_strings "messages" [ "Warning: couldn't setup overlay.\n" ] (take_messages ());
      check_bool "exists_overlay" false (Kanv.exists_overlay k);
      check_int "transparent value" 0 (Kanv.overlay_transparent_value k);
      check_raises "show_overlay" ~expected:(invalid_argument "Kanv_ShowOverlay: not implemented") (fun () ->
          Kanv.show_overlay k);
      Kanv.use_layer k `overlay;
      Kanv.use_layer k `normal;
      Kanv.hide_overlay k;
      Kanv.post_overlay_redisplay k;
      Kanv.update ();
      Kanv.destroy k);

  test "the primitives are reachable with a widget's handle" (fun () ->
      let k = Kanv.create ~width:33 ~height:44 ~ident:"raw" top in
      let h = Kanv.handle k in
      check_int "width" 33 (Kanv.Raw.width h);
      check_int "height" 44 (Kanv.Raw.height h);
      check_string "ident" "raw" (Kanv.Raw.ident h);
      Kanv.destroy k;
      check_raises "handle afterwards" ~expected:is_error (fun () -> Kanv.handle k));

  (* Callbacks that raise *)

  test "a display closure that raises: render raises it, and the widget goes on" (fun () ->
      let raising = ref true in
      let k =
        Kanv.create ~width:20 ~height:20
          ~display:(fun _ ->
            note "display";
            if !raising then failwith "display failed")
          ~destroy:(fun _ -> note "destroy")
          top
      in
      check_raises "render" ~expected:(failure "display failed") (fun () -> Kanv.render k);
      raising := false;
      Kanv.render k;
      Kanv.post_redisplay k;
      Kanv.update ();
      Kanv.destroy k;
      (* The destroy closure shows that nothing holds the record any more. *)
      check_strings "log" [ "display"; "display"; "display"; "destroy" ] (take_log ()));

  test "a display closure that raises at idle time: update raises it, and the widget redraws later" (fun () ->
      let raising = ref false in
      let k =
        Kanv.create
          ~display:(fun _ ->
            note "display";
            if !raising then raise Exit)
          top
      in
      show k;
      ignore (take_log ());
      raising := true;
      Kanv.post_redisplay k;
      check_raises "update" ~expected:(function Exit -> Some "Exit" | _ -> None) Kanv.update;
      raising := false;
      Kanv.post_redisplay k;
      Kanv.update ();
      check_strings "log" [ "display"; "display" ] (take_log ());
      Kanv.destroy k);

  test "a timer closure that raises: the exception reaches update, and the timer goes on" (fun () ->
      let ticks = ref 0 in
      let k =
        Kanv.create ~time:5
          ~timer:(fun _ ->
            incr ticks;
            if !ticks = 1 then failwith "first tick")
          top
      in
      let caught = ref [] in
      check "more ticks" (updating_until ~caught (fun () -> !ticks >= 3));
      check_strings "raised by update" [ "Failure(\"first tick\")" ] (List.map Printexc.to_string !caught);
      Kanv.destroy k);

  test "a reshape closure that raises on a resize: update raises it, the widget has its new size" (fun () ->
      let raising = ref false in
      let k =
        Kanv.create ~width:50 ~height:50
          ~reshape:(fun _ -> if !raising then failwith "reshape failed")
          ~display:(fun _ -> note "display")
          top
      in
      show k;
      raising := true;
      Tk.place ~width:70 ~height:60 (Kanv.widget k);
      check_raises "update" ~expected:(failure "reshape failed") Kanv.update;
      check_int "width" 70 (Kanv.width k);
      raising := false;
      ignore (take_log ());
      Kanv.render k;
      check_strings "log" [ "display" ] (take_log ());
      Kanv.destroy k);

  test "a create closure that raises: create raises it and leaves no widget" (fun () ->
      let before = tcl [ "winfo"; "children"; "." ] in
      check_raises "create" ~expected:(failure "create failed") (fun () ->
          Kanv.create ~create:(fun _ -> failwith "create failed") ~destroy:(fun _ -> note "destroy") top);
      check_string "children of ." before (tcl [ "winfo"; "children"; "." ]);
      check_strings "log" [ "destroy" ] (take_log ()));

  test "a destroy closure that raises: destroy raises it and the widget is gone" (fun () ->
      let k = Kanv.create ~destroy:(fun _ -> failwith "destroy failed") top in
      let name = path k in
      check_raises "destroy" ~expected:(failure "destroy failed") (fun () -> Kanv.destroy k);
      check_bool "exists" false (Kanv.exists k);
      check_bool "window" false (exists_window name));

  test "under labltk's own event handling a raising closure's exception does not escape" (fun () ->
      let raising = ref false in
      let k =
        Kanv.create
          ~display:(fun _ ->
            note "display";
            if !raising then failwith "handed to labltk")
          top
      in
      show k;
      ignore (take_log ());
      raising := true;
      Kanv.post_redisplay k;
      Protocol.do_pending ();
      raising := false;
      Kanv.post_redisplay k;
      Protocol.do_pending ();
      check_strings "log" [ "display"; "display" ] (take_log ());
      Kanv.destroy k);

  test "the context options: format tells what the context has, and a core widget is core" (fun () ->
      let k = Kanv.create ~width:40 ~height:40 ~double:true ~samples:4 ~debug:true top in
      let f = Kanv.format k in
      check_int "samples" 4 f.samples;
      check_bool "debug" true f.debug;
      check_bool "double" true f.double;
      check_bool "version" true (f.version <> "" && f.major >= 1);
      check_bool "renderer" true (f.renderer <> "");
      let core = Kanv.create ~width:40 ~height:40 ~glversion:(3, 3) ~profile:`Core top in
      let g = Kanv.format core in
      check_bool "core profile" true (g.profile = `Core);
      check_bool "at least 3.3" true ((g.major, g.minor) >= (3, 3));
      check_string "cget -glversion" "3.3" (Kanv.cget core "-glversion");
      check_raises "no such version"
        ~expected:(function
          | Protocol.TkError m
            when String.length m > 40 && String.sub m 0 40 = "Kanv: couldn't create an OpenGL 9.9 core" ->
              Some m
          | _ -> None)
        (fun () -> ignore (Kanv.create ~glversion:(9, 9) ~profile:`Core top));
      Kanv.destroy k;
      Kanv.destroy core);

  test "get_proc_address finds GL functions in the widget's context, 0 for a name GL lacks" (fun () ->
      let k = Kanv.create ~width:10 ~height:10 top in
      check_bool "glGenVertexArrays" true (Kanv.get_proc_address k "glGenVertexArrays" <> 0n);
      check_bool "no such function" true (Kanv.get_proc_address k "glNoSuchFunctionAtAll" = 0n);
      Kanv.destroy k;
      check_raises "a destroyed widget" ~expected:is_error (fun () -> ignore (Kanv.get_proc_address k "glFlush")));

  test "context_generation changes at every rebuild, and resize gets the size each time" (fun () ->
      let sizes = ref [] in
      let k =
        Kanv.create ~width:30 ~height:20
          ~resize:(fun k ~width ~height -> sizes := (Kanv.context_generation k, width, height) :: !sizes)
          top
      in
      let first = Kanv.context_generation k in
      Kanv.configure ~depth:true k;
      let second = Kanv.context_generation k in
      Kanv.configure ~samples:4 k;
      let third = Kanv.context_generation k in
      check_bool "changes" true (first <> second && second <> third);
      check_eq
        (fun l -> String.concat "; " (List.map (fun (g, w, h) -> Printf.sprintf "%d %dx%d" g w h) l))
        "the resize calls" [ (first, 30, 20); (second, 30, 20); (third, 30, 20) ] (List.rev !sizes);
      Kanv.destroy k);

  test "a bitmap font loaded through one widget draws in a widget that shares with it" (fun () ->
      let a = Kanv.create ~width:80 ~height:30 ~double:true top in
      show a;
      let font = Kanv.load_bitmap_font a `Fixed_9x15 in
      let b = Kanv.create ~width:80 ~height:30 ~double:true ~share:a top in
      show ~x:100 b;
      check_string "-sharecontext" (path a) (Kanv.cget b "-sharecontext");
      Kanv.make_current b;
      Kanv_gl.viewport 0 0 80 30;
      Kanv_gl.matrix_mode `projection;
      Kanv_gl.load_identity ();
      Kanv_gl.ortho 0. 80. 0. 30. (-1.) 1.;
      Kanv_gl.matrix_mode `modelview;
      Kanv_gl.load_identity ();
      Kanv_gl.clear_color 0. 0. 0. 1.;
      Kanv_gl.clear [ `color ];
      Kanv_gl.color3 1. 1. 1.;
      Kanv_gl.raster_pos2 4. 8.;
      Kanv.draw_string font "Hello";
      Kanv_gl.finish ();
      Kanv_gl.read_buffer `back;
      check_bool "the text lit pixels of b" true (lit_pixels 80 30 > 20);
      Kanv.unload_bitmap_font a font;
      Kanv.destroy b;
      Kanv.destroy a);

  (* What [font] draws of "Hello" through Kanv.draw_string with [k]'s context current. *)
  let lit_through k font =
    Kanv.make_current k;
    Kanv_gl.viewport 0 0 80 30;
    Kanv_gl.matrix_mode `projection;
    Kanv_gl.load_identity ();
    Kanv_gl.ortho 0. 80. 0. 30. (-1.) 1.;
    Kanv_gl.matrix_mode `modelview;
    Kanv_gl.load_identity ();
    Kanv_gl.clear_color 0. 0. 0. 1.;
    Kanv_gl.clear [ `color ];
    Kanv_gl.color3 1. 1. 1.;
    Kanv_gl.raster_pos2 4. 8.;
    Kanv.draw_string font "Hello";
    Kanv_gl.finish ();
    Kanv_gl.read_buffer `back;
    lit_pixels 80 30
  in
  let refused_naming ~owner ~through base = function
    | Kanv.Error m
      when m
           = Printf.sprintf "Kanv: the bitmap font at list base %d was loaded in %s, not in %s: unload it through %s"
               base (path owner) (path through) (path owner) ->
        Some m
    | _ -> None
  in
  let lists_of k base = Kanv.make_current k; Kanv_gl.is_list (base + 65) in

  test "a font is its share group's: drawn and unloaded through b, refused through c, alive after a goes" (fun () ->
      let a = Kanv.create ~width:80 ~height:30 ~double:true top in
      show a;
      let b = Kanv.create ~width:80 ~height:30 ~double:true ~sharelist:(path a) top in
      show ~x:100 b;
      let c = Kanv.create ~width:80 ~height:30 ~double:true top in
      show ~x:200 c;
      let f = Kanv.load_bitmap_font a `Fixed_9x15 in
      let base = Kanv.font_list_base f in
      check "a draws its font" (lit_through a f > 20);
      check "b draws a's font" (lit_through b f > 20);
      check_raises "unload through c" ~expected:(refused_naming ~owner:a ~through:c base) (fun () ->
          Kanv.unload_bitmap_font c f);
      check "still loaded" (lists_of a base);
      Kanv.make_current c;
      Kanv.unload_bitmap_font b f;
      check "gone from a" (not (lists_of a base));
      check "gone from b" (not (lists_of b base));
      check_raises "drawn once unloaded" ~expected:is_error (fun () -> Kanv.draw_string f "x");
      (* Rebuilds of either widget keep the group; a's end leaves b's. *)
      let g = Kanv.load_bitmap_font a `Fixed_9x15 in
      let width = Kanv.text_width g "Hello" in
      Kanv.configure ~depth:true a;
      Kanv.configure ~depth:true b;
      check "after the rebuilds, a draws" (lit_through a g > 20);
      check "after the rebuilds, b draws" (lit_through b g > 20);
      Kanv.destroy a;
      check "after a's end, b draws" (lit_through b g > 20);
      check_int "measured through b" width (Kanv.text_width g "Hello");
      check_bool "metrics" true ((Kanv.font_metrics g).Kanv.ascent > 0);
      check_raises "unload through c names b"
        ~expected:(refused_naming ~owner:b ~through:c (Kanv.font_list_base g)) (fun () ->
          Kanv.unload_bitmap_font c g);
      Kanv.unload_bitmap_font b g;
      check "gone from b" (not (lists_of b (Kanv.font_list_base g)));
      (* The group's last widget goes: the font with it. *)
      let h = Kanv.load_bitmap_font b `Fixed in
      Kanv.destroy b;
      check_raises "drawn after the group's end"
        ~expected:(function
          | Kanv.Error m when m = Printf.sprintf "Kanv: the bitmap font's widget %s has been destroyed" (path b) ->
              Some m
          | _ -> None)
        (fun () -> Kanv.draw_string h "x");
      Kanv.make_current c;
      let at = Kanv.font_list_base h + 65 in
      let own_count = at + 300 in
      let own = Kanv_gl.gen_lists own_count in
      check "c has lists of its own at the font's names" (own <= at && at < own + own_count);
      Kanv.unload_bitmap_font c h;
      check "c's own lists stay" (Kanv_gl.is_list at);
      Kanv_gl.delete_lists own own_count;
      Kanv.destroy c);

  test "a widget that stops sharing leaves the group: the font is used through the one left in it" (fun () ->
      let a = Kanv.create ~width:80 ~height:30 ~double:true top in
      show a;
      let b = Kanv.create ~width:80 ~height:30 ~double:true ~share:a top in
      show ~x:100 b;
      let f = Kanv.load_bitmap_font b `Fixed_9x15 in
      let base = Kanv.font_list_base f in
      Kanv.configure ~sharecontext:"" ~samples:4 b;
      check "b's new context has none of the lists" (not (lists_of b base));
      check_raises "unload through b" ~expected:(refused_naming ~owner:a ~through:b base) (fun () ->
          Kanv.unload_bitmap_font b f);
      check "a draws it" (lit_through a f > 20);
      Kanv.destroy a;
      check_raises "the group's last widget is gone"
        ~expected:(function
          | Kanv.Error m when m = Printf.sprintf "Kanv: the bitmap font's widget %s has been destroyed" (path a) ->
              Some m
          | _ -> None)
        (fun () -> Kanv.draw_string f "x");
      Kanv.unload_bitmap_font b f;
      (* The widget loaded through leaves the group after the others went:
         the lists went with its old context. *)
      let c = Kanv.create ~width:80 ~height:30 ~double:true ~share:b top in
      show ~x:200 c;
      let g = Kanv.load_bitmap_font b `Fixed in
      Kanv.destroy c;
      let d = Kanv.create ~width:80 ~height:30 top in
      show ~x:300 d;
      Kanv.configure ~share:d b;
      check_raises "the group is gone, b lives"
        ~expected:(function
          | Kanv.Error m
            when m
                 = Printf.sprintf
                     "Kanv: the bitmap font's lists are gone: the widget %s has a new context that does not share \
                      them, and no widget of theirs is left"
                     (path b) ->
              Some m
          | _ -> None)
        (fun () -> Kanv.draw_string g "x");
      Kanv.unload_bitmap_font b g;
      Kanv.destroy b;
      Kanv.destroy d);

  test "two groups' fonts at one base: each unload deletes its own group's lists" (fun () ->
      let a = Kanv.create ~width:80 ~height:30 ~double:true top in
      show a;
      let b = Kanv.create ~width:80 ~height:30 ~double:true ~share:a top in
      show ~x:100 b;
      let c = Kanv.create ~width:80 ~height:30 ~double:true top in
      show ~x:200 c;
      let in_c = Kanv.load_bitmap_font c `Fixed in
      let in_a = Kanv.load_bitmap_font a `Fixed in
      let base = Kanv.font_list_base in_a in
      check_int "the same base" (Kanv.font_list_base in_c) base;
      Kanv.make_current c;
      Kanv.unload_bitmap_font b in_a;
      check "a's group's font is gone" (not (lists_of b base));
      check "c's font stays" (lists_of c base);
      check "c draws it" (lit_through c in_c > 20);
      Kanv.make_current a;
      Kanv.unload_bitmap_font c in_c;
      check "c's font is gone" (not (lists_of c base));
      List.iter Kanv.destroy [ b; a; c ]);

  (* Wine's ChoosePixelFormat offers no colour-index format; the X11 layer,
     like Windows itself, gives the closest RGBA one. *)
  test "a colour-index widget: the closest RGBA format on X11, refused under Wine" (fun () ->
      let before = tcl [ "winfo"; "children"; "." ] in
      if windows then begin
        check_raises "create ~rgba:false" ~expected:(tk_error "Kanv: couldn't choose pixel format") (fun () ->
            Kanv.create ~rgba:false top);
        check_string "children of ." before (tcl [ "winfo"; "children"; "." ])
      end
      else begin
        let k = Kanv.create ~rgba:false top in
        check_string "-rgba" "0" (Kanv.cget k "-rgba");
        check "red bits" ((Kanv.format k).red > 0);
        Kanv.destroy k
      end);

  test "mainLoop raises a callback's exception, and ends when the main window goes" (fun () ->
      let raising = ref false in
      let k = Kanv.create ~display:(fun _ -> if !raising then failwith "from the loop") top in
      show k;
      raising := true;
      Kanv.post_redisplay k;
      check_raises "mainLoop" ~expected:(failure "from the loop") Kanv.mainLoop;
      Kanv.set_display k ignore;
      ignore (Timer.add ~ms:20 ~callback:(fun () -> Tk.destroy top));
      Kanv.mainLoop ();
      check_bool "the widget went with the main window" false (Kanv.exists k));

  finish ()
