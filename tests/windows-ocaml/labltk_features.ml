(* What a labltk program asks of labltk's C primitives, one line per case:
   evaluation and its errors, strings crossing the two encodings, commands
   calling back into closures, bind with event fields, timers, text
   variables, photo data, the main loop.  The same bytecode runs over
   Debian's dlllabltk.so, over ours (camltk_prims.c) and, under Wine, over
   our dlllabltk.dll; each transcript is compared with
   labltk_features.expected.  It uses the standard library and labltk
   only, so that it runs on the Windows runtime as it is (file handlers,
   which need Unix, are in labltk_fileevent.ml). *)

open Protocol

let case name f =
  let result =
    match f () with
    | s -> s
    | exception TkError m -> Printf.sprintf "TkError %S" m
    | exception e -> Printf.sprintf "exception %s" (Printexc.to_string e)
  in
  Printf.printf "%s: %s\n%!" name result

let tcl words = tkEval (Array.of_list (List.map (fun w -> TkToken w) words))

(* Tcl's clock, in milliseconds. *)
let now_ms () = int_of_string (tcl [ "clock"; "milliseconds" ])

(* Handles events until the condition holds, at most about 5 s; Tcl's
   "after 2" sleeps between polls. *)
let wait_until cond =
  let deadline = now_ms () + 5000 in
  while (not (cond ())) && now_ms () < deadline do
    if not (do_one_event [ DONT_WAIT; ALL_EVENTS ]) then ignore (tcl [ "after"; "2" ])
  done;
  cond ()

let () =
  case "splitlist before opentk" (fun () -> String.concat "|" (splitlist "a b"));
  case "eval before opentk" (fun () -> tcl [ "set"; "x"; "1" ]);
  let top = openTk () in
  case "opentk" (fun () -> tcl [ "winfo"; "exists"; "." ]);

  (* Evaluation: words as given, lists, results and errors. *)
  case "direct words" (fun () -> tcl [ "list"; "a b"; "{"; "$x"; "[y]" ]);
  case "quote and token lists" (fun () ->
      tkEval
        [| TkToken "list"; TkQuote (TkTokenList [ TkToken "a b"; TkToken "c" ]);
           TkTokenList [ TkToken "d"; TkTokenList [ TkToken "e" ] ] |]);
  case "script" (fun () -> ignore (tcl [ "set"; "v"; "7" ]); tcl [ "expr"; "$v * 6" ]);
  case "error" (fun () -> tcl [ "error"; "boom" ]);
  case "unknown command" (fun () -> tcl [ "nosuchcommand"; "a" ]);
  case "break" (fun () -> tcl [ "return"; "-code"; "break" ]);
  case "continue" (fun () -> tcl [ "return"; "-code"; "continue" ]);
  case "splitlist" (fun () -> String.concat "|" (splitlist "a {b c} {} d\\ e"));
  case "splitlist error" (fun () -> String.concat "|" (splitlist "a {b"));

  (* Strings: OCaml's are in the system encoding (UTF-8 under a UTF-8
     locale), Tcl's UTF-8. *)
  case "string length of e acute" (fun () -> tcl [ "string"; "length"; "\xc3\xa9" ]);
  case "character 233 back" (fun () -> String.escaped (tcl [ "format"; "%c"; "233" ]));
  case "a NUL byte" (fun () -> tcl [ "string"; "length"; "a\000b" ]);

  (* Callbacks: a registered Tcl command with tkreturn, a button's command,
     a raising callback (the dispatcher reports it and Tcl goes on). *)
  register "probe" ~callback:(fun args -> tkreturn (String.concat "+" args));
  case "registered command" (fun () -> tcl [ "probe"; "a"; "b c"; "\xc3\xa9" ]);
  case "registered command, no result" (fun () ->
      register "quiet" ~callback:(fun _ -> ());
      tcl [ "quiet" ]);
  case "GC compaction inside callbacks" (fun () ->
      (* Each call compacts the heap while Tcl waits in the callback, with
         the argument list the primitives built still in use. *)
      register "gcprobe" ~callback:(fun args ->
          Gc.compact ();
          tkreturn (String.concat "." (List.rev args)));
      tcl [ "apply"; "{} {set r {}; for {set i 0} {$i < 30} {incr i} {lappend r [gcprobe a $i]}; lindex $r end}" ]);
  let pressed = ref 0 in
  let button = Button.create ~text:"go" ~command:(fun () -> incr pressed) top in
  Tk.pack [ button ];
  case "button command" (fun () ->
      Button.invoke button;
      Button.invoke button;
      string_of_int !pressed);
  let raiser = Button.create ~text:"raise" ~command:(fun () -> failwith "from a callback") top in
  case "raising callback" (fun () -> Button.invoke raiser; "Tcl went on");

  (* bind with event fields, on a mapped frame. *)
  let frame = Frame.create ~width:120 ~height:90 top in
  Tk.pack [ frame ];
  ignore (tcl [ "update" ]);
  let seen = ref [] in
  Tk.bind frame ~events:[ `ButtonPressDetail 1 ]
    ~fields:[ `MouseX; `MouseY; `ButtonNumber; `Widget; `State ]
    ~action:(fun ev ->
      seen :=
        Printf.sprintf "press %d %d button %d on %s state %s" ev.Tk.ev_MouseX ev.Tk.ev_MouseY
          ev.Tk.ev_ButtonNumber (Widget.name ev.Tk.ev_Widget) ev.Tk.ev_State
        :: !seen);
  Tk.bind frame ~events:[ `KeyPress ] ~fields:[ `KeySymString; `Char; `Widget ]
    ~action:(fun ev ->
      seen := Printf.sprintf "key %s char %S" ev.Tk.ev_KeySymString ev.Tk.ev_Char :: !seen);
  Tk.bind frame ~events:[ `Configure ] ~fields:[ `Width; `Height ]
    ~action:(fun ev -> seen := Printf.sprintf "configure %dx%d" ev.Tk.ev_Width ev.Tk.ev_Height :: !seen);
  Tk.bind frame ~events:[ `Virtual "Probe" ] ~action:(fun _ -> seen := "virtual" :: !seen);
  let events f = seen := []; f (); ignore (tcl [ "update" ]); String.concat "; " (List.rev !seen) in
  let path = Widget.name frame in
  case "button event fields" (fun () ->
      events (fun () -> ignore (tcl [ "event"; "generate"; path; "<ButtonPress-1>"; "-x"; "12"; "-y"; "34" ])));
  case "key event fields" (fun () ->
      events (fun () ->
          ignore (tcl [ "focus"; "-force"; path ]);
          ignore (tcl [ "event"; "generate"; path; "<KeyPress>"; "-keysym"; "a" ])));
  case "configure event fields" (fun () ->
      events (fun () -> ignore (tcl [ path; "configure"; "-width"; "150"; "-height"; "70" ])));
  case "virtual event" (fun () -> events (fun () -> ignore (tcl [ "event"; "generate"; path; "<<Probe>>" ])));
  case "bind replaced" (fun () ->
      Tk.bind frame ~events:[ `ButtonPressDetail 1 ] ~action:(fun _ -> seen := "second binding" :: !seen);
      events (fun () -> ignore (tcl [ "event"; "generate"; path; "<ButtonPress-1>" ])));
  case "bind removed" (fun () ->
      Tk.bind frame ~events:[ `ButtonPressDetail 1 ];
      events (fun () -> ignore (tcl [ "event"; "generate"; path; "<ButtonPress-1>" ])));

  (* Timers: order, removal, the delay. *)
  case "timers fire in order" (fun () ->
      let order = ref [] in
      let start = now_ms () in
      ignore (Timer.add ~ms:120 ~callback:(fun () -> order := "120" :: !order));
      ignore (Timer.add ~ms:20 ~callback:(fun () -> order := "20" :: !order));
      Timer.set ~ms:60 ~callback:(fun () -> order := "60" :: !order);
      let removed = Timer.add ~ms:40 ~callback:(fun () -> order := "removed" :: !order) in
      Timer.remove removed;
      ignore (wait_until (fun () -> List.length !order >= 3));
      let waited = now_ms () - start >= 119 in
      ignore (wait_until (fun () -> now_ms () - start > 200));
      Printf.sprintf "%s after at least 120 ms: %b" (String.concat " " (List.rev !order)) waited);
  case "a timer removed after it fired" (fun () ->
      let fired = ref false in
      let t = Timer.add ~ms:0 ~callback:(fun () -> fired := true) in
      ignore (wait_until (fun () -> !fired));
      Timer.remove t;
      "no error");
  case "events by kind" (fun () ->
      (* An idle handler and an expired timer: each kind of event is handled
         only when asked for. *)
      let log = ref [] in
      register "kindprobe" ~callback:(fun args -> log := String.concat " " args :: !log);
      ignore (tcl [ "update" ]);
      ignore (tcl [ "after"; "idle"; "kindprobe idle" ]);
      ignore (tcl [ "after"; "0"; "kindprobe timer" ]);
      ignore (tcl [ "after"; "5" ]);
      let step flags = let handled = do_one_event flags in Printf.sprintf "%b [%s]" handled (String.concat " " (List.rev !log)) in
      let file_only = step [ FILE_EVENTS; DONT_WAIT ] in
      let timers = step [ TIMER_EVENTS; DONT_WAIT ] in
      let windows = step [ X_EVENTS; DONT_WAIT ] in
      let idle = step [ IDLE_EVENTS; DONT_WAIT ] in
      Printf.sprintf "file %s, timer %s, window %s, idle %s" file_only timers windows idle);
  case "Tcl's after calls back" (fun () ->
      let fired = ref false in
      register "afterprobe" ~callback:(fun _ -> fired := true);
      ignore (tcl [ "after"; "10"; "afterprobe" ]);
      string_of_bool (wait_until (fun () -> !fired)));

  (* Text variables: set and get, a widget showing one, Tcl writing it,
     one-shot handlers on writes and unsets, a missing variable. *)
  let v = Textvariable.create () in
  case "textvariable set and get" (fun () -> Textvariable.set v "one"; Textvariable.get v);
  let entry = Entry.create ~textvariable:v top in
  case "entry shows the variable" (fun () -> Entry.get entry);
  case "Tcl writes the variable" (fun () ->
      ignore (tcl [ "set"; Textvariable.name v; "tw\xc3\xa9" ]);
      Textvariable.get v);
  case "the entry edits it" (fun () ->
      Entry.delete_range entry ~start:(`Num 0) ~stop:`End;
      Entry.insert entry ~index:`End ~text:"typed";
      Textvariable.get v);
  case "handlers are one-shot" (fun () ->
      let calls = ref [] in
      Textvariable.handle v ~callback:(fun () -> calls := Textvariable.get v :: !calls);
      Textvariable.set v "a";
      Textvariable.set v "b";
      Textvariable.handle v ~callback:(fun () -> calls := Textvariable.get v :: !calls);
      ignore (tcl [ "set"; Textvariable.name v; "c" ]);
      String.concat " " (List.rev !calls));
  case "a handler on unset" (fun () ->
      let w = Textvariable.create () in
      Textvariable.set w "x";
      let calls = ref 0 in
      Textvariable.handle w ~callback:(fun () -> incr calls);
      ignore (tcl [ "unset"; Textvariable.name w ]);
      string_of_int !calls);
  case "a missing variable" (fun () -> Textvariable.get (Textvariable.coerce "no_such_variable"));

  (* Photo data: pixels set, blitted and read back. *)
  case "photo data" (fun () ->
      let img = Imagephoto.create ~width:3 ~height:2 () in
      let pix = Pixmap.create 3 2 in
      Pixmap.set_pixel pix 0 0 (Pixmap.pixel 255 0 0);
      Pixmap.set_pixel pix 2 1 (Pixmap.pixel 1 2 3);
      Pixmap.set img pix;
      let small = Pixmap.create 1 1 in
      Pixmap.set_pixel small 0 0 (Pixmap.pixel 9 8 7);
      Pixmap.blit img small 1 0 1 1;
      let back = Pixmap.get img in
      let rgb x y = let r, g, b = Imagephoto.get img ~x ~y in Printf.sprintf "%d,%d,%d" r g b in
      Printf.sprintf "%dx%d %s %s %s" (Pixmap.width back) (Pixmap.height back) (rgb 0 0) (rgb 1 0) (rgb 2 1));

  (* The main loop ends when the main window goes. *)
  case "main loop" (fun () ->
      ignore (Timer.add ~ms:30 ~callback:(fun () -> ignore (tcl [ "destroy"; "." ])));
      mainLoop ();
      "returned");
  print_endline "end"
