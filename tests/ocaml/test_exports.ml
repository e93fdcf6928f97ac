(* test_exports.ml -- every export through labltk on the real Tk: the
   decoding of its arguments, its result and its exceptions, with the
   closures of a "kanv_callbacks" block of the test's own recording what the
   library calls.  Widgets are made from Tcl and known by -ident. *)

open Testing
module E = Exports

let messages : string list ref = ref []

let take_messages () =
  let m = List.rev !messages in
  messages := [];
  m

let printer text = messages := text :: !messages

(* The Part's 32-bit words of the constructors the exports match. *)
let layer_words = [ ("`normal", Obj.repr `normal, 0x60d2e44fl); ("`overlay", Obj.repr `overlay, 0x52208721l) ]

let font_words =
  [
    ("`Fixed_8x13", Obj.repr `Fixed_8x13, 0x4a3d1c5bl);
    ("`Fixed_9x15", Obj.repr `Fixed_9x15, 0x4b8f899dl);
    ("`Times_10", Obj.repr `Times_10, 0xb70bba31l);
    ("`Times_24", Obj.repr `Times_24, 0xb70bbbf7l);
    ("`Helvetica_10", Obj.repr `Helvetica_10, 0xaae66f5bl);
    ("`Helvetica_12", Obj.repr `Helvetica_12, 0xaae66f5fl);
    ("`Helvetica_18", Obj.repr `Helvetica_18, 0xaae66f6bl);
  ]

(* Each built-in constructor with the description its selector stands for. *)
let builtin_fonts =
  [
    ("`Fixed_8x13", (fun h -> E.load_font h `Fixed_8x13), "8x13");
    ("`Fixed_9x15", (fun h -> E.load_font h `Fixed_9x15), "9x15");
    ("`Times_10", (fun h -> E.load_font h `Times_10), "-adobe-times-medium-r-normal--10-100-75-75-p-54-iso8859-1");
    ("`Times_24", (fun h -> E.load_font h `Times_24), "-adobe-times-medium-r-normal--24-240-75-75-p-124-iso8859-1");
    ( "`Helvetica_10",
      (fun h -> E.load_font h `Helvetica_10),
      "-adobe-helvetica-medium-r-normal--10-100-75-75-p-57-iso8859-1" );
    ( "`Helvetica_12",
      (fun h -> E.load_font h `Helvetica_12),
      "-adobe-helvetica-medium-r-normal--12-120-75-75-p-67-iso8859-1" );
    ( "`Helvetica_18",
      (fun h -> E.load_font h `Helvetica_18),
      "-adobe-helvetica-medium-r-normal--18-180-75-75-p-98-iso8859-1" );
  ]

let count = ref 0

let new_path () =
  incr count;
  Printf.sprintf ".w%d" !count

(* Makes a widget with -ident [id] and [options], placed at ([x], 0) in the
   main window, shown and drawn, without recording its callbacks. *)
let bare_widget ?(options = []) ?(x = 0) id =
  let path = new_path () in
  tcl_unit ([ "kanv"; path; "-ident"; id ] @ options);
  tcl_unit [ "place"; path; "-x"; string_of_int x; "-y"; "0" ];
  mapped path;
  ignore (E.take_seen ());
  path

(* The same, for a widget with a create callback: also returns its handle. *)
let widget ?options ?x id =
  let path = bare_widget ?options ?x id in
  (path, E.handle_of id)

let destroy path =
  tcl_unit [ "destroy"; path ];
  pump ()

let seen_fields id = List.filter_map (fun (f, i) -> if i = id then Some f else None) (E.take_seen ())

(* Draws [text] with the font at [base] at (4, 8) of a cleared 120 x 40
   corner of the current context, and returns what it drew. *)
let drawn ~base text =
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
  Kanv_gl.list_base base;
  Kanv_gl.call_lists text;
  Kanv_gl.finish ();
  Kanv_gl.read_pixels ~x:0 ~y:0 ~width:120 ~height:40 `luminance

let lit image = Bytes.fold_left (fun n c -> if c <> '\000' then n + 1 else n) 0 image
let make_current path = tcl_unit [ path; "makecurrent" ]

(* Clears [path]'s context to a colour and reads it back: what a context
   switch would show. *)
let clear_current r g b =
  Kanv_gl.viewport 0 0 10 10;
  Kanv_gl.clear_color r g b 1.;
  Kanv_gl.clear [ `color ];
  Kanv_gl.finish ()

let () =
  let _top = Tk.openTk () in
  tcl_unit [ "wm"; "geometry"; "."; "600x500" ];
  Callback.register "kanv_prerr" printer;
  Callback.register "kanv_callbacks" E.callbacks;
  E.record_all ();
  E.init ();
  E.create_func ();
  E.display_func ();
  E.reshape_func ();
  E.destroy_func ();
  E.overlay_display_func ();

  test "the constructors' words are the Part's words, sign-extended as the compiler makes them" (fun () ->
      List.iter
        (fun (name, constructor, part) ->
          check_eq (Printf.sprintf "%nx") name (Nativeint.of_int32 part) (E.word constructor))
        (layer_words @ font_words);
      check_eq (Printf.sprintf "%nx") "`Times_10 in 64 bits" 0xffffffffb70bba31n (E.word (Obj.repr `Times_10)));

  test "width 400 is the OCaml int 400, the word 801, until the widget is resized" (fun () ->
      let path, h = widget "sized" ~options:[ "-width"; "400"; "-height"; "300" ] in
      check_eq (Printf.sprintf "%nd") "width word" 801n (E.word (Obj.repr (E.width h)));
      check_int "width" 400 (E.width h);
      check_int "height" 300 (E.height h);
      tcl_unit [ "place"; path; "-width"; "250"; "-height"; "120" ];
      check "resized" (pump_until (fun () -> E.width h = 250 && E.height h = 120));
      destroy path);

  test "ident is a copy of -ident, empty by default" (fun () ->
      let path, h = widget "first" in
      let before = E.ident h in
      check_string "ident" "first" before;
      tcl_unit [ path; "configure"; "-ident"; "second" ];
      check_string "the earlier copy" "first" before;
      check_string "ident" "second" (E.ident h);
      destroy path;
      let plain = new_path () in
      tcl_unit [ "kanv"; plain ];
      check_string "default ident" "" (E.ident (E.handle_of ""));
      destroy plain);

  test "post_redisplay: any number of posts before idle time give one display" (fun () ->
      let path, h = widget "posted" in
      E.post_redisplay h;
      E.post_redisplay h;
      E.post_redisplay h;
      check_strings "before idle time" [] (seen_fields "posted");
      pump ();
      check_strings "after idle time" [ "display" ] (seen_fields "posted");
      destroy path);

  test "swap_buffers shows the back buffer of a double-buffered widget, flushes a single-buffered one" (fun () ->
      List.iter
        (fun (double, expected_before) ->
          let path, h = widget "swapped" ~options:[ "-double"; double; "-width"; "40"; "-height"; "40" ] in
          make_current path;
          clear_current 0. 0. 1.;
          E.swap_buffers h;
          Screen.check_shown "shown after the first swap" (0, 0, 255) path 5 5;
          clear_current 1. 0. 0.;
          Screen.check_shown ("shown before the second swap, -double " ^ double) expected_before path 5 5;
          E.swap_buffers h;
          Screen.check_shown "shown after the second swap" (255, 0, 0) path 5 5;
          destroy path)
        [ ("true", (0, 0, 255)); ("false", (255, 0, 0)) ]);

  let path, font_widget = widget "fonts" ~options:[ "-width"; "120"; "-height"; "40" ] in
  make_current path;

  test "each built-in constructor loads the font its selector names" (fun () ->
      let fixed = E.load_font_block font_widget { E.font_name = "fixed" } in
      let fixed_image = drawn ~base:fixed "Kanv 09" in
      List.iter
        (fun (name, load, description) ->
          let by_constructor = load font_widget and by_name = E.load_font_block font_widget { E.font_name = description } in
          check (name ^ " loads") (by_constructor > 0 && by_name > 0);
          let image = drawn ~base:by_constructor "Kanv 09" in
          check (name ^ " draws") (lit image > 0);
          check (name ^ " draws as its description") (Bytes.equal image (drawn ~base:by_name "Kanv 09"));
          check (name ^ " is not the fixed font") (not (Bytes.equal image fixed_image));
          E.unload_bitmap_font font_widget by_constructor;
          E.unload_bitmap_font font_widget by_name)
        builtin_fonts;
      E.unload_bitmap_font font_widget fixed);

  test "any other immediate is the fixed font: other constructors, the int 0 (word 1), other ints" (fun () ->
      let fixed = E.load_font_block font_widget { E.font_name = "fixed" } in
      let expected = drawn ~base:fixed "Kanv 09" in
      List.iter
        (fun (name, load) ->
          let base = load font_widget in
          check (name ^ " loads") (base > 0);
          check (name ^ " is fixed") (Bytes.equal expected (drawn ~base "Kanv 09"));
          E.unload_bitmap_font font_widget base)
        [
          ("`Fixed", fun h -> E.load_font h `Fixed);
          ("`Courier_12", fun h -> E.load_font h `Courier_12);
          ("`times_10", fun h -> E.load_font h `times_10);
          ("0", fun h -> E.load_font_int h 0);
          ("3", fun h -> E.load_font_int h 3);
        ];
      E.unload_bitmap_font font_widget fixed);

  test "a block whose field 0 is \"9x15\" passes that name" (fun () ->
      let by_name = E.load_font_block font_widget { E.font_name = "9x15" } in
      let by_constructor = E.load_font font_widget `Fixed_9x15 in
      let fixed = E.load_font font_widget `Fixed in
      check "loaded" (by_name > 0 && by_constructor > 0 && fixed > 0);
      check "as the 9x15 selector" (Bytes.equal (drawn ~base:by_name "9x15") (drawn ~base:by_constructor "9x15"));
      check "not fixed" (not (Bytes.equal (drawn ~base:by_name "9x15") (drawn ~base:fixed "9x15")));
      List.iter (E.unload_bitmap_font font_widget) [ by_name; by_constructor; fixed ]);

  test "a font that cannot be loaded gives 0 and raises nothing" (fun () ->
      List.iter
        (fun name -> check_int (Printf.sprintf "load %S" name) 0 (E.load_font_block font_widget { E.font_name = name }))
        [ "Helvetica 12 nosuchstyle"; "{"; "fixed\000garbage" ]);

  test "unload decodes -1 as -1 and touches no loaded font; the font's own base deletes its lists" (fun () ->
      let base = E.load_font font_widget `Fixed in
      check "a list of the font" (Kanv_gl.is_list (base + 65));
      E.unload_bitmap_font font_widget (-1);
      E.unload_bitmap_font font_widget 0;
      (* An int no list base can be: truncated to 32 bits it would be [base]. *)
      E.unload_bitmap_font font_widget ((1 lsl 32) + base);
      check "still loaded" (Kanv_gl.is_list (base + 65));
      E.unload_bitmap_font font_widget base;
      check "deleted" (not (Kanv_gl.is_list (base + 65))));

  destroy path;

  test "use_layer takes `normal and `overlay, and without an overlay leaves the current context" (fun () ->
      let a, _ = widget "layer-a" ~options:[ "-width"; "20"; "-height"; "20" ] in
      let b, hb = widget "layer-b" ~x:300 ~options:[ "-width"; "20"; "-height"; "20" ] in
      make_current b;
      clear_current 0. 0. 0.;
      make_current a;
      clear_current 0. 0. 0.;
      E.use_layer hb `overlay;
      E.use_layer hb `normal;
      clear_current 0. 1. 0.;
      make_current b;
      check_rgb "b untouched" (0, 0, 0) (pixel 2 2);
      make_current a;
      check_rgb "a still current" (0, 255, 0) (pixel 2 2);
      destroy a;
      destroy b);

  test "any other layer tag raises Invalid_argument \"Unknown Kanv tag\" before touching anything" (fun () ->
      let a, _ = widget "tags-a" ~options:[ "-width"; "20"; "-height"; "20" ] in
      let b, hb = widget "tags-b" ~x:300 ~options:[ "-width"; "20"; "-height"; "20" ] in
      make_current a;
      List.iter
        (fun (name, use) -> check_raises name ~expected:(invalid_argument "Unknown Kanv tag") (fun () -> use hb))
        [
          ("int 0 (word 1)", fun h -> E.use_layer_int h 0);
          ("int 1", fun h -> E.use_layer_int h 1);
          ("int 2", fun h -> E.use_layer_int h 2);
          ("`Normal", fun h -> E.use_layer h `Normal);
          ("`main", fun h -> E.use_layer h `main);
          ("`Overlay", fun h -> E.use_layer h `Overlay);
        ];
      clear_current 1. 1. 0.;
      make_current a;
      check_rgb "a still current" (255, 255, 0) (pixel 2 2);
      destroy a;
      destroy b);

  test "show_overlay raises Invalid_argument for every widget, -overlay true included" (fun () ->
      let a, ha = widget "show-a" in
      let b, hb = widget "show-b" ~x:300 ~options:[ "-overlay"; "true" ] in
      List.iter
        (fun h ->
          check_raises "show_overlay" ~expected:(invalid_argument "Kanv_ShowOverlay: not implemented") (fun () ->
              E.show_overlay h))
        [ ha; hb; ha ];
      destroy a;
      destroy b;
      ignore (take_messages ()));

  test "-overlay true: the printer gets the warning, no overlay exists, the overlay calls do nothing" (fun () ->
      ignore (take_messages ());
      let path, h = widget "overlay" ~options:[ "-overlay"; "true" ] in
      check_strings "messages" [ "Warning: couldn't setup overlay.\n" ] (take_messages ());
      check_bool "exists_overlay" false (E.exists_overlay h);
      check_int "transparent value" 0 (E.get_overlay_transparent_value h);
      E.hide_overlay h;
      E.post_overlay_redisplay h;
      pump ();
      check_strings "callbacks" [] (seen_fields "overlay");
      (* The option alone sets the flag, until the next rebuild refuses it again. *)
      tcl_unit [ path; "configure"; "-overlay"; "true" ];
      check_bool "after configure" true (E.exists_overlay h);
      tcl_unit [ path; "configure"; "-double"; "true" ];
      check_bool "after a rebuild" false (E.exists_overlay h);
      check_strings "messages after the rebuild" [ "Warning: couldn't setup overlay.\n" ] (take_messages ());
      destroy path);

  let dir = scratch_dir () in

  test "dump_to_eps_file runs closure 6 once, then writes the file in colour or grey" (fun () ->
      let path, h = widget "eps" ~options:[ "-width"; "30"; "-height"; "20" ] in
      make_current path;
      let renders = ref [] in
      E.callbacks.(6) <- (fun h' -> renders := h' :: !renders; clear_current 1. 0. 0.);
      List.iter
        (fun (colour, components) ->
          let file = Filename.concat dir (Printf.sprintf "dump-%b.eps" colour) in
          renders := [];
          E.dump_to_eps_file h file colour;
          check_int "renders" 1 (List.length !renders);
          check "with the widget's handle" (List.for_all (fun h' -> h' == h) !renders);
          let text = read_eps file in
          check "header" (starts_with ~prefix:"%!PS-Adobe-2.0 EPSF-1.2\n" text);
          check "bounding box" (contains ~part:"%%BoundingBox: 0 0 30 20\n" text);
          check "components" (contains ~part:(Printf.sprintf "false %d\ncolorimage\n" components) text))
        [ (true, 3); (false, 1) ];
      E.record_all ();
      destroy path);

  test "a dump that cannot write its file raises TkError \"Dump to EPS file failed: PATH: REASON\"" (fun () ->
      let path, h = widget "eps-fail" ~options:[ "-width"; "10"; "-height"; "10" ] in
      make_current path;
      let renders = ref 0 in
      E.callbacks.(6) <- (fun _ -> incr renders);
      let file = Filename.concat dir "no-such-folder/dump.eps" in
      check_raises "dump"
        ~expected:(tk_error ("Dump to EPS file failed: " ^ file ^ ": No such file or directory"))
        (fun () -> E.dump_to_eps_file h file true);
      check_int "renders" 1 !renders;
      check "no file" (not (Sys.file_exists file));
      E.record_all ();
      destroy path);

  test "a file name with a NUL inside is refused: nothing runs, nothing is written" (fun () ->
      let path, h = widget "eps-nul" ~options:[ "-width"; "10"; "-height"; "10" ] in
      make_current path;
      let renders = ref 0 in
      E.callbacks.(6) <- (fun _ -> incr renders);
      let prefix = Filename.concat dir "nul-prefix.eps" in
      check_raises "dump" ~expected:(tk_error "Dump to EPS file failed: the file name holds a NUL byte") (fun () ->
          E.dump_to_eps_file h (prefix ^ "\000.txt") true);
      check_int "renders" 0 !renders;
      check "no file at the prefix" (not (Sys.file_exists prefix));
      E.record_all ();
      destroy path);

  test "the file name survives a render closure whose collections move it" (fun () ->
      let path, h = widget "eps-gc" ~options:[ "-width"; "10"; "-height"; "10" ] in
      make_current path;
      E.callbacks.(6) <-
        (fun _ ->
          Gc.compact ();
          (* Fresh allocations take the place the name had. *)
          for i = 1 to 10_000 do
            ignore (Sys.opaque_identity (String.make 64 (Char.chr (65 + (i mod 26)))))
          done);
      (* A name made at run time, in the minor heap. *)
      let file = Filename.concat dir (String.concat "-" [ "moved"; string_of_int (Unix.getpid ()); "name.eps" ]) in
      E.dump_to_eps_file h file false;
      check "written under its name" (Sys.file_exists file);
      check_int "files in the folder named moved*" 1
        (Array.length (Array.of_list (List.filter (fun f -> starts_with ~prefix:"moved" f) (Array.to_list (Sys.readdir dir)))));
      E.record_all ();
      destroy path);

  test "a default set after a widget exists reaches only widgets created afterwards" (fun () ->
      E.reset_default_callbacks ();
      let a = bare_widget "before-default" in
      E.display_func ();
      E.create_func ();
      tcl_unit [ a; "render" ];
      check_strings "the earlier widget" [] (seen_fields "before-default");
      let b = new_path () in
      tcl_unit [ "kanv"; b; "-ident"; "after-default" ];
      tcl_unit [ b; "render" ];
      check_strings "the later widget" [ "create"; "display" ] (seen_fields "after-default");
      destroy a;
      destroy b;
      E.reshape_func ();
      E.destroy_func ());

  test "reset_default_callbacks: a widget created afterwards has no callbacks at all" (fun () ->
      E.reset_default_callbacks ();
      let path = bare_widget "bare" in
      tcl_unit [ path; "render" ];
      destroy path;
      check_int "callbacks of any widget" 0 (List.length (E.take_seen ()));
      E.create_func ();
      E.display_func ();
      E.reshape_func ();
      E.destroy_func ());

  test "a display closure replaced in the block between two redraws: the second redraw calls the new one" (fun () ->
      let path, h = widget "replaced" in
      let calls = ref [] in
      E.callbacks.(1) <- (fun _ -> calls := "old" :: !calls);
      E.post_redisplay h;
      pump ();
      E.callbacks.(1) <- (fun _ -> calls := "new" :: !calls);
      E.post_redisplay h;
      pump ();
      check_strings "displays" [ "old"; "new" ] (List.rev !calls);
      E.record_all ();
      destroy path);

  test "in the destroy callback the handle is valid and ident is \"\"" (fun () ->
      let path, _ = widget "dying" ~options:[ "-width"; "77"; "-height"; "33" ] in
      let saw = ref [] in
      E.callbacks.(3) <- (fun h -> saw := [ E.ident h; string_of_int (E.width h); string_of_int (E.height h); E.ident h ]);
      destroy path;
      check_strings "seen in the destroy callback" [ ""; "77"; "33"; "" ] !saw;
      E.record_all ());

  test "the timer closure ticks every -time ms until the widget goes" (fun () ->
      E.timer_func ();
      let path, _ = widget "ticking" ~options:[ "-time"; "5" ] in
      E.reset_default_callbacks ();
      E.create_func ();
      E.display_func ();
      E.reshape_func ();
      E.destroy_func ();
      let ticks () = List.length (List.filter (fun (f, i) -> f = "timer" && i = "ticking") !E.seen) in
      check "three ticks" (pump_until (fun () -> ticks () >= 3));
      destroy path;
      E.seen := [];
      Unix.sleepf 0.05;
      pump ();
      check_int "ticks after the widget went" 0 (ticks ()));

  test "a resize calls the reshape closure with the new size" (fun () ->
      let path, h = widget "reshaped" ~options:[ "-width"; "50"; "-height"; "50" ] in
      let sizes = ref [] in
      E.callbacks.(2) <- (fun h' -> if h' == h then sizes := (E.width h', E.height h') :: !sizes);
      tcl_unit [ "place"; path; "-width"; "90"; "-height"; "70" ];
      check "reshaped" (pump_until (fun () -> List.mem (90, 70) !sizes));
      E.record_all ();
      destroy path);

  test "a printer that raises: the exception is dropped and the creation goes on" (fun () ->
      Callback.register "kanv_prerr" (fun _ -> failwith "printer failed");
      let path, h = widget "raising-printer" ~options:[ "-overlay"; "true" ] in
      check_bool "exists_overlay" false (E.exists_overlay h);
      check_string "path command" path (tcl [ "info"; "commands"; path ]);
      Callback.register "kanv_prerr" printer;
      destroy path);

  finish ()
