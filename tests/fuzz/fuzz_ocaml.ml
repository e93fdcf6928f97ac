(* fuzz_ocaml.ml -- the fuzzer of the OCaml surface: random sequences of
   calls of the Kanv package, seeded, for a time budget.

     kanv_fuzz_ocaml.byte [--seed N] [--seconds S] [--trace]

   Each sequence makes a toplevel, runs up to 40 operations on widgets
   inside it (creation with random labelled options, configure, cget,
   render, swaps, redisplays, updates, callbacks replaced, fonts, EPS dumps
   to good and bad paths, the overlay calls, destroy), then destroys the
   toplevel.  The callbacks raise now and then, destroy or reconfigure their
   own widget, replace their own closures, load fonts and dump EPS.

   The package lets through only what it documents: a callback's own
   exception, Kanv.Error, Protocol.TkError (but not Tcl's "invalid command
   name"), and Invalid_argument from show_overlay.  Any other exception, or
   a widget that still exists after its toplevel was destroyed, ends the
   run with status 1 and the seed and sequence that did it; a crash ends it
   with the signal's status.  Timers and Tk's events make a run depend on
   timing as well as on the seed: --trace prints each operation and every
   Tcl command labltk sends to stderr, which shows the sequence that led to
   a crash.  Widgets are kept within what the software
   renderer can hold (see tests/fuzz/upstream), drawn and swapped only up to
   2048 x 2048 pixels and dumped only up to 512 x 512, and timers run every
   5 ms at most often, since Tk's update never returns while a timer re-arms
   itself at once. *)

exception Boom of string

let seed = ref 1
let seconds = ref 60.
let trace = ref false

let () =
  Arg.parse
    [
      ("--seed", Arg.Set_int seed, "N  the random seed (default 1)");
      ("--seconds", Arg.Set_float seconds, "S  the time budget (default 60)");
      ("--trace", Arg.Set trace, "  print each operation and each Tcl command to stderr");
    ]
    (fun arg -> raise (Arg.Bad arg))
    "kanv_fuzz_ocaml.byte [--seed N] [--seconds S] [--trace]"

let temp_folder = Filename.concat (Filename.get_temp_dir_name ()) (Printf.sprintf "kanv-fuzz-ocaml-%d" (Unix.getpid ()))

let pick a = a.(Random.int (Array.length a))
let chance n = Random.int n = 0

(* --- option values -------------------------------------------------------- *)

let sizes = [| 0; 1; 2; 16; 64; 100; 300; 1024; 4096; 32704; 32768; -1; -32768; max_int; min_int |]
let bits = [| 0; 1; 2; 4; 8; 16; 24; 32; 64; 255; 256; -1; max_int; min_int |]
let times = [| 5; 16; 100; 1000 |]
let strings = [| ""; "x"; ".k0"; "a b c"; "{"; "}"; "\\"; "$x"; "[destroy .]"; String.make 2000 's' |]
let fonts : Kanv.font array =
  [| `Fixed; `Fixed_8x13; `Fixed_9x15; `Times_10; `Times_24; `Helvetica_10; `Helvetica_12; `Helvetica_18;
     `Font "Helvetica 12"; `Font "Courier 10 bold"; `Font "bogus"; `Font ""; `Font "Helvetica -100000";
     `Font "Helvetica 2000"; `Font "{Times} -14 italic" |]

let opt f = if chance 3 then Some (f ()) else None
let bool () = Random.bool ()

(* Both sides at 32704 or more would reach the renderer's fault: one of them
   is kept small then. *)
let size_pair () =
  let w = opt (fun () -> pick sizes) and h = opt (fun () -> pick sizes) in
  match (w, h) with Some w', Some h' when w' >= 32704 && h' >= 32704 -> (w, Some 64) | _ -> (w, h)

(* --- the state of a sequence ---------------------------------------------- *)

let widgets : Kanv.t list ref = ref []
let loaded : (Kanv.t * Kanv.bitmap_font) list ref = ref []
let depth = ref 0
let actions_left = ref 0
let operations = ref 0
let expected_exceptions = ref 0

let area k = Kanv.width k * Kanv.height k
let live () = List.filter Kanv.exists !widgets

(* What the package documents it may raise.  A Tcl "invalid command name"
   means a call reached a widget's deleted command, which the package
   reports as Kanv.Error. *)
let expected = function
  | Boom _ | Kanv.Error _ -> true
  | Protocol.TkError m -> not (String.starts_with ~prefix:"invalid command name" m)
  | Invalid_argument m -> m = "Kanv_ShowOverlay: not implemented"
  | _ -> false

let guarded f =
  try f ()
  with e when expected e -> incr expected_exceptions

(* An exception a callback lets out that the package does not document.
   Callbacks run by labltk's own calls (Tk.destroy) have no Kanv call to
   come back through, so each callback notes what it lets out. *)
let unexpected = ref None

let noting f k =
  try f k
  with e ->
    if (not (expected e)) && !unexpected = None then unexpected := Some (Printexc.to_string e);
    raise e

let dump_path () =
  pick
    [| Filename.concat temp_folder "shot.eps"; Filename.concat temp_folder "missing/shot.eps"; temp_folder; "";
       Filename.concat temp_folder (String.make 5000 'n') |]

(* --- callbacks ------------------------------------------------------------- *)

let rec act k =
  if !depth < 3 && !actions_left > 0 && Kanv.exists k then begin
    decr actions_left;
    incr depth;
    Fun.protect ~finally:(fun () -> decr depth) (fun () ->
        match Random.int 12 with
        | 0 -> raise (Boom "from a callback")
        | 1 -> Kanv.destroy k
        | 2 -> Kanv.configure ~double:(Kanv.cget k "-double" <> "1") k
        | 3 -> Kanv.configure ~width:37 k
        | 4 -> Kanv.update ()
        | 5 -> Kanv.post_redisplay k
        | 6 -> Kanv.set_display k (callback "display")
        | 7 -> Kanv.set_reshape k (callback "reshape")
        | 8 -> ignore (Kanv.load_bitmap_font k (pick fonts))
        | 9 -> if area k <= 512 * 512 then Kanv.dump_to_eps ~colour:(bool ()) k (dump_path ())
        | 10 -> Kanv.render k
        | _ -> ())
  end

and callback _name k = noting (fun k -> if chance 2 then act k) k

let draw k =
  if area k <= 2048 * 2048 then begin
    Kanv_gl.clear_color 0.3 0.2 0.5 1.;
    Kanv_gl.clear [ `color ]
  end

let display =
  noting (fun k ->
      draw k;
      if area k <= 2048 * 2048 then Kanv.swap_buffers k;
      callback "display" k)

(* --- operations -------------------------------------------------------------- *)

let create parent =
  let width, height = size_pair () in
  let maybe_cb name = if chance 2 then Some (callback name) else None in
  let k =
    Kanv.create ?width ?height ?rgba:(opt bool) ?redsize:(opt (fun () -> pick bits))
      ?greensize:(opt (fun () -> pick bits)) ?bluesize:(opt (fun () -> pick bits)) ?double:(opt bool)
      ?depth:(opt bool) ?depthsize:(opt (fun () -> pick bits)) ?accum:(opt bool)
      ?accumredsize:(opt (fun () -> pick bits)) ?alpha:(opt bool) ?alphasize:(opt (fun () -> pick bits))
      ?stencil:(opt bool) ?stencilsize:(opt (fun () -> pick bits)) ?auxbuffers:(opt (fun () -> pick bits))
      ?privatecmap:(opt bool) ?overlay:(opt bool) ?stereo:(opt bool) ?time:(opt (fun () -> pick times))
      ?sharelist:(opt (fun () -> pick strings)) ?ident:(opt (fun () -> pick strings)) ?indirect:(opt bool)
      ?create:(maybe_cb "create") ~display ?reshape:(maybe_cb "reshape") ?destroy:(maybe_cb "destroy")
      ?timer:(maybe_cb "timer") parent
  in
  widgets := k :: !widgets;
  if chance 2 then Tk.pack [ Kanv.widget k ]

let on_some_widget f =
  match live () with
  | [] -> ()
  | ws ->
      let k = pick (Array.of_list ws) in
      if !trace then Printf.eprintf "on %s\n%!" (Widget.name (Kanv.widget k));
      f k

let operation parent =
  incr operations;
  let choice = Random.int 16 in
  if !trace then Printf.eprintf "operation %d: %d\n%!" !operations choice;
  match choice with
  | 0 | 1 | 2 -> create parent
  | 3 ->
      on_some_widget (fun k ->
          let width, height = size_pair () in
          Kanv.configure ?width ?height ?double:(opt bool) ?depth:(opt bool) ?rgba:(opt bool)
            ?stencil:(opt bool) ?overlay:(opt bool) ?time:(opt (fun () -> pick times))
            ?ident:(opt (fun () -> pick strings)) k)
  | 4 -> on_some_widget (fun k -> ignore (Kanv.cget k (pick [| "-width"; "-double"; "-ident"; "-bogus"; "" |])))
  | 5 -> on_some_widget Kanv.render
  | 6 -> on_some_widget (fun k -> if area k <= 2048 * 2048 then (Kanv.make_current k; Kanv.swap_buffers k))
  | 7 -> on_some_widget Kanv.post_redisplay
  | 8 -> Kanv.update ()
  | 9 -> on_some_widget Kanv.destroy
  | 10 ->
      on_some_widget (fun k ->
          match Random.int 4 with
          | 0 -> Kanv.set_display k display
          | 1 -> Kanv.set_destroy k (callback "destroy")
          | 2 -> Kanv.set_timer k (callback "timer")
          | _ -> Kanv.set_create k (callback "create"))
  | 11 ->
      on_some_widget (fun k ->
          let f = Kanv.load_bitmap_font k (pick fonts) in
          loaded := (k, f) :: !loaded;
          Kanv.make_current k;
          Kanv_gl.raster_pos2 (-0.9) 0.;
          Kanv.draw_string f "Kanv")
  | 12 -> (
      match !loaded with
      | [] -> ()
      | (k, f) :: rest ->
          loaded := rest;
          if Kanv.exists k then Kanv.unload_bitmap_font k f;
          Kanv.draw_string f "gone")
  | 13 ->
      on_some_widget (fun k ->
          if area k <= 512 * 512 then
            let render = if chance 2 then Some (fun k -> draw k; callback "render" k) else None in
            Kanv.dump_to_eps ~colour:(bool ()) ?render k (dump_path ()))
  | 14 ->
      on_some_widget (fun k ->
          match Random.int 5 with
          | 0 -> Kanv.show_overlay k
          | 1 -> Kanv.hide_overlay k
          | 2 -> Kanv.post_overlay_redisplay k
          | 3 -> Kanv.use_layer k (if bool () then `normal else `overlay)
          | _ -> ignore (Kanv.exists_overlay k, Kanv.overlay_transparent_value k, Kanv.ident k))
  | _ -> on_some_widget (fun k -> Kanv.set_overlay_display k (callback "overlay"))

(* --- the run ------------------------------------------------------------------ *)

let () =
  Random.init !seed;
  Protocol.debug := !trace;
  (try Unix.mkdir temp_folder 0o700 with Unix.Unix_error _ -> ());
  let top = Tk.openTk () in
  Wm.withdraw top;
  Kanv.init ~prerr:(fun _ -> ()) ();
  let deadline = Unix.gettimeofday () +. !seconds in
  let sequences = ref 0 in
  let failed = ref false in
  while (not !failed) && Unix.gettimeofday () < deadline do
    incr sequences;
    widgets := [];
    loaded := [];
    unexpected := None;
    actions_left := 40;
    let parent = Toplevel.create top in
    Wm.geometry_set parent "320x240+0+0";
    (try
       for _ = 1 to 1 + Random.int 40 do
         guarded (fun () -> operation parent)
       done;
       guarded (fun () -> Tk.destroy parent);
       guarded Kanv.update;
       (match !unexpected with
        | Some e ->
            Printf.printf "kanv_fuzz_ocaml: a callback let out %s\n" e;
            failed := true
        | None -> ());
       match live () with
       | [] -> ()
       | ws ->
           Printf.printf "kanv_fuzz_ocaml: %d widgets still exist after their toplevel was destroyed\n"
             (List.length ws);
           failed := true
     with e ->
       Printf.printf "kanv_fuzz_ocaml: unexpected exception %s\n" (Printexc.to_string e);
       failed := true);
    if !failed then Printf.printf "kanv_fuzz_ocaml: seed %d, sequence %d\n" !seed !sequences
  done;
  ignore (Sys.command (Printf.sprintf "rm -rf %s" (Filename.quote temp_folder)));
  Printf.printf "sequences: %d\noperations: %d\nexceptions_let_through_as_documented: %d\n%!" !sequences
    !operations !expected_exceptions;
  exit (if !failed then 1 else 0)
