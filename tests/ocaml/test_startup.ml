(* test_startup.ml -- the start-up orders of an OCaml program: the package
   initialised before and after Tk is open, a failing Kanv_Init, and
   default-callback exports called before and after "kanv_callbacks" is
   registered.  The order of the tests is the program's start-up, so the
   tests build on one another. *)

open Testing
module E = Exports

let displays_of id = List.length (List.filter (fun s -> s = ("display", id)) (E.take_seen ()))

let () =
  test "before Tk is open there is no interpreter: Kanv_Init failed, and what to do" (fun () ->
      check_raises "init"
        ~expected:(tk_error "Kanv_Init failed: Tk is not open: call Tk.openTk before Kanv.init")
        E.init);

  test "Kanv.create before Tk is open raises Kanv.Error saying what to call first" (fun () ->
      check_raises "create"
        ~expected:(function
          | Kanv.Error
              "Kanv: there is no command kanv: Kanv.init must be called, after Tk.openTk, before Kanv.create" ->
              Some ()
          | _ -> None)
        (fun () -> Kanv.create Widget.default_toplevel));

  (* Steps 3 and 4 swapped, and step 4 before "kanv_callbacks" exists. *)
  test "default-callback exports before the block exists and before the package" (fun () ->
      E.create_func ();
      E.display_func ();
      E.reshape_func ();
      E.destroy_func ());

  let top = Tk.openTk () in
  ignore top;

  test "a package already provided in another version makes Kanv_Init fail, and no command" (fun () ->
      tcl_unit [ "package"; "provide"; "Kanv"; "0.9" ];
      check_raises "init"
        ~expected:(tk_error "Kanv_Init failed: conflicting versions provided for package \"Kanv\": 0.9, then 1.5")
        E.init;
      check_string "kanv command" "" (tcl [ "info"; "commands"; "kanv" ]);
      tcl_unit [ "package"; "forget"; "Kanv" ]);

  test "with Tk open, init provides Kanv 1.5 and the command kanv" (fun () ->
      E.init ();
      check_string "kanv command" "kanv" (tcl [ "info"; "commands"; "kanv" ]);
      check_string "package" "1.5" (tcl [ "package"; "present"; "Kanv" ]));

  test "a widget made before the block exists calls nothing: its trampolines find no block" (fun () ->
      tcl_unit [ "kanv"; ".early"; "-ident"; "early"; "-width"; "50"; "-height"; "40" ];
      tcl_unit [ "pack"; ".early" ];
      mapped ".early";
      tcl_unit [ ".early"; "render" ];
      check_int "callbacks seen" 0 (List.length (E.take_seen ())));

  Callback.register "kanv_callbacks" E.callbacks;
  E.record_all ();

  test "registering the block alone does not fill the cell: still nothing is called" (fun () ->
      tcl_unit [ ".early"; "render" ];
      check_int "callbacks seen" 0 (List.length (E.take_seen ())));

  test "the next default-callback export fills the cell: the early widget now reaches the block" (fun () ->
      E.timer_func ();
      E.reset_default_callbacks ();
      tcl_unit [ ".early"; "render" ];
      check_int "displays of .early" 1 (displays_of "early"));

  test "widgets created after the exports get every callback the defaults name" (fun () ->
      E.create_func ();
      E.display_func ();
      E.reshape_func ();
      E.destroy_func ();
      tcl_unit [ "kanv"; ".late"; "-ident"; "late"; "-width"; "60"; "-height"; "30" ];
      check_strings "creation" [ "create late"; "reshape late" ]
        (List.map (fun (f, id) -> f ^ " " ^ id) (E.take_seen ()));
      tcl_unit [ ".late"; "render" ];
      check_int "displays of .late" 1 (displays_of "late");
      tcl_unit [ "destroy"; ".late" ];
      pump ();
      (* The options are released before the destroy callback runs. *)
      check_strings "destruction" [ "destroy " ] (List.map (fun (f, id) -> f ^ " " ^ id) (E.take_seen ())));

  test "init again keeps the package and the command" (fun () ->
      E.init ();
      check_string "kanv command" "kanv" (tcl [ "info"; "commands"; "kanv" ]);
      tcl_unit [ "destroy"; ".early" ];
      pump ());

  finish ()
