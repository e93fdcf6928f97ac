(* test_raising.ml -- exceptions that the exports let through, as they are:
   a closure of "kanv_callbacks" that raises; and a library report with no
   printer registered, which fails the realization it came from.  Each
   closure's exception leaves the library and Tcl/Tk code below it
   unfinished on its way to the handler, so this program does nothing else
   afterwards; no printer is ever registered in it. *)

open Testing
module E = Exports

let () =
  let _top = Tk.openTk () in
  Callback.register "kanv_callbacks" E.callbacks;
  E.record_all ();
  E.init ();
  E.create_func ();
  E.display_func ();
  let dir = scratch_dir () in

  (* Failure from inside the realization would leave the creation half done
     (the window and its command there, the record held, Tcl's evaluation of
     the command cut short): the report fails the realization instead, and
     the creation fails through the library with the report's text.  First,
     while nothing has cut Tcl short yet. *)
  test "a report with no printer, from the realization, fails the creation with its text" (fun () ->
      check_raises "kanv -overlay true" ~expected:(tk_error "Warning: couldn't setup overlay.") (fun () ->
          tcl_unit [ "kanv"; ".overlay"; "-overlay"; "true" ]);
      check_string "nothing left" "0 {}" (tcl [ "eval"; "list [winfo exists .overlay] [info commands .overlay]" ]);
      tcl_unit [ "kanv"; ".after"; "-width"; "10"; "-height"; "10" ];
      check_string "kanv goes on" "1" (tcl [ "winfo"; "exists"; ".after" ]);
      tcl_unit [ "destroy"; ".after" ]);

  test "an EPS render closure that raises: the exception leaves the dump before the file is written" (fun () ->
      tcl_unit [ "kanv"; ".eps"; "-ident"; "eps"; "-width"; "20"; "-height"; "20" ];
      tcl_unit [ "pack"; ".eps" ];
      mapped ".eps";
      let h = E.handle_of "eps" in
      tcl_unit [ ".eps"; "makecurrent" ];
      E.callbacks.(6) <- (fun _ -> failwith "render failed");
      let file = Filename.concat dir "raised.eps" in
      check_raises "dump" ~expected:(failure "render failed") (fun () -> E.dump_to_eps_file h file true);
      check "no file" (not (Sys.file_exists file)));

  test "a display closure that raises: the exception leaves the render subcommand" (fun () ->
      E.callbacks.(1) <- (fun _ -> failwith "display failed");
      check_raises "render" ~expected:(failure "display failed") (fun () -> tcl_unit [ ".eps"; "render" ]));

  test "a create closure that raises: the exception leaves the creation command" (fun () ->
      E.callbacks.(0) <- (fun _ -> raise Exit);
      check_raises "kanv" ~expected:(function Exit -> Some "Exit" | _ -> None) (fun () ->
          tcl_unit [ "kanv"; ".created"; "-width"; "20"; "-height"; "20" ]));

  finish ()
